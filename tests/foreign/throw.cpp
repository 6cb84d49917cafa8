// A foreign mod written in C++ whose Init throws an exception it never catches.
#include <stdexcept>

extern "C" {
#include "ForeignMod.h"

FOREIGN_EXPORT extern const ModInfo SA2ModInfo;
const ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char*, const void*) { throw std::runtime_error("no settings file"); }
}
