/* Entry and exit glue of the simulated host (i686, AT&T syntax, cdecl names with '_'). */
#define SYM(x) _##x
#define OFF_IN 0
#define OFF_ENTRY 32
#define OFF_COUNT 36
#define OFF_WORDS 40
#define OFF_OUT (40 + 4 * 64)
#define OFF_ENTRYESP (OFF_OUT + 32)
#define OFF_LANDSTACK (OFF_ENTRYESP + 4)
/* CpuRegs field offsets (pushad order) */
#define R_EDI 0
#define R_ESI 4
#define R_EBP 8
#define R_ESP 12
#define R_EBX 16
#define R_EDX 20
#define R_ECX 24
#define R_EAX 28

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
    movl 4(%esp), %ecx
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
    movl $8, %ecx
    cld
    rep movsl
    movl invokeSavedEsp, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
