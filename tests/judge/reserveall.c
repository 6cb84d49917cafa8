/* A mod whose Init reserves all the address space it can get and keeps it. */
#include "../foreign/ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    for (SIZE_T size = (SIZE_T)1 << 30; size >= 0x10000;)
        if (!VirtualAlloc(NULL, size, MEM_RESERVE, PAGE_NOACCESS)) size /= 2;
}
