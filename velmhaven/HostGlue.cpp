#include "velmhaven/HostGlue.h"

#include "framework/HostAddresses.h"

// Host routines are reached through a register or a memory word holding their absolute
// address: a direct call would be fixed for the DLL's preferred base and break when rebased.

uint32_t CallLookupData(const char* name) {
    uint32_t result, target = host::garden::LookupData;
    asm volatile(
        "pushl %[name]\n\t"
        "call *%[target]\n\t"
        "addl $4, %%esp"
        : "=a"(result), [target] "+c"(target)
        : [name] "r"(name)
        : "edx", "memory", "cc");
    return result;
}

void CallTableRoutine(uint32_t argument) {
    uint32_t target = host::garden::TableRoutine;
    asm volatile(
        "pushl %[argument]\n\t"
        "call *%[target]\n\t"
        "addl $4, %%esp"
        : [target] "+a"(target)
        : [argument] "r"(argument)
        : "ecx", "edx", "memory", "cc");
}

extern "C" const uint32_t PointRoutineAddress asm("velmhaven_PointRoutineAddress") = host::garden::PointRoutine;

// EBX is kept in the relay's own frame and ESP comes back from EBP, so the stack is right
// whether 0x57E4F0 pops its argument or leaves it. EBP, ESI and EDI are the routine's to keep.
asm(".text\n"
    ".globl velmhaven_GardenPointRelay\n"
    "velmhaven_GardenPointRelay:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"                              // [ebp-4]: the host's EBX
    "    movl $velmhaven_GardenPointA, %ebx\n"      // absolute, fixed up when rebased
    "    pushl $0xA000\n"
    "    call *velmhaven_PointRoutineAddress\n"
    "    movl -4(%ebp), %ebx\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n");
