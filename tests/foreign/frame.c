/* A foreign mod whose OnFrame divides by zero in its third frame of play and whose unload
   runs an illegal instruction. */
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static volatile int frames, zero;

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
}

FOREIGN_EXPORT void __cdecl OnFrame(void) {
    if (++frames == 3) frames = 100 / zero;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    if (reason == DLL_PROCESS_DETACH && reserved == NULL) __builtin_trap();
    return TRUE;
}
