/*
 * Wraps five host routines that take arguments in fixed registers, four of them with stack
 * arguments too, so other code can call them like plain functions. Each wrapper loads the
 * registers, pushes any stack arguments last one first, calls, and then removes exactly the bytes
 * it pushed.
 */
#include "kestrun/HostCalls.h"

#include "framework/HostAccess.h"

// Each call reaches its host routine through a register holding the absolute address, so
// it stays right wherever the DLL is loaded. The routines may change EAX, ECX and EDX.

void CallPositionedCue(uint32_t cue, uint32_t positionedRecord) {
    // In-out operands tell the compiler not to count on these registers after the call, and the
    // memory clobber makes it reload host data the routine may have changed.
    uint32_t edi = cue, esi = positionedRecord + 0x14, target = host::stage::PositionedCueRoutine;
    asm volatile(
        "pushl $0\n\t"
        "pushl $0\n\t"
        "pushl %[record]\n\t"
        "call *%[target]\n\t"
        "addl $12, %%esp"
        : "+D"(edi), "+S"(esi), [target] "+a"(target)
        : [record] "b"(positionedRecord)
        : "ecx", "edx", "memory", "cc");
}

void CallIndexedCue(uint32_t cue) {
    // The cue sits in EBX because EAX and EDX are already taken.
    uint32_t edx = 2, target = host::stage::IndexedCueRoutine;
    asm volatile(
        "pushl %[cue]\n\t"
        "call *%[target]\n\t"
        "addl $4, %%esp"
        : "+d"(edx), [target] "+a"(target)
        : [cue] "b"(cue)
        : "ecx", "memory", "cc");
}

void CallCue(uint32_t cue) {
    uint32_t esi = cue, target = host::stage::CueRoutine;
    asm volatile(
        "pushl $0\n\t"
        "pushl $0\n\t"
        "pushl $0\n\t"
        "call *%[target]\n\t"
        "addl $12, %%esp"
        : "+S"(esi), [target] "+a"(target)
        :
        : "ecx", "edx", "memory", "cc");
}

void CallNamedRoutine(const char* name, const void* routine) {
    // EAX, ECX and EDI carry arguments here, so the target address goes into EDX.
    uint32_t eax = AddressOf(name), edi = AddressOf(routine), ecx = 0, target = host::stage::NamedRoutine;
    asm volatile(
        "pushl $0\n\t"
        "call *%[target]\n\t"
        "addl $4, %%esp"
        : "+a"(eax), "+D"(edi), "+c"(ecx), [target] "+d"(target)
        :
        : "memory", "cc");
}

void CallLoadLightFile(const char* fileName) {
    uint32_t ecx = AddressOf(fileName), target = host::stage::LoadLightFile;
    asm volatile("call *%[target]"
                 : "+c"(ecx), [target] "+a"(target)
                 :
                 : "edx", "memory", "cc");
}
