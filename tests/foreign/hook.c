/* A foreign mod that points the host's call at 0x54D3F4 at a hook of its own, which writes
   through a null pointer when the host calls it. */
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static void __cdecl CrashingHook(void) { *(volatile int*)0 = 2; }

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    const uint32_t site = 0x54D3F4;
    uint8_t call[5] = {0xE8};
    const uint32_t rel = (uint32_t)(uintptr_t)&CrashingHook - (site + 5);
    memcpy(call + 1, &rel, 4);
    WriteProcessMemory(GetCurrentProcess(), (void*)(uintptr_t)site, call, sizeof call, NULL);
}
