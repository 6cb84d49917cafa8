// Code that host code enters by a jump and that must keep the host's registers exactly: the
// skip stubs and the pass-through hook. Everything here is frameless assembly.
#include <cstddef>

#include "framework/CodeDetour.h"
#include "framework/HostAddresses.h"
#include "kestrun/Hooks.h"

// Where each stub resumes, kept in memory. "jmp *mem" carries the absolute address of this
// table, which the loader relocates; a "jmp rel32" to a host address would be right only
// at the DLL's preferred base.
extern "C" [[gnu::used]] const HostAddress SkipResumeTable[8] = {
    host::stage::SkipResume1, host::stage::SkipResume2, host::stage::SkipResume3, host::stage::SkipResume4,
    host::stage::SkipResume5, host::stage::SkipResume6, host::stage::SkipResume7, host::stage::SkipResume8,
};

#define KESTRUN_STR2(x) #x
#define KESTRUN_STR(x) KESTRUN_STR2(x)
#define SAVED_CODE_OFFSET 8
static_assert(offsetof(CodeDetour, savedCode) == SAVED_CODE_OFFSET);

// lea keeps the flags; the new slot below the old ESP keeps whatever it held.
asm(R"(
    .text
    .macro SKIP_STUB name, slot, loadEsi
    .globl _\name
    .p2align 4
_\name:
    .if \loadEsi
    movl 0x0C(%esp), %esi
    .endif
    leal -4(%esp), %esp
    jmp *(_SkipResumeTable + 4 * \slot)
    .endm

    SKIP_STUB SkipStub1, 0, 1
    SKIP_STUB SkipStub2, 1, 1
    SKIP_STUB SkipStub3, 2, 1
    SKIP_STUB SkipStub4, 3, 1
    SKIP_STUB SkipStub5, 4, 0
    SKIP_STUB SkipStub6, 5, 0
    SKIP_STUB SkipStub7, 6, 0
    SKIP_STUB SkipStub8, 7, 0

# Into the saved code with the host's stack and registers (and flags) as they came: the target
# is put where a return address would be, EAX is given back, and ret goes there.
    .globl _PassThroughHook
    .p2align 4
_PassThroughHook:
    pushl %eax
    movl _PassThroughDetour, %eax
    movl )" KESTRUN_STR(SAVED_CODE_OFFSET) R"((%eax), %eax
    xchgl %eax, (%esp)
    ret
)");
