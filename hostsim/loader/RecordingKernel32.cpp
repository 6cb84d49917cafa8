/*
 * Replaces a module's imports of process, memory, exception handler and timer calls with versions
 * that record the call before or after passing it on. InstallRecordingImports registers the
 * module's name and redirects its slots from one table, and RecordingGetProcAddress uses the same
 * table so that looked-up functions are covered too. Counters, code writes and allocations go to
 * the active recorder, while the blocks still held are kept for the whole process. Handlers,
 * filters and timers are reported to the leftovers code, and calls that end the process go to the
 * mod guard first. The Real functions at the end bypass all of this.
 */
#include "hostsim/loader/RecordingKernel32.h"

#include <map>

#include "framework/HostAccess.h"
#include "hostsim/loader/Leftovers.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/loader/PeImage.h"

namespace hostsim {
namespace {

Recorder& R() { return ActiveRecorder(); }

// The real calls, taken from kernel32 and the C runtime themselves.
template <class Fn>
Fn Kernel32(const char* name) {
    return RealExport<Fn>(L"kernel32.dll", name);
}
template <class Fn>
Fn Msvcrt(const char* name) {
    return RealExport<Fn>(L"msvcrt.dll", name);
}
const auto realGetCurrentProcess = Kernel32<HANDLE(WINAPI*)()>("GetCurrentProcess");
const auto realWriteProcessMemory =
    Kernel32<BOOL(WINAPI*)(HANDLE, LPVOID, LPCVOID, SIZE_T, SIZE_T*)>("WriteProcessMemory");
const auto realVirtualAlloc = Kernel32<LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD)>("VirtualAlloc");
const auto realVirtualFree = Kernel32<BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD)>("VirtualFree");
const auto realExitProcess = Kernel32<void(WINAPI*)(UINT)>("ExitProcess");
const auto realTerminateProcess = Kernel32<BOOL(WINAPI*)(HANDLE, UINT)>("TerminateProcess");
const auto realGetProcAddress = Kernel32<FARPROC(WINAPI*)(HMODULE, LPCSTR)>("GetProcAddress");
const auto realAddVectoredHandler = Kernel32<PVOID(WINAPI*)(ULONG, PVECTORED_EXCEPTION_HANDLER)>("AddVectoredExceptionHandler");
const auto realRemoveVectoredHandler = Kernel32<ULONG(WINAPI*)(PVOID)>("RemoveVectoredExceptionHandler");
const auto realSetFilter =
    Kernel32<LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI*)(LPTOP_LEVEL_EXCEPTION_FILTER)>("SetUnhandledExceptionFilter");
const auto realCreateTimer =
    Kernel32<BOOL(WINAPI*)(PHANDLE, HANDLE, WAITORTIMERCALLBACK, PVOID, DWORD, DWORD, ULONG)>("CreateTimerQueueTimer");
const auto realDeleteTimer = Kernel32<BOOL(WINAPI*)(HANDLE, HANDLE, HANDLE)>("DeleteTimerQueueTimer");
const auto realDeleteTimerQueueEx = Kernel32<BOOL(WINAPI*)(HANDLE, HANDLE)>("DeleteTimerQueueEx");

const auto realExit = Msvcrt<void(__cdecl*)(int)>("exit");
const auto real_Exit = Msvcrt<void(__cdecl*)(int)>("_exit");
const auto realAbort = Msvcrt<void(__cdecl*)()>("abort");

// The most a module may hold reserved at once through VirtualAlloc: a mod that would take the
// whole address space is refused beyond it, so that the host keeps room to go on and report.
constexpr uint64_t kModReserveLimit = 512u << 20;

// The blocks a module got from VirtualAlloc and has not released, by address (the process's,
// whichever recorder is active).
std::map<uint32_t, Allocation>& Held() {
    // Kept apart from the recorder, so that clearing or changing the recorder does not lose track
    // of blocks that are still reserved.
    static std::map<uint32_t, Allocation> held;
    return held;
}

uint64_t HeldBy(const std::string& module) {
    uint64_t bytes = 0;
    // Adds up the sizes as requested, not rounded up to pages. The sum is 64 bits wide, so adding
    // a 32-bit request to it cannot wrap round.
    for (const auto& [address, b] : Held())
        if (b.module == module) bytes += b.size;
    return bytes;
}

uint32_t ReturnAddress(void* address) { return AddressOf(address); }

HANDLE WINAPI RecordingGetCurrentProcess() {
    R().counters[ModuleNameAt(__builtin_return_address(0))].getCurrentProcess++;
    return realGetCurrentProcess();
}

BOOL WINAPI RecordingWriteProcessMemory(HANDLE process, LPVOID address, LPCVOID source, SIZE_T count,
                                        SIZE_T* written) {
    const std::string mod = ModuleNameAt(__builtin_return_address(0));
    R().counters[mod].writeProcessMemory++;
    CodeWrite w;
    static_cast<EventTag&>(w) = R().Tag();
    w.module = mod;
    w.address = AddressOf(address);
    const auto* s = static_cast<const uint8_t*>(source);
    // Copies the new bytes before the real call, so the record exists even if the write then
    // fails. The source must be readable for count bytes.
    w.bytes.assign(s, s + count);
    w.before.resize(count);
    SIZE_T got = 0;
    // The old contents have to be read before the write replaces them. Afterwards before holds
    // either exactly count bytes or, when the range could not be read in full, none.
    if (!ReadProcessMemory(process, address, w.before.data(), count, &got)) w.before.clear();
    R().codeWrites.push_back(std::move(w));
    return realWriteProcessMemory(process, address, source, count, written);
}

LPVOID WINAPI RecordingVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    const std::string mod = ModuleNameAt(__builtin_return_address(0));
    ModuleCounters& c = R().counters[mod];
    // Makes a set number of calls fail on purpose: with 2 left, the next two return null and the
    // third goes on to the limit check. These failures change neither virtualAlloc nor
    // virtualAllocRefused.
    if (c.virtualAllocFailuresLeft > 0) {
        c.virtualAllocFailuresLeft--;
        return nullptr;
    }
    // Without an address the system picks a new region, so that counts as a reservation even if
    // only MEM_COMMIT is given. Committing pages inside an earlier reservation does not count, or
    // the same memory would be charged twice.
    const bool reserves = !address || (type & MEM_RESERVE);
    // Exactly reaching the limit is allowed: with 500 MiB held, a request for 12 MiB passes, and
    // one byte more is refused.
    if (reserves && HeldBy(mod) + size > kModReserveLimit) {
        c.virtualAllocRefused++;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    c.virtualAlloc++;
    LPVOID block = realVirtualAlloc(address, size, type, protect);
    if (block) {
        Allocation a;
        static_cast<EventTag&>(a) = R().Tag();
        a.module = mod;
        a.address = AddressOf(block);
        a.size = static_cast<uint32_t>(size);
        // Only reservations enter Held, under the address the system returned, which is the one a
        // later release must name. The allocation list below also gets plain commits.
        if (reserves && !Held().count(a.address)) Held()[a.address] = a;
        R().allocations.push_back(std::move(a));
    }
    return block;
}

BOOL WINAPI RecordingVirtualFree(LPVOID address, SIZE_T size, DWORD type) {
    R().counters[ModuleNameAt(__builtin_return_address(0))].virtualFree++;
    const BOOL freed = realVirtualFree(address, size, type);
    // MEM_DECOMMIT leaves the address range reserved, so the block goes on counting until a
    // release succeeds.
    if (freed && (type & MEM_RELEASE)) Held().erase(AddressOf(address));
    return freed;
}

// Ending the process from mod code is the mod's fault (hostsim/loader/ModGuard.h).
void WINAPI RecordingExitProcess(UINT status) {
    // The guard is told first, because nothing after realExitProcess would run. The return address
    // tells it where in the mod the call was made.
    ModEndsProcess(kEndedProcessCode, status, ReturnAddress(__builtin_return_address(0)));
    realExitProcess(status);
}

BOOL WINAPI RecordingTerminateProcess(HANDLE process, UINT status) {
    // Compared by process id, because the pseudo handle and an opened handle are different values
    // for the same process. Ending another process is passed on without telling the guard.
    if (GetProcessId(process) == GetCurrentProcessId())
        ModEndsProcess(kEndedProcessCode, status, ReturnAddress(__builtin_return_address(0)));
    return realTerminateProcess(process, status);
}

void __cdecl RecordingExit(int status) {
    ModEndsProcess(kEndedProcessCode, static_cast<uint32_t>(status), ReturnAddress(__builtin_return_address(0)));
    realExit(status);
}

void __cdecl Recording_Exit(int status) {
    ModEndsProcess(kEndedProcessCode, static_cast<uint32_t>(status), ReturnAddress(__builtin_return_address(0)));
    real_Exit(status);
}

// A C++ exception that no frame of the mod's catches ends in its own runtime's terminate,
// and then here.
void __cdecl RecordingAbort() {
    // An abort has no status argument; 3 is the exit code the C runtime's abort ends the process
    // with.
    ModEndsProcess(kAbortCode, 3, ReturnAddress(__builtin_return_address(0)));
    realAbort();
}

// What a mod leaves running (hostsim/loader/Leftovers.h).
PVOID WINAPI RecordingAddVectoredHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
    const std::string mod = ModuleNameAt(__builtin_return_address(0));
    PVOID handle = realAddVectoredHandler(first, handler);
    if (handle) NoteVectoredHandler(mod, handle, reinterpret_cast<void*>(handler));
    // A nonzero first puts the new handler ahead of those already registered, the guard's
    // included, so the guard's place has to be restored. A handler added at the end does not
    // disturb it.
    if (handle && first) KeepGuardHandlerFirst();
    return handle;
}

ULONG WINAPI RecordingRemoveVectoredHandler(PVOID handle) {
    ForgetVectoredHandler(handle);
    return realRemoveVectoredHandler(handle);
}

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI RecordingSetFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    const std::string mod = ModuleNameAt(__builtin_return_address(0));
    LPTOP_LEVEL_EXCEPTION_FILTER previous = realSetFilter(filter);
    // A process has a single top-level filter, so the one replaced is noted together with the new
    // one.
    NoteFilter(mod, reinterpret_cast<void*>(filter), reinterpret_cast<void*>(previous));
    return previous;
}

BOOL WINAPI RecordingCreateTimer(PHANDLE timer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter, DWORD due,
                                 DWORD period, ULONG flags) {
    const std::string mod = ModuleNameAt(__builtin_return_address(0));
    const BOOL made = realCreateTimer(timer, queue, callback, parameter, due, period, flags);
    // The timer handle is filled in only on success, so *timer must not be read otherwise.
    if (made) NoteTimer(mod, queue, *timer, reinterpret_cast<void*>(callback), period);
    return made;
}

BOOL WINAPI RecordingDeleteTimer(HANDLE queue, HANDLE timer, HANDLE event) {
    ForgetTimers(queue, timer);
    return realDeleteTimer(queue, timer, event);
}

BOOL WINAPI RecordingDeleteTimerQueueEx(HANDLE queue, HANDLE event) {
    // Deleting a queue deletes its timers with it, so null is passed in place of a single timer.
    ForgetTimers(queue, nullptr);
    return realDeleteTimerQueueEx(queue, event);
}

// Declared ahead because the table needs its address while its body searches the table.
FARPROC WINAPI RecordingGetProcAddress(HMODULE module, LPCSTR name);

// Every import the recording versions stand in for, by the DLL a module imports it from.
struct Recording {
    const char* dll;
    const char* name;
    void* recording;
    void* real;
};
// Must stay below the real pointers: they are set during static initialisation in the order of
// definition, and a table built earlier would copy nulls. One entry here covers both a module's
// import slots and its GetProcAddress lookups.
const Recording kRecordings[] = {
    {"kernel32.dll", "GetCurrentProcess", (void*)&RecordingGetCurrentProcess, (void*)realGetCurrentProcess},
    {"kernel32.dll", "WriteProcessMemory", (void*)&RecordingWriteProcessMemory, (void*)realWriteProcessMemory},
    {"kernel32.dll", "VirtualAlloc", (void*)&RecordingVirtualAlloc, (void*)realVirtualAlloc},
    {"kernel32.dll", "VirtualFree", (void*)&RecordingVirtualFree, (void*)realVirtualFree},
    {"kernel32.dll", "ExitProcess", (void*)&RecordingExitProcess, (void*)realExitProcess},
    {"kernel32.dll", "TerminateProcess", (void*)&RecordingTerminateProcess, (void*)realTerminateProcess},
    {"kernel32.dll", "GetProcAddress", (void*)&RecordingGetProcAddress, (void*)realGetProcAddress},
    {"kernel32.dll", "AddVectoredExceptionHandler", (void*)&RecordingAddVectoredHandler, (void*)realAddVectoredHandler},
    {"kernel32.dll", "RemoveVectoredExceptionHandler", (void*)&RecordingRemoveVectoredHandler, (void*)realRemoveVectoredHandler},
    {"kernel32.dll", "SetUnhandledExceptionFilter", (void*)&RecordingSetFilter, (void*)realSetFilter},
    {"kernel32.dll", "CreateTimerQueueTimer", (void*)&RecordingCreateTimer, (void*)realCreateTimer},
    {"kernel32.dll", "DeleteTimerQueueTimer", (void*)&RecordingDeleteTimer, (void*)realDeleteTimer},
    {"kernel32.dll", "DeleteTimerQueueEx", (void*)&RecordingDeleteTimerQueueEx, (void*)realDeleteTimerQueueEx},
    {"msvcrt.dll", "exit", (void*)&RecordingExit, (void*)realExit},
    {"msvcrt.dll", "_exit", (void*)&Recording_Exit, (void*)real_Exit},
    {"msvcrt.dll", "abort", (void*)&RecordingAbort, (void*)realAbort},
};

// A function looked up by name or ordinal is the recording one whenever the real one is what
// the lookup finds, whichever module (kernel32, or ntdll it forwards to) it was asked of.
FARPROC WINAPI RecordingGetProcAddress(HMODULE module, LPCSTR name) {
    const FARPROC found = realGetProcAddress(module, name);
    for (const Recording& r : kRecordings)
        if (found && reinterpret_cast<void*>(found) == r.real) return reinterpret_cast<FARPROC>(r.recording);
    return found;
}

}  // namespace

std::string ModuleNameAt(const void* address) {
    HMODULE m = nullptr;
    // The flags make the call take an address inside the module instead of a name, and leave the
    // reference count alone, so there is nothing to release afterwards.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &m);
    // Names belong to the recorder that was active when the module was installed; under another
    // recorder without that entry the result is "?".
    auto it = R().moduleNames.find(m);
    return it == R().moduleNames.end() ? std::string("?") : it->second;
}

const std::vector<CodeWrite>& CodeWrites() { return R().codeWrites; }
const std::vector<Allocation>& Allocations() { return R().allocations; }
// Empties the allocation log as well, but not Held, so the reserve limit and ReleaseBlocksLeftBy
// still see blocks taken earlier.
void ClearCodeWrites() {
    R().codeWrites.clear();
    R().allocations.clear();
}
// A name not seen before gets a new entry. The reference is writable, which lets a caller set
// virtualAllocFailuresLeft.
ModuleCounters& Counters(const std::string& module) { return R().counters[module]; }

void InstallRecordingImports(HMODULE module, const std::string& name) {
    // Registered before the slots change, so that the first recorded call can already be
    // attributed.
    R().moduleNames[module] = name;
    for (const Recording& r : kRecordings) RedirectImport(module, r.dll, r.name, r.recording);
}

// Frees what the module still holds and returns those blocks in address order. The module must not
// touch them afterwards.
std::vector<Allocation> ReleaseBlocksLeftBy(const std::string& module) {
    std::vector<Allocation> out;
    for (auto it = Held().begin(); it != Held().end();) {
        if (it->second.module != module) {
            ++it;
            continue;
        }
        out.push_back(it->second);
        // MEM_RELEASE requires size 0 and frees the whole reservation. The real call is used so
        // that the module's virtualFree counter does not change.
        realVirtualFree(reinterpret_cast<void*>(static_cast<uintptr_t>(it->first)), 0, MEM_RELEASE);
        // erase returns the next entry, which keeps the loop valid while it removes entries.
        it = Held().erase(it);
    }
    return out;
}

// Neither counted nor limited, and not entered in Held. RealVirtualFree leaves Held alone too, so
// it suits blocks obtained here rather than those a module got.
LPVOID RealVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    return realVirtualAlloc(address, size, type, protect);
}
BOOL RealVirtualFree(LPVOID address, SIZE_T size, DWORD type) { return realVirtualFree(address, size, type); }
PVOID RealAddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
    return realAddVectoredHandler(first, handler);
}
ULONG RealRemoveVectoredExceptionHandler(PVOID handle) { return realRemoveVectoredHandler(handle); }
LPTOP_LEVEL_EXCEPTION_FILTER RealSetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    return realSetFilter(filter);
}
BOOL RealDeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE event) { return realDeleteTimer(queue, timer, event); }
BOOL RealTerminateProcess(HANDLE process, UINT status) { return realTerminateProcess(process, status); }

}  // namespace hostsim
