// Calls into mod code that may fault or never return: a mod's load, Init, OnFrame, a host
// entry that reaches its hooks, its unload. A fault (access violation, stack overflow,
// illegal instruction, division by zero, ...), an exception no frame of the mod's handles, a
// call of the mod's that would end the process, or a call that outlives the time limit is
// caught, and the call is left where it stood: the mod's frames are abandoned and the run
// goes on in this process. A fault of a mod's thread ends that thread alone.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// The codes of what the guard records besides exceptions (none is a Windows exception code).
constexpr uint32_t kTimeLimitCode = 0xE0000001;     // the call did not return in time
constexpr uint32_t kEndedProcessCode = 0xE0000002;  // mod code ended the process (ExitProcess, ...)
constexpr uint32_t kAbortCode = 0xE0000003;         // mod code called the C runtime's abort
constexpr uint32_t kLeftRunningCode = 0xE0000004;   // what it left running led into its released image

struct Fault {
    uint32_t code = 0;      // the exception code, or one of the codes above
    uint32_t address = 0;   // where the code stood (EIP), or the call that ended the process
    uint32_t status = 0;    // kEndedProcessCode: the exit status asked for
};

// "access violation", "stack overflow", ..., "no return within 15000 ms", "ended the process ...".
std::string FaultKind(const Fault& fault, unsigned limitMs);

// Runs call on this thread; returns the fault that ended it, if one did. limitMs: how long
// the call may run. Calls do not nest. loaderCatches: the call is LoadLibrary or FreeLibrary,
// whose own handler around DllMain unwinds a fault there (the load fails, the unload
// finishes); the fault is only recorded. A call that does not return in time is left all the
// same, and then leaves the loader's lock taken by this thread.
std::optional<Fault> GuardedCall(const std::function<void()>& call, unsigned limitMs, bool loaderCatches = false);

// Mod code asked to end the process (its ExitProcess, TerminateProcess of its own process,
// exit, abort; the call returns to address): inside a guarded call the call is left as if it
// faulted there; on a thread of a mod, the fault is recorded and that thread alone ends. Returns
// (false) only when neither holds: the host's own call, to be made for real.
bool ModEndsProcess(uint32_t code, uint32_t status, uint32_t address);

// A fault of a mod's thread (one it started, or one running its code), outside any guarded
// call: recorded, and that thread ended. The session takes them between steps.
struct ThreadFault {
    std::string mod;
    std::string startedIn;   // the step that started the thread; "" when only its code tells
    Fault fault;
};
std::vector<ThreadFault> TakeThreadFaults();

// A mod added a vectored exception handler first: the guard's is put before it again, so that
// a fault in a guarded call is the guard's to land, whatever the mod's handler would do.
void KeepGuardHandlerFirst();

// Keeps Wine's and Windows' own fault handling from stopping the process with a debugger
// or a dialog in place of the reports; called once at start.
void KeepFaultsInProcess();

}  // namespace hostsim
