// Register-level meeting points between the simulated host and code that host code enters.
#pragma once
#include <cstdint>

// General registers as pushad stores them (lowest address first).
struct CpuRegs {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
};
static_assert(sizeof(CpuRegs) == 32);

// What the recorder sees when a host routine is entered: pushad frame, routine id, then the
// host routine's own stack (return address, arguments).
struct RecorderFrame {
    CpuRegs regs;          // regs.esp points at routine
    uint32_t routine;
    uint32_t returnAddress;
    uint32_t args[1];      // as many as the caller pushed
};

// One run of code as host code would run it: registers and stack are set, the entry is
// reached with a jump (a stack word 0 of HostLandingAddress() makes it a call), and the run
// ends when execution reaches the landing routine, by a return or a jump.
inline constexpr int kMaxInvokeWords = 64;
struct HostInvocation {
    CpuRegs in;            // esp is ignored
    uint32_t entry;
    uint32_t wordCount;
    uint32_t words[kMaxInvokeWords];  // words[0] at the entry ESP
    CpuRegs out;           // registers at the landing
    uint32_t entryEsp;     // ESP when the entry was reached
    uint32_t landingStack[8];  // the words at the landing ESP
};

extern "C" {
void __cdecl HostInvokeAsm(HostInvocation* invocation);
void __cdecl HostLanding();
void __cdecl HostRecorderEntry();
uint32_t __cdecl HostRecordCall(RecorderFrame* frame);   // implemented in HostCode.cpp
extern uint32_t HostPopBytes;     // bytes of arguments the current routine removes itself
}
