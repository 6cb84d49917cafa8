/* A foreign mod whose Init recurses without end, until the stack runs out. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

/* The recursion without end is this mod's purpose: the compiler is told so. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
static int Deeper(volatile int depth) {
    volatile char frame[512];
    frame[0] = (char)depth;
    return Deeper(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    Deeper(0);
}
