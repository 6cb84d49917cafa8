/* A foreign mod whose Init raises an exception with the code of another compiler's C++ throw,
   which no handler of its own catches. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, NULL);
}
