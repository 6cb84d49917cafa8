// Reading 32-bit PE files and loaded modules: headers, exports, imports, the COFF symbol table,
// and pointing a module's imports elsewhere. Used by the loader, the main job and the tests.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// The header fields the loader needs, from the file on disk. False with a message when the
// file is not a 32-bit x86 DLL.
struct PeHeader {
    uint32_t imageBase = 0;
    uint32_t imageSize = 0;
};
bool ReadPeHeader(const std::string& path, PeHeader& out, std::string& error);

// A defined symbol of a COFF symbol table, as stored (C++ names mangled).
struct PeSymbol {
    std::string name;
    uint32_t rva;
};
// Sorted by rva: the file's own symbol table, or, for a stripped file, that of the debug file
// its GNU debuglink names, looked for beside it and in each of debugDirs and taken only when
// its checksum matches. Empty when there is none.
std::vector<PeSymbol> ReadPeSymbols(const std::string& path, const std::vector<std::string>& debugDirs = {});
// The rva of one symbol, or 0 when neither the file nor its debug file has it.
uint32_t SymbolRva(const std::string& path, const std::string& name, const std::vector<std::string>& debugDirs = {});

// A section of a PE file: its name and place, and for read-only data its bytes as the file
// holds them (before relocation, so the same on every machine).
struct PeSection {
    std::string name;
    uint32_t rva = 0, size = 0;
    std::vector<uint8_t> readOnlyData;
};
// In the order of the section table; empty when the file is not a PE file.
std::vector<PeSection> ReadPeSections(const std::string& path);

// A symbol's name as a reader wants it: demangled, without the leading underscore of C names
// and without "(anonymous namespace)::".
std::string ReadableSymbol(const std::string& stored);

// Of a loaded module.
uint32_t ImageSize(HMODULE module);
std::vector<std::string> ExportNames(HMODULE module);
std::string ExportedName(HMODULE module);   // the name the DLL was linked as, "" without exports
std::vector<std::string> ImportedDlls(HMODULE module);   // lower case

// Points a module's imports of function (from dll, or from any DLL when dll is null) at
// replacement; returns how many import slots changed, and the first original target.
int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement,
                   void** original = nullptr);

}  // namespace hostsim
