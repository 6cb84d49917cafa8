/* A mod whose second OnFrame ends its process. */
#include "../foreign/ForeignMod.h"
#include "NtEnd.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
}

FOREIGN_EXPORT void __cdecl OnFrame(void) {
    static int frames;
    if (++frames == 2) EndProcessPastImports(0);
}
