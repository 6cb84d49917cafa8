// What the recorder logs (hostsim/record/Recorder.h): one record per event. Every event carries its
// place in the run (EventTag: its sequence number among all events, the mod whose code was
// running, and the step and frame the session was in). Plain data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostAddresses.h"
#include "hostsim/host/HostCpu.h"

namespace hostsim {

// The step a session is in: a call into a mod's code, or none.
enum class StepKind : uint8_t {
    None,        // outside mod code
    Load,        // the DLL loading (its static initialisation)
    Init,
    OnFrame,
    HostEntry,   // a piece of host code of a frame that reached the mod (described apart)
    Unload,
    Thread,      // a thread the mod started, running outside the session's steps (described apart)
};

// A step as the reports name it: "load", "Init", "OnFrame", "host ran <entry>", "unload", a
// thread's own description; "" for none.
inline std::string StepName(StepKind step, const std::string& entry = {}) {
    switch (step) {
    case StepKind::None: return "";
    case StepKind::Load: return "load";
    case StepKind::Init: return "Init";
    case StepKind::OnFrame: return "OnFrame";
    case StepKind::HostEntry: return "host ran " + entry;
    case StepKind::Unload: return "unload";
    case StepKind::Thread: return entry;
    }
    return "";
}

struct EventTag {
    uint64_t sequence = 0;   // order among all events of the run
    std::string mod;         // the mod the session was running ("" outside mod code)
    StepKind step = StepKind::None;
    std::string entry;       // of a host entry: what the host ran ("host call at 0x54D3F4")
    int frame = 0;           // 1-based frame of the script, 0 outside the frames
};

// One call that reached a host routine.
struct HostCall : EventTag {
    HostAddress routine;
    CpuRegs regs;            // at entry; regs.esp is the ESP the routine was entered with
    uint32_t returnAddress;
    uint32_t args[8];        // the stack words after the return address
};

// One process-memory write (a code patch) made by a loaded module, or a change of host code
// found after a step that no recorded write made (a store after VirtualProtect, a write
// function the mod got by GetProcAddress, its static initialisation).
struct CodeWrite : EventTag {
    std::string module;            // the module that made the call
    uint32_t address = 0;
    std::vector<uint8_t> before;   // what the bytes were just before the write
    std::vector<uint8_t> bytes;
    bool throughImport = true;     // made through the mod's recorded WriteProcessMemory import

    CodeWrite() = default;
    CodeWrite(std::string by, uint32_t at, std::vector<uint8_t> was, std::vector<uint8_t> now)
        : module(std::move(by)), address(at), before(std::move(was)), bytes(std::move(now)) {}
};

// One block a module got from VirtualAlloc (released or not).
struct Allocation : EventTag {
    std::string module;
    uint32_t address = 0, size = 0;
};

// A call a mod made to one of the loader's service slots.
struct ServiceCall : EventTag {
    std::string module;           // the mod whose Init was running
    uint32_t slotOffset = 0;      // byte offset in LoaderServices
    std::string slot;             // slot name
    uint32_t args[2] = {0, 0};
    std::string texts[2];         // SubstituteFile paths
    std::vector<uint8_t> record;  // start record bytes, as they were during the call
};

// A file a module opened through the C runtime or kernel32, or a path it looked at (what it
// names) before opening it.
struct FileOpen : EventTag {
    std::string module;
    std::string path;   // as the mod passed it (a wide path in the ANSI code page)
    bool opened = false;   // opened to read; false for a look, or an open that failed
};

// Mod code that faulted or did not return in time. The game itself would have stopped there;
// the run goes on without the mod: its patches stay, its OnFrame and host entries are not
// called again. (mod, step, frame: where it happened.)
// The code of a fault the judge found from outside: the mod's code ended the worker process
// that ran it (kind says how: an exit status, an exception, no memory, no end in time).
constexpr uint32_t kWorkerEndedCode = 0xE0000005;   // beside the guard's own codes, hostsim/loader/ModGuard.h

struct FaultRecord : EventTag {
    uint32_t code = 0;      // the exception code (hostsim/loader/ModGuard.h kTimeLimitCode: no return in time)
    uint32_t address = 0;
    std::string kind;       // "access violation", ...
};

// Something a mod made that runs on its own, past the step that made it: a thread it started
// (or that its use of the thread pool started), a vectored exception handler, an
// unhandled-exception filter, a timer-queue timer. (mod, step, frame: where it appeared.)
struct LeftRunning : EventTag {
    std::string kind;          // "thread", "vectored exception handler", "unhandled-exception filter", "timer"
    uint32_t address = 0;      // the thread's start, the handler, the filter, the timer's callback
    bool atUnload = false;     // still there when the mod was unloaded
    bool intoImage = false;    // and then it led into the released image: stopped or removed, a fault
};

}  // namespace hostsim
