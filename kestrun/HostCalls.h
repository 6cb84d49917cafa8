// Calls into host routines that take arguments in registers. The register-level glue of
// this library lives in HostCalls.cpp and Stubs.cpp only.
#pragma once
#include <cstdint>

// HostPositionedCueRoutine: EDI = cue, ESI = positioned record + 0x14; stack: record, 0, 0.
void CallPositionedCue(uint32_t cue, uint32_t positionedRecord);

// HostIndexedCueRoutine: EDX = 2; stack: cue.
void CallIndexedCue(uint32_t cue);

// HostCueRoutine: ESI = cue; stack: int 0, byte 0, byte 0.
void CallCue(uint32_t cue);

// HostNamedRoutine: EAX = name, EDI = routine, ECX = 0; stack: byte 0.
void CallNamedRoutine(const char* name, const void* routine);

// HostLoadLightFile: ECX = file name; nothing on the stack.
void CallLoadLightFile(const char* fileName);
