/* Entry and exit glue of the simulated host (i686, AT&T syntax, cdecl names with '_').
   Record offsets come from HostCpuLayout.h, which HostCpu.h checks against the C++ records. */
#include "hostsim/host/HostCpuLayout.h"
#define SYM(x) _##x
#define OFF_IN HOST_INVOKE_IN
#define OFF_ENTRY HOST_INVOKE_ENTRY
#define OFF_COUNT HOST_INVOKE_COUNT
#define OFF_WORDS HOST_INVOKE_WORDS
#define OFF_OUT HOST_INVOKE_OUT
#define OFF_ENTRYESP HOST_INVOKE_ENTRY_ESP
#define OFF_LANDSTACK HOST_INVOKE_LANDING_STACK
#define R_EDI CPU_REGS_EDI
#define R_ESI CPU_REGS_ESI
#define R_EBP CPU_REGS_EBP
#define R_ESP CPU_REGS_ESP
#define R_EBX CPU_REGS_EBX
#define R_EDX CPU_REGS_EDX
#define R_ECX CPU_REGS_ECX
#define R_EAX CPU_REGS_EAX

    .data
    .globl SYM(HostPopBytes)
SYM(HostPopBytes): .long 0
invokeSavedEsp: .long 0
invocation: .long 0

    .text
/* Host routine thunks push their own address and jump here. */
    .globl SYM(HostRecorderEntry)
SYM(HostRecorderEntry):
    pushal
    movl %esp, %eax
    pushl %eax
    call SYM(HostRecordCall)
    addl $4, %esp
    movl %eax, R_EAX(%esp)
    popal
    /* [esp] = routine, [esp+4] = return address, then the arguments */
    movl (RECORDER_FRAME_RETURN - RECORDER_FRAME_ROUTINE)(%esp), %ecx
    movl SYM(HostPopBytes), %edx
    leal 8(%esp,%edx), %esp
    pushl %ecx
    /* A real routine leaves the scratch registers undefined; so do we. */
    movl $0x5CA77ECC, %ecx
    movl $0x5CA77EDD, %edx
    ret

    .globl SYM(HostInvokeAsm)
SYM(HostInvokeAsm):
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %esp, invokeSavedEsp
    movl %eax, invocation
    /* Leave room between our frame and the host stack that is built below it. */
    subl $1024, %esp
    movl OFF_COUNT(%eax), %ecx
    shll $2, %ecx
    subl %ecx, %esp
    movl %esp, %edi
    leal OFF_WORDS(%eax), %esi
    shrl $2, %ecx
    cld
    rep movsl
    movl %esp, OFF_ENTRYESP(%eax)
    pushl OFF_ENTRY(%eax)
    movl OFF_IN+R_EBX(%eax), %ebx
    movl OFF_IN+R_ESI(%eax), %esi
    movl OFF_IN+R_EDI(%eax), %edi
    movl OFF_IN+R_EBP(%eax), %ebp
    movl OFF_IN+R_ECX(%eax), %ecx
    movl OFF_IN+R_EDX(%eax), %edx
    movl OFF_IN+R_EAX(%eax), %eax
    ret

    .globl SYM(HostLanding)
SYM(HostLanding):
    pushl %eax
    movl invocation, %eax
    movl %ecx, OFF_OUT+R_ECX(%eax)
    movl %edx, OFF_OUT+R_EDX(%eax)
    movl %ebx, OFF_OUT+R_EBX(%eax)
    movl %esi, OFF_OUT+R_ESI(%eax)
    movl %edi, OFF_OUT+R_EDI(%eax)
    movl %ebp, OFF_OUT+R_EBP(%eax)
    popl %ecx
    movl %ecx, OFF_OUT+R_EAX(%eax)
    movl %esp, OFF_OUT+R_ESP(%eax)
    movl %esp, %esi
    leal OFF_LANDSTACK(%eax), %edi
    movl $HOST_INVOKE_LANDING_WORDS, %ecx
    cld
    rep movsl
    movl invokeSavedEsp, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
