/* A foreign mod whose Init reserves all the address space it can get, in ever smaller blocks,
   and never gives any back. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    for (SIZE_T size = 256u << 20; size >= 64u << 10; size /= 2)
        while (VirtualAlloc(NULL, size, MEM_RESERVE, PAGE_NOACCESS)) {}
}
