/* A foreign mod whose static initialisation, while the loader loads it, writes through a
   null pointer. */
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) *(volatile int*)0 = 1;
    return TRUE;
}
