#include "hostsim/loader/ModGuard.h"

#include <float.h>

#include <cstdio>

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
    uint32_t sehChain = 0;         // the thread's exception-handler chain at the call
    Fault fault;
    volatile ULONGLONG deadline = 0;   // GetTickCount64 at which the call in progress is given up
    bool loaderCatches = false;        // the call is the loader's: its own handler unwinds a fault
    bool caught = false;               // a fault of such a call was seen
    bool started = false;
} guard;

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

LONG CALLBACK OnException(EXCEPTION_POINTERS* e) {
    if (GetCurrentThreadId() != guard.thread || !IsModFault(e->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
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
    AddVectoredExceptionHandler(0, &OnException);   // last: test programs' own handlers go first
    CloseHandle(CreateThread(nullptr, 64 * 1024, &Watchdog, nullptr, 0, nullptr));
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
    TerminateProcess(GetCurrentProcess(), 3);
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
    default: return "exception";
    }
}

std::optional<Fault> GuardedCall(const std::function<void()>& call, unsigned limitMs, bool loaderCatches) {
    Start();
    asm volatile("movl %%fs:0, %0" : "=r"(guard.sehChain));
    uint32_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    guard.landingEsp = (esp - 256) & ~15u;
    guard.loaderCatches = loaderCatches;
    guard.caught = false;
    if (__builtin_setjmp(guard.jump) == 0) {
        guard.deadline = GetTickCount64() + limitMs;
        InterlockedExchange(&guard.active, 1);
        call();
        // The watchdog suspends the thread before it clears this, so it cannot fail here.
        InterlockedCompareExchange(&guard.active, 0, 1);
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

void KeepFaultsInProcess() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&OwnFault);
}

}  // namespace hostsim
