// The recorder of a run: it owns every log of what happened (host calls, code writes,
// allocations, loader service calls, file opens, faults) and stamps each event with its
// sequence number, the mod running and the session's step and frame. One recorder per run
// (a session makes its own and makes it the active one); the test programs share the
// recorder that is active when none is made.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "hostsim/record/Events.h"

namespace hostsim {

// How often a module made each recorded kernel32 call; tests make VirtualAlloc fail with it.
struct ModuleCounters {
    int getCurrentProcess = 0;
    int writeProcessMemory = 0;
    int virtualAlloc = 0;
    int virtualFree = 0;
    int virtualAllocFailuresLeft = 0;   // tests set this to make VirtualAlloc fail
    int virtualAllocRefused = 0;        // reservations beyond what a mod may hold at once
};

class Recorder {
public:
    Recorder();

    std::vector<HostCall> calls;              // fixed capacity: recording never allocates
    std::vector<CodeWrite> codeWrites;
    std::vector<Allocation> allocations;
    std::vector<ServiceCall> services;
    std::vector<FileOpen> fileOpens;
    std::vector<FaultRecord> faults;
    std::map<std::string, ModuleCounters> counters;
    std::map<HMODULE, std::string> moduleNames;   // modules whose imports record, by name

    // Where the run is: set by the loader and the session before each call into mod code.
    void At(const std::string& mod, StepKind step, const std::string& entry, int frame);
    void AtMod(const std::string& mod) { now_.mod = mod; }
    const EventTag& Now() const { return now_; }
    // The tag of a new event: the place now, with the next sequence number.
    EventTag Tag();

    static constexpr size_t kCallCapacity = 1 << 16;

private:
    EventTag now_;
    uint64_t sequence_ = 0;
};

// The recorder the recording routines write to. They are called by mods and by host code
// with the signatures of the calls they stand in for, so no recorder can be handed to them:
// this pointer is the one piece of state that has to be reachable from everywhere.
Recorder& ActiveRecorder();

// Makes a recorder the active one for as long as it lives.
class RecorderScope {
public:
    explicit RecorderScope(Recorder& recorder);
    ~RecorderScope();
    RecorderScope(const RecorderScope&) = delete;
    RecorderScope& operator=(const RecorderScope&) = delete;

private:
    Recorder* previous_;
};

}  // namespace hostsim
