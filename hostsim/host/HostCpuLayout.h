/* Byte offsets of the records HostCpu.S works on, for the assembly and for the C++ side,
   which checks them against its own layout (HostCpu.h). Only #defines: the assembler reads
   this file too. */
#pragma once

/* CpuRegs: general registers in pushad order. */
#define CPU_REGS_EDI 0
#define CPU_REGS_ESI 4
#define CPU_REGS_EBP 8
#define CPU_REGS_ESP 12
#define CPU_REGS_EBX 16
#define CPU_REGS_EDX 20
#define CPU_REGS_ECX 24
#define CPU_REGS_EAX 28
#define CPU_REGS_SIZE 32

/* RecorderFrame: the pushad frame, then the routine id the thunk pushed, then the host
   routine's own stack. */
#define RECORDER_FRAME_ROUTINE 32
#define RECORDER_FRAME_RETURN 36

/* HostInvocation. */
#define HOST_INVOKE_MAX_WORDS 64
#define HOST_INVOKE_LANDING_WORDS 8
#define HOST_INVOKE_IN 0
#define HOST_INVOKE_ENTRY 32
#define HOST_INVOKE_COUNT 36
#define HOST_INVOKE_WORDS 40
#define HOST_INVOKE_OUT (HOST_INVOKE_WORDS + 4 * HOST_INVOKE_MAX_WORDS)
#define HOST_INVOKE_ENTRY_ESP (HOST_INVOKE_OUT + CPU_REGS_SIZE)
#define HOST_INVOKE_LANDING_STACK (HOST_INVOKE_ENTRY_ESP + 4)
