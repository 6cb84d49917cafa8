/* A foreign mod whose Init never returns. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    for (volatile unsigned spins = 0;; ++spins) {}
}
