// Loaded modules: their size, imports, and pointing a module's imports elsewhere. What is read
// from PE files on disk is hostsim/loader/PeFile.h.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/loader/PeFile.h"

namespace hostsim {

// Of a loaded module (headers and imports as Windows' loader has followed them already).
uint32_t ImageSize(HMODULE module);
std::vector<std::string> ImportedDlls(HMODULE module);   // lower case

// Points a module's imports of function (from dll, or from any DLL when dll is null) at
// replacement; returns how many import slots changed, and the first original target.
int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement,
                   void** original = nullptr);

}  // namespace hostsim
