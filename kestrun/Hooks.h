// Code of this library that host code enters: the hooks of the three detours and the
// camera-lock routine handed to the host as "LockCam", and the skip stubs.
#pragma once
#include <cstdint>

class CodeDetour;

// The detours whose saved code the hooks run. The two of Init live on the heap and are
// destroyed only when the library is unloaded during play (DllMain); the one over the player
// cue routine is static (Mod.cpp).
extern "C" CodeDetour* PassThroughDetour;
extern CodeDetour* CueWindowDetour;
extern CodeDetour PlayerCueDetour;

// Jumps to PassThroughDetour's saved code with stack and registers untouched (Stubs.cpp).
extern "C" void PassThroughHook();

// Entered in place of a host routine taking the object record as its one stack argument.
void __cdecl CueWindowHook(uint32_t object);
uint32_t __cdecl PlayerCueHook(uint32_t object);

// 1 while the host record with that index is inside its current cue window.
inline constexpr int kCueWindowFlagCount = 8;
extern uint8_t CueWindowFlags[kCueWindowFlagCount];

// Keeps the camera next to player 1 in stages 10, 12 and 31.
void LockCamRoutine();

// Entered by a jump from host code at host::stage::SkipSiteN; each leaves by a jump to
// SkipResumeN with ESP lowered by 4 (stubs 1 to 4 also load ESI from [ESP+0x0C]). Stubs.cpp.
extern "C" {
void SkipStub1();
void SkipStub2();
void SkipStub3();
void SkipStub4();
void SkipStub5();
void SkipStub6();
void SkipStub7();
void SkipStub8();
}
