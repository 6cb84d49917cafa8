/* A foreign mod that points the host's call at 0x54D3F4 at a hook of its own, which writes
   through a null pointer when the host calls it. */
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static void __cdecl CrashingHook(void) { *(volatile int*)0 = 2; }

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    WriteHostCall(0x54D3F4, CrashingHook);
}
