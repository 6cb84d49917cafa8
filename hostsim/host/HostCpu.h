// Register-level meeting points between the simulated host and code that host code enters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hostsim/host/HostCpuLayout.h"

// General registers as pushad stores them (lowest address first).
struct CpuRegs {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
};
static_assert(sizeof(CpuRegs) == CPU_REGS_SIZE);
static_assert(offsetof(CpuRegs, edi) == CPU_REGS_EDI && offsetof(CpuRegs, esi) == CPU_REGS_ESI &&
              offsetof(CpuRegs, ebp) == CPU_REGS_EBP && offsetof(CpuRegs, esp) == CPU_REGS_ESP &&
              offsetof(CpuRegs, ebx) == CPU_REGS_EBX && offsetof(CpuRegs, edx) == CPU_REGS_EDX &&
              offsetof(CpuRegs, ecx) == CPU_REGS_ECX && offsetof(CpuRegs, eax) == CPU_REGS_EAX);

// What the recorder sees when a host routine is entered: pushad frame, routine id, then the
// host routine's own stack (return address, arguments).
struct RecorderFrame {
    CpuRegs regs;          // regs.esp points at routine
    uint32_t routine;
    uint32_t returnAddress;
    uint32_t args[1];      // as many as the caller pushed
};
static_assert(offsetof(RecorderFrame, routine) == RECORDER_FRAME_ROUTINE);
static_assert(offsetof(RecorderFrame, returnAddress) == RECORDER_FRAME_RETURN);

// One run of code as host code would run it: registers and stack are set, the entry is
// reached with a jump (a stack word 0 of HostLandingAddress() makes it a call), and the run
// ends when execution reaches the landing routine, by a return or a jump.
inline constexpr int kMaxInvokeWords = HOST_INVOKE_MAX_WORDS;
struct HostInvocation {
    CpuRegs in;            // esp is ignored
    uint32_t entry;
    uint32_t wordCount;
    uint32_t words[kMaxInvokeWords];  // words[0] at the entry ESP
    CpuRegs out;           // registers at the landing
    uint32_t entryEsp;     // ESP when the entry was reached
    uint32_t landingStack[HOST_INVOKE_LANDING_WORDS];  // the words at the landing ESP
};
static_assert(offsetof(HostInvocation, in) == HOST_INVOKE_IN && offsetof(HostInvocation, entry) == HOST_INVOKE_ENTRY);
static_assert(offsetof(HostInvocation, wordCount) == HOST_INVOKE_COUNT);
static_assert(offsetof(HostInvocation, words) == HOST_INVOKE_WORDS && offsetof(HostInvocation, out) == HOST_INVOKE_OUT);
static_assert(offsetof(HostInvocation, entryEsp) == HOST_INVOKE_ENTRY_ESP);
static_assert(offsetof(HostInvocation, landingStack) == HOST_INVOKE_LANDING_STACK);

extern "C" {
void __cdecl HostInvokeAsm(HostInvocation* invocation);
void __cdecl HostLanding();
void __cdecl HostRecorderEntry();
uint32_t __cdecl HostRecordCall(RecorderFrame* frame);   // implemented in HostCode.cpp
extern uint32_t HostPopBytes;     // bytes of arguments the current routine removes itself
}
