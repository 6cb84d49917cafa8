// The kernel32 calls a mod makes to change host code and to get executable memory, recorded
// on their way to the real ones: a mod's imports of them are pointed here when it is loaded.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/record/Recorder.h"

namespace hostsim {

// The active recorder's logs (hostsim/record/Recorder.h).
const std::vector<CodeWrite>& CodeWrites();
const std::vector<Allocation>& Allocations();
void ClearCodeWrites();
ModuleCounters& Counters(const std::string& module);

// The name a loaded module was given by InstallRecordingImports, for the module holding
// address ("?" for any other): the module that made a recorded call is the one it returns to.
std::string ModuleNameAt(const void* address);

// Redirects a module's imports of GetCurrentProcess, WriteProcessMemory, VirtualAlloc and
// VirtualFree to the recording versions, which attribute each call to name; of the calls that
// end the process (ExitProcess, TerminateProcess, the C runtime's exit, _exit and abort) to
// ones that leave the guarded call as a fault (hostsim/loader/ModGuard.h); of the calls that
// leave something running (vectored handlers, the unhandled-exception filter, timer-queue
// timers) to ones that note it (hostsim/loader/Leftovers.h); and GetProcAddress, which hands
// out the recording version of each of these. Used on mods, and on test programs themselves.
void InstallRecordingImports(HMODULE module, const std::string& name);

// The blocks module reserved through VirtualAlloc and never released, each as it got it; they
// are released now (the mod is gone, and the host needs the room). A module is refused a
// reservation that would make it hold more than 512 MB (ModuleCounters::virtualAllocRefused).
std::vector<Allocation> ReleaseBlocksLeftBy(const std::string& module);

// A function of a system DLL as the DLL exports it (the real one, wherever imports point).
template <class Fn>
Fn RealExport(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(dll), name)));
}

// The real calls, for the simulated host's own use: its own imports may be redirected.
LPVOID RealVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
BOOL RealVirtualFree(LPVOID address, SIZE_T size, DWORD type);
PVOID RealAddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler);
ULONG RealRemoveVectoredExceptionHandler(PVOID handle);
LPTOP_LEVEL_EXCEPTION_FILTER RealSetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
BOOL RealDeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE event);
BOOL RealTerminateProcess(HANDLE process, UINT status);

}  // namespace hostsim
