// Calls into mod code that may fault or never return: a mod's load, Init, OnFrame, a host
// entry that reaches its hooks, its unload. A fault (access violation, stack overflow,
// illegal instruction, division by zero, ...) or a call that outlives the time limit is
// caught, and the call is left where it stood: the mod's frames are abandoned and the run
// goes on in this process.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace hostsim {

// The code a call given up for time is recorded with (not a Windows exception code).
constexpr uint32_t kTimeLimitCode = 0xE0000001;

struct Fault {
    uint32_t code = 0;      // the exception code, or kTimeLimitCode
    uint32_t address = 0;   // where the code stood (EIP)
};

// "access violation", "stack overflow", ..., "no return within 15000 ms".
std::string FaultKind(const Fault& fault, unsigned limitMs);

// Runs call on this thread; returns the fault that ended it, if one did. limitMs: how long
// the call may run. Calls do not nest. loaderCatches: the call is LoadLibrary or FreeLibrary,
// whose own handler around DllMain unwinds a fault there (the load fails, the unload
// finishes); the fault is only recorded. A call that does not return in time is left all the
// same, and then leaves the loader's lock taken by this thread.
std::optional<Fault> GuardedCall(const std::function<void()>& call, unsigned limitMs, bool loaderCatches = false);

// Keeps Wine's and Windows' own fault handling from stopping the process with a debugger
// or a dialog in place of the reports; called once at start.
void KeepFaultsInProcess();

}  // namespace hostsim
