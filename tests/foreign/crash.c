/* A foreign mod whose Init writes through a null pointer. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    *(volatile int*)0 = 1;
}
