/*
 * Takes mods through load, Init, frames and unload, with every call into their code passing
 * through Guarded. Guarded tags the recorder with the current step, runs the call under the time
 * limit and turns a fault into a record. The list of mods is shared by all steps: Load appends to
 * it, the frame routines walk it and skip entries marked faulted, and UnloadLast takes from its
 * end. Code changes kept from loading, together with those in the recorder, decide which mod a
 * piece of host code leads to.
 */
#include "hostsim/worker/Session.h"

#include <optional>

#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostFrame.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/loader/Leftovers.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/record/ModManifest.h"

namespace hostsim {
namespace {
// One watcher for all sessions; null means nobody is told.
StepWatcher watcher = nullptr;
}

void WatchSteps(StepWatcher w) { watcher = w; }

Session::Session(Recorder& r, unsigned timeLimitMs) : recorder(r), timeLimitMs_(timeLimitMs) { NoteThreads({}); }

// Unloading still writes to the recorder, so the recorder must outlive the session.
Session::~Session() {
    while (!mods.empty()) UnloadLast();
}

bool Session::Guarded(const std::string& mod, StepKind step, const std::string& entry, int frame,
                      const std::function<void()>& call) {
    // Collected before the new step is tagged, so faults from threads since the last look are
    // recorded ahead of this step's own.
    TakeThreadFaults(frame);
    lastStepThreads = ModsWithThreads();
    recorder.At(mod, step, entry, frame);
    if (watcher) watcher(true, mod, step, entry, frame, lastStepThreads);
    const std::optional<Fault> f = GuardedCall(call, timeLimitMs_, step == StepKind::Load || step == StepKind::Unload);
    NoteThreads(recorder.Now());
    if (watcher) watcher(false, mod, step, entry, frame, lastStepThreads);
    if (f) {
        FaultRecord r;
        // Copies only the tag part of the record. It must happen before the recorder is reset
        // below, while the tag still names this mod and step.
        static_cast<EventTag&>(r) = recorder.Tag();
        r.code = f->code;
        r.address = f->address;
        r.kind = FaultKind(*f, timeLimitMs_);
        recorder.faults.push_back(std::move(r));
    }
    recorder.At("", StepKind::None, "", frame);
    TakeThreadFaults(frame);
    return !f;
}

void Session::TakeThreadFaults(int frame) {
    for (const ThreadFault& t : hostsim::TakeThreadFaults()) {
        FaultRecord r;
        // The general tag goes in first; the fields after it replace the mod, step, entry and
        // frame with the thread's own.
        static_cast<EventTag&>(r) = recorder.Tag();
        r.mod = t.mod;
        r.step = StepKind::Thread;
        r.entry = t.startedIn.empty() ? "a thread running its code" : "a thread it started in " + t.startedIn;
        r.frame = frame;
        r.code = t.fault.code;
        r.address = t.fault.address;
        r.kind = FaultKind(t.fault, timeLimitMs_);
        recorder.faults.push_back(std::move(r));
        for (SessionMod& m : mods)
            if (m.mod && m.mod->name == t.mod) m.faulted = true;
    }
}

Result<SessionMod*> Session::Load(const std::string& folder) {
    const ImageSnapshot before = HostCodeNow();
    std::optional<Result<LoadedMod>> loaded;
    // A fault leaves what loaded of it: the loader has failed the load.
    if (!Guarded(FolderName(folder), StepKind::Load, "", 0, [&] { loaded.emplace(LoadedMod::Load(folder)); }))
        return Error{folder + ": faulted while loading: " + recorder.faults.back().kind};
    // The call returned without a fault, but the loader itself refused the folder.
    if (!*loaded) return Error{loaded->error()};
    NoteModImage((*loaded)->name, (*loaded)->loadedBase, (*loaded)->imageSize);
    SessionMod m;
    m.mod = std::make_unique<LoadedMod>(std::move(**loaded));
    for (ChangedRange& r : Diff(before, HostCodeNow()))
        m.loadCode.emplace_back(m.mod->name, r.start + kHostCodeStart - host::ImageStart, r.before, r.after);
    mods.push_back(std::move(m));
    // Points into the vector, so it holds only until another Load may move the elements or this
    // mod is unloaded.
    return &mods.back();
}

bool Session::Init(SessionMod& m) {
    m.faulted = !Guarded(m.mod->name, StepKind::Init, "", 0, [&] { m.mod->Init(); });
    return !m.faulted;
}

SessionMod* Session::EntryOwner(HostAddress entry) {
    for (SessionMod& m : mods)
        if (m.mod->Contains(entry)) return &m;
    SessionMod* owner = nullptr;
    auto patches = [&](const CodeWrite& w) {
        // The first test keeps the unsigned subtraction from wrapping. A 5-byte write at 0x1000
        // covers entries 0x1000 to 0x1004, not 0x1005.
        if (entry < w.address || entry - w.address >= w.bytes.size()) return;
        for (SessionMod& m : mods)
            if (m.mod->name == w.module) owner = &m;
    };
    for (const SessionMod& m : mods)
        for (const CodeWrite& w : m.loadCode) patches(w);
    // Looked at after the load changes, and each match replaces the one before, so the latest
    // recorded write wins.
    for (const CodeWrite& w : recorder.codeWrites) patches(w);
    return owner;
}

void Session::Frame(const FrameState& state, int frame, const StepDone& done) {
    RunOnFrames(state, frame, done);
    RunHostEntries(frame, done);
}

void Session::FrameWithoutHostEntries(const FrameState& state, int frame, const StepDone& done) {
    RunOnFrames(state, frame, done);
}

void Session::RunOnFrames(const FrameState& state, int frame, const StepDone& done) {
    ApplyFrameState(state);
    SetHostFrameInputs(state.players[0].speedX);
    // Told before any mod runs, so the caller can set the host's own stores apart from the mods'
    // changes.
    if (done) done(nullptr, StepKind::None, "");
    for (SessionMod& m : mods) {
        if (m.faulted || !m.mod->HasOnFrame()) continue;   // nothing runs, so its step would be empty
        ClearCalls();
        m.faulted = !Guarded(m.mod->name, StepKind::OnFrame, "", frame, [&] { m.mod->Frame(); });
        if (done) done(&m, StepKind::OnFrame, "");
    }
}

void Session::RunHostEntries(int frame, const StepDone& done) {
    for (const HostEntry& e : HostFrameEntries()) {
        // Looked up afresh each frame, after the OnFrame calls, so a patch made in this very frame
        // already counts.
        SessionMod* owner = EntryOwner(e.entry);
        if (!owner || owner->faulted) continue;
        ClearCalls();
        owner->faulted = !Guarded(owner->mod->name, StepKind::HostEntry, e.what, frame, [&] { RunHostEntry(e); });
        if (done) done(owner, StepKind::HostEntry, e.what);
    }
}

void Session::UnloadLast() {
    SessionMod& m = mods.back();
    // Copied now because the mod object is destroyed below, while its name and image range are
    // still needed. The list must not be empty here.
    const std::string name = m.mod->name;
    const uint32_t base = m.mod->loadedBase, size = m.mod->imageSize;
    HoldBeforeUnload(name);
    // A fault in its unload is unwound by the loader, which finishes the unload.
    Guarded(name, StepKind::Unload, "", 0, [&] { m.mod.reset(); });
    mods.pop_back();
    // What it left running that leads into the image Windows has just released cannot be let
    // run: it is stopped, and a fault of the mod's.
    recorder.At(name, StepKind::Unload, "", 0);
    for (const LeftRunning& l : ReleaseAfterUnload(name, base, size)) {
        leftRunning.push_back(l);
        if (!l.intoImage) continue;
        FaultRecord r;
        static_cast<EventTag&>(r) = recorder.Tag();
        // A code of its own lets RunOne tell this record from a fault that cut the unload short.
        r.code = kLeftRunningCode;
        r.address = l.address;
        r.kind = "the " + l.kind + " it left running (from " + StepName(l.step, l.entry) + ") outlived its unload into the released image: " +
                 (l.kind == "thread" ? "ended" : "removed");
        recorder.faults.push_back(std::move(r));
    }
    for (Allocation& a : ReleaseBlocksLeftBy(name)) blocksLeft.push_back(std::move(a));
    recorder.At("", StepKind::None, "", 0);
}

std::vector<CodeWrite> WritesOf(const Recorder& recorder, const std::string& mod, StepKind step, const std::string& entry,
                                int frame) {
    std::vector<CodeWrite> out;
    // Both names must match: a write made during this mod's step but attributed to another module
    // is left out.
    for (const CodeWrite& w : recorder.codeWrites)
        if (w.module == mod && w.mod == mod && w.step == step && w.entry == entry && w.frame == frame) out.push_back(w);
    return out;
}

}  // namespace hostsim
