#include "hostsim/loader/ModGuard.h"

#include <excpt.h>
#include <float.h>

#include <cstdio>

#include "hostsim/loader/Leftovers.h"
#include "hostsim/loader/RecordingKernel32.h"

namespace hostsim {
namespace {

// The guarded call in progress. Windows gives the vectored handler and the watchdog thread
// no context of ours, so this one object is reachable from both: the state Windows forces.
struct GuardState {
    void* jump[5] = {};            // where GuardedCall resumes after a fault
    volatile LONG active = 0;      // 1 while a guarded call runs; whoever clears it lands it
    DWORD thread = 0;
    HANDLE threadHandle = nullptr;
    uint32_t landingEsp = 0;       // a stack for the landing, below GuardedCall's frame
    uint32_t callEsp = 0;          // GuardedCall's own: the mod's frames are below it
    uint32_t sehChain = 0;         // the thread's exception-handler chain at the call
    Fault fault;
    volatile ULONGLONG deadline = 0;   // GetTickCount64 at which the call in progress is given up
    bool loaderCatches = false;        // the call is the loader's: its own handler unwinds a fault
    bool caught = false;               // a fault of such a call was seen
    bool started = false;
    void* handler = nullptr;           // the guard's vectored handler
} guard;

// Faults of mods' threads, taken by the session between steps; the faulting threads add to it.
struct ThreadFaults {
    CRITICAL_SECTION lock;
    std::vector<ThreadFault> list;
    ThreadFaults() { InitializeCriticalSection(&lock); }
} threadFaults;

void RecordThreadFault(const std::string& mod, const std::string& startedIn, const Fault& fault) {
    EnterCriticalSection(&threadFaults.lock);
    threadFaults.list.push_back({mod, startedIn, fault});
    LeaveCriticalSection(&threadFaults.lock);
}

// Ends the current thread in place of running on from the context: TerminateThread, so that no
// DllMain of the mod runs again on it. The thread's stack is reused from near its top.
void EndThread(CONTEXT& c) {
    NT_TIB* tib;
    asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
    auto* esp = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(tib->StackBase) - 256) & ~15u);
    esp[0] = 0;                                                              // no return
    esp[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetCurrentThread()));
    esp[2] = 0;
    c.Esp = static_cast<DWORD>(reinterpret_cast<uintptr_t>(esp));
    c.Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&TerminateThread));
}

extern "C" void GuardLanding() { __builtin_longjmp(guard.jump, 1); }

bool IsModFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND: return true;
    default: return false;   // C++ exceptions and notices pass to their own handlers
    }
}

// Sends the thread to the landing instead of where the context stood.
void Land(CONTEXT& c) {
    c.Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&GuardLanding));
    c.Esp = guard.landingEsp;
}

// A fault on another thread than the guarded calls': a mod's when the thread is one it started
// or it faulted in a mod's image (a timer callback, a thread of the C runtime running mod code).
LONG ThreadFaulted(EXCEPTION_POINTERS* e) {
    const auto at = static_cast<uint32_t>(e->ContextRecord->Eip);
    std::string startedIn;
    const std::string mod = ThreadOwner(GetCurrentThreadId(), at, startedIn);
    if (mod.empty()) return EXCEPTION_CONTINUE_SEARCH;   // the host's own
    RecordThreadFault(mod, startedIn, {e->ExceptionRecord->ExceptionCode, at});
    EndThread(*e->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* e) {
    if (!IsModFault(e->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    if (GetCurrentThreadId() != guard.thread) return ThreadFaulted(e);
    if (guard.loaderCatches) {
        // The loader calls DllMain inside a handler of its own that unwinds a fault and fails
        // the load or finishes the unload: leaving it by the landing would leave the loader's
        // lock taken and the module half loaded. Only the first fault is the mod's.
        if (guard.active && !guard.caught) {
            guard.caught = true;
            guard.fault = {e->ExceptionRecord->ExceptionCode, e->ContextRecord->Eip};
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (InterlockedCompareExchange(&guard.active, 0, 1) != 1) return EXCEPTION_CONTINUE_SEARCH;
    guard.fault = {e->ExceptionRecord->ExceptionCode, e->ContextRecord->Eip};
    Land(*e->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// A call that does not return in time can only be left by taking over its thread. The
// watchdog looks a few times a second, so that a guarded call costs no system call.
DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(50);
        if (!guard.active || GetTickCount64() < guard.deadline) continue;
        SuspendThread(guard.threadHandle);
        if (InterlockedCompareExchange(&guard.active, 0, 1) == 1) {
            CONTEXT c{};
            c.ContextFlags = CONTEXT_CONTROL;
            GetThreadContext(guard.threadHandle, &c);
            guard.fault = {kTimeLimitCode, c.Eip};
            Land(c);
            SetThreadContext(guard.threadHandle, &c);
        }
        ResumeThread(guard.threadHandle);
    }
}

void Start() {
    if (guard.started) return;
    guard.started = true;
    guard.thread = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &guard.threadHandle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    guard.handler = RealAddVectoredExceptionHandler(0, &OnException);   // last: test programs' own handlers go first
    DWORD watchdog = 0;
    CloseHandle(CreateThread(nullptr, 64 * 1024, &Watchdog, nullptr, 0, &watchdog));
    NoteHostThread(watchdog);
}

// Leaves the guarded call in progress from inside it (an exception no frame of the mod's
// handled, a call that ends the process): its frames are abandoned as after a fault.
[[noreturn]] void LeaveCall(const Fault& fault) {
    guard.fault = fault;
    GuardLanding();
    __builtin_unreachable();
}

// The guard's own exception-handler frame at the call, below every frame of the mod's: an
// exception reaches it only when the mod's code handled it nowhere. Hardware faults are the
// vectored handler's, before any frame sees them.
struct SehFrame {
    SehFrame* next;
    void* handler;
};

// Where mod code raised an exception: the raising address when it is the mod's, else the
// nearest return address into a mod's image on the stack (RaiseException is kernel32's).
uint32_t RaisedAt(const EXCEPTION_RECORD& r, const CONTEXT& c) {
    const auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.ExceptionAddress));
    if (InModImage(at)) return at;
    const auto* stack = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(c.Esp));
    // A return address follows a call: E8 rel32, or FF /2 through a register or memory.
    auto afterCall = [](uint32_t w) {
        const auto* b = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(w));
        return b[-5] == 0xE8 || b[-6] == 0xFF || b[-3] == 0xFF || b[-2] == 0xFF;
    };
    for (int i = 0; i < 1024 && reinterpret_cast<uintptr_t>(stack + i) < guard.callEsp; ++i)
        if (InModImage(stack[i]) && afterCall(stack[i])) return stack[i];
    return at;
}

EXCEPTION_DISPOSITION __cdecl GuardFrame(EXCEPTION_RECORD* r, void*, CONTEXT* c, void*) {
    if (r->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (GetCurrentThreadId() != guard.thread || guard.loaderCatches) return ExceptionContinueSearch;
    if (InterlockedCompareExchange(&guard.active, 0, 1) != 1) return ExceptionContinueSearch;
    // Noncontinuable exceptions (a C++ throw of another compiler's) cannot be continued at the
    // landing: leave from here.
    LeaveCall({r->ExceptionCode, RaisedAt(*r, *c), 0});
}

// After a stack overflow the stack has no guard page left, and the next overflow would end
// the process: put one back at the lowest page still free of guard.
void RestoreStackGuard() {
    NT_TIB* tib;
    asm volatile("movl %%fs:0x18, %0" : "=r"(tib));   // the thread's own TEB, which begins with its TIB
    const uintptr_t deallocation = *reinterpret_cast<uintptr_t*>(reinterpret_cast<uint8_t*>(tib) + 0xE0C);
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const uintptr_t page = si.dwPageSize;
    // Walk up from the reservation's bottom to the first page that is usable and not a guard.
    for (uintptr_t at = deallocation; at < reinterpret_cast<uintptr_t>(tib->StackBase);) {
        MEMORY_BASIC_INFORMATION m;
        if (!VirtualQuery(reinterpret_cast<void*>(at), &m, sizeof m)) return;
        const uintptr_t end = reinterpret_cast<uintptr_t>(m.BaseAddress) + m.RegionSize;
        if (m.Protect & PAGE_GUARD) return;   // still guarded
        if (m.State == MEM_COMMIT && (m.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE))) {
            DWORD old = 0;
            VirtualProtect(reinterpret_cast<void*>(at), page, m.Protect | PAGE_GUARD, &old);
            if (reinterpret_cast<uintptr_t>(tib->StackLimit) < at + page) tib->StackLimit = reinterpret_cast<void*>(at + page);
            return;
        }
        at = end;
    }
}

// A fault outside a guarded call is the simulated host's own: end with a line, not a debugger.
LONG WINAPI OwnFault(EXCEPTION_POINTERS* e) {
    std::fprintf(stderr, "hostsim: fault 0x%08lX at 0x%08lX outside mod code\n", e->ExceptionRecord->ExceptionCode,
                 static_cast<unsigned long>(e->ContextRecord->Eip));
    std::fflush(stderr);
    RealTerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::string FaultKind(const Fault& f, unsigned limitMs) {
    switch (f.code) {
    case kTimeLimitCode: {
        char text[48];
        std::snprintf(text, sizeof text, "no return within %u ms", limitMs);
        return text;
    }
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_IN_PAGE_ERROR: return "page could not be read in";
    case kEndedProcessCode: return "ended the process with status " + std::to_string(f.status) + ": the game would have closed";
    case kAbortCode: return "called abort (a C++ exception no handler of its own caught ends there): the game would have closed";
    case 0xE06D7363: return "C++ exception no handler of its own caught";
    default: return "exception no handler of its own caught";
    }
}

std::optional<Fault> GuardedCall(const std::function<void()>& call, unsigned limitMs, bool loaderCatches) {
    Start();
    asm volatile("movl %%fs:0, %0" : "=r"(guard.sehChain));
    uint32_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    guard.landingEsp = (esp - 256) & ~15u;
    guard.callEsp = esp;
    guard.loaderCatches = loaderCatches;
    guard.caught = false;
    SehFrame frame{reinterpret_cast<SehFrame*>(static_cast<uintptr_t>(guard.sehChain)), reinterpret_cast<void*>(&GuardFrame)};
    if (__builtin_setjmp(guard.jump) == 0) {
        guard.deadline = GetTickCount64() + limitMs;
        asm volatile("movl %0, %%fs:0" : : "r"(&frame) : "memory");
        InterlockedExchange(&guard.active, 1);
        call();
        // The watchdog suspends the thread before it clears this, so it cannot fail here.
        InterlockedCompareExchange(&guard.active, 0, 1);
        asm volatile("movl %0, %%fs:0" : : "r"(guard.sehChain) : "memory");
        if (!guard.caught) return std::nullopt;
        if (guard.fault.code == EXCEPTION_STACK_OVERFLOW) RestoreStackGuard();
        return guard.fault;
    }
    // Landed: the mod's frames below are abandoned; the thread's state is put back.
    asm volatile("movl %0, %%fs:0" : : "r"(guard.sehChain) : "memory");
    _fpreset();
    if (guard.fault.code == EXCEPTION_STACK_OVERFLOW) RestoreStackGuard();
    return guard.fault;
}

bool ModEndsProcess(uint32_t code, uint32_t status, uint32_t address) {
    const Fault fault{code, address, status};
    if (GetCurrentThreadId() == guard.thread && guard.started) {
        if (guard.loaderCatches && guard.active) {
            // Inside the loader's call of DllMain: its handler unwinds the exception and fails
            // the load (or finishes the unload); the guard records it as the fault.
            if (!guard.caught) {
                guard.caught = true;
                guard.fault = fault;
            }
            RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        }
        if (InterlockedCompareExchange(&guard.active, 0, 1) == 1) LeaveCall(fault);
        return false;
    }
    std::string startedIn;
    const std::string mod = ThreadOwner(GetCurrentThreadId(), address, startedIn);
    if (mod.empty()) return false;
    RecordThreadFault(mod, startedIn, fault);
    TerminateThread(GetCurrentThread(), 0);
    return true;
}

std::vector<ThreadFault> TakeThreadFaults() {
    EnterCriticalSection(&threadFaults.lock);
    std::vector<ThreadFault> out = std::move(threadFaults.list);
    threadFaults.list.clear();
    LeaveCriticalSection(&threadFaults.lock);
    return out;
}

void KeepGuardHandlerFirst() {
    Start();
    RealRemoveVectoredExceptionHandler(guard.handler);
    guard.handler = RealAddVectoredExceptionHandler(1, &OnException);
}

void KeepFaultsInProcess() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    RealSetUnhandledExceptionFilter(&OwnFault);
}

}  // namespace hostsim
