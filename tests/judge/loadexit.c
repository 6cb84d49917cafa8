/* A mod that ends the process while Windows loads it, before any import of it can be stood in for. */
#include "../foreign/ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void* reserved) {
    (void)self;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) ExitProcess(6);
    return TRUE;
}
