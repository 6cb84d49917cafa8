// A mod written in C++ whose Init lets an exception out: this toolchain unwinds it without the
// system's exception frames, finds no handler of its own and ends the process.
#include <stdexcept>

#include "../foreign/ForeignMod.h"

extern "C" {
FOREIGN_EXPORT extern const ModInfo SA2ModInfo;
const ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char*, const void*) { throw std::runtime_error("no garden here"); }
}
