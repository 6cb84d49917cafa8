// A session: mods in one simulated host, driven as the game's loader and the host drive them.
// Every call into a mod's code (its load, Init, OnFrame, host code entering it, its unload) is
// guarded (hostsim/loader/ModGuard.h): a fault is recorded with the recorder and that mod's code is
// not entered again. The one frame routine of the main job, the tests and the benchmarks.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/host/PlayScript.h"
#include "hostsim/record/Recorder.h"
#include "hostsim/record/Result.h"
#include "hostsim/loader/SimulatedLoader.h"

namespace hostsim {

// How long a call into a mod may run before it counts as a fault.
// Sound calls into the mods take up to about 1.3 s on a heavily loaded machine (velmhaven's Init
// reading a 16 MiB garden into a squeezed heap); the limit is more than ten times that, so a
// busy machine does not make a sound mod look hung.
constexpr unsigned kDefaultTimeLimitMs = 15000;

struct SessionMod {
    std::unique_ptr<LoadedMod> mod;
    bool faulted = false;
    std::vector<CodeWrite> loadCode;   // host code its static initialisation changed
};

class Session {
public:
    // recorder: where everything goes; it should be the active one (RecorderScope).
    explicit Session(Recorder& recorder, unsigned timeLimitMs = kDefaultTimeLimitMs);
    ~Session();   // unloads what is still loaded, last loaded first

    // Loads a mod folder; the reason when it did not load or faulted.
    Result<SessionMod*> Load(const std::string& folder);
    // Calls the mod's Init; false when it faulted.
    bool Init(SessionMod& mod);

    // A step of a frame just done (entry: what the host ran, for a host entry); mod null and
    // step None right after the frame's state was set.
    using StepDone = std::function<void(const SessionMod* mod, StepKind step, const std::string& entry)>;
    // One frame: the state into the host, each mod's OnFrame in load order, then each piece
    // of host code of the frame that reaches a mod's code (hostsim/host/HostFrame.h), run as the
    // host runs it. Host code that reaches no mod, or a faulted one, is not run.
    void Frame(const FrameState& state, int frame, const StepDone& done = {});
    // The same frame without the host's own code: the state, then each mod's OnFrame. For the
    // tests and benchmarks that look at OnFrame alone.
    void FrameWithoutHostEntries(const FrameState& state, int frame, const StepDone& done = {});

    // Unloads the mod loaded last.
    void UnloadLast();

    Recorder& recorder;
    std::vector<SessionMod> mods;   // in load order
    // The mods whose threads were alive as the last guarded step began (hostsim/loader/Leftovers.h).
    std::vector<std::string> lastStepThreads;
    // What the unloaded mods left running, and the blocks they never released, in unload order.
    std::vector<LeftRunning> leftRunning;
    std::vector<Allocation> blocksLeft;

private:
    // Runs call as the given step of mod; false when it faulted (the fault is recorded).
    bool Guarded(const std::string& mod, StepKind step, const std::string& entry, int frame,
                 const std::function<void()>& call);
    void RunOnFrames(const FrameState& state, int frame, const StepDone& done);
    void RunHostEntries(int frame, const StepDone& done);
    // Records the faults of mods' threads since the last look; those mods are not run again.
    void TakeThreadFaults(int frame);
    // The mod whose code a host entry reaches: the one that contains it, or the one that last
    // changed the host code there.
    SessionMod* EntryOwner(HostAddress entry);

    unsigned timeLimitMs_;
};

// A session with a recorder of its own, the active one while it lives: one run of a test
// program or a benchmark. It unloads its mods while its recorder is still active.
struct RecordedSession {
    explicit RecordedSession(unsigned timeLimitMs = kDefaultTimeLimitMs) : session(recorder, timeLimitMs) {}

    Recorder recorder;
    RecorderScope scope{recorder};
    Session session;
};

// Who is told as each call into mod code begins and as it ends (begins false): the worker's
// journal, so that the judge can name the step a worker was in when it ended.
// threads: the mods whose threads are alive as the call begins.
using StepWatcher = void (*)(bool begins, const std::string& mod, StepKind step, const std::string& entry, int frame,
                             const std::vector<std::string>& threads);
void WatchSteps(StepWatcher watcher);

// The code writes the recorder holds of one mod's step.
std::vector<CodeWrite> WritesOf(const Recorder& recorder, const std::string& mod, StepKind step, const std::string& entry,
                                int frame);

}  // namespace hostsim
