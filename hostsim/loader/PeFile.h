// Reading 32-bit PE files as the simulated host follows them: the headers, the section table,
// the exports, the COFF symbol table and the GNU debug link. Portable (no Windows calls), so
// that the fuzz targets build it natively.
//
// Policy: every field followed is checked against the file and the image in subtraction form
// (len <= size && off <= size - len; size_t is 32 bits on the Windows target), and a bad one
// is an error that names the field. Files are read by their headers: only the parts a reader
// needs are read, and none of them whole when it is over kWholeReadLimit.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/record/Result.h"

namespace hostsim {

// The most the readers read into memory at once: a section's bytes, a symbol table with its
// strings, a debug file (whose checksum covers the whole of it). The mods' debug files are a
// few MiB.
inline constexpr uint64_t kWholeReadLimit = 64ull << 20;

// Where a reader's bytes come from: a file read at offsets, or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // False when [offset, offset + count) is not all there.
    virtual bool Read(uint64_t offset, void* out, size_t count) const = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, size_t count) const override;

private:
    const uint8_t* data_;
    size_t size_;
};

// A file opened by its UTF-8 path (a wide open on Windows); null when it cannot be opened or
// is not a regular file.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& utf8Path);

// True when [offset, offset + length) lies within [0, size).
inline bool Within(uint64_t offset, uint64_t length, uint64_t size) { return length <= size && offset <= size - length; }

struct PeSectionHeader {
    std::string name;
    uint32_t rva = 0, virtualSize = 0;
    uint32_t rawOffset = 0, rawSize = 0;
    uint32_t characteristics = 0;
};

// The debug file a stripped file names: beside it or in a symbol folder, with this CRC-32.
struct DebugLink {
    std::string name;
    uint32_t crc = 0;
};

// What the headers say, every field the readers follow already checked.
struct PeLayout {
    uint64_t fileSize = 0;
    uint32_t imageBase = 0, imageSize = 0;
    uint32_t exportRva = 0, exportSize = 0;   // 0: no export directory
    std::vector<PeSectionHeader> sections;
    uint32_t symbolTable = 0, symbolCount = 0;   // 0: no COFF symbol table
    uint32_t stringTableSize = 0;                 // its size field included
    std::optional<DebugLink> debugLink;
};
// A 32-bit x86 DLL's layout, or what is wrong with it (the field named).
Result<PeLayout> ReadPeLayout(const ByteSource& file);
Result<PeLayout> ReadPeLayout(const std::string& utf8Path);

// A section of a PE file: its name and place, and for read-only data its bytes as the file
// holds them (before relocation, so the same on every machine; none when over the limit).
struct PeSection {
    std::string name;
    uint32_t rva = 0, size = 0;
    std::vector<uint8_t> readOnlyData;
};
// In the order of the section table.
std::vector<PeSection> ReadPeSections(const ByteSource& file, const PeLayout& layout);
std::vector<PeSection> ReadPeSections(const std::string& utf8Path);   // empty when not a PE file

// A named export: the address it names, relative to the image base.
struct PeExport {
    std::string name;
    uint32_t rva = 0;
    bool forwarded = false;   // the address is a forwarder's text inside the export directory
};
struct PeExports {
    std::string dllName;   // the name the DLL was linked as, "" without exports
    std::vector<PeExport> named;   // in the names array's order
};
// The export directory, its names, ordinals and addresses, each checked against the image.
Result<PeExports> ReadPeExports(const ByteSource& file, const PeLayout& layout);

// True when [rva, rva + length) lies within one section's bytes as loaded.
bool InSection(const PeLayout& layout, uint32_t rva, uint32_t length);

// A defined symbol of a COFF symbol table, as stored (C++ names mangled).
struct PeSymbol {
    std::string name;
    uint32_t rva;
};
// Sorted by rva; empty when there is no table or it is over the limit.
std::vector<PeSymbol> ReadCoffSymbols(const ByteSource& file, const PeLayout& layout);

// The symbols of a file, and why there are none when a table was there but not read.
struct PeSymbols {
    std::vector<PeSymbol> symbols;
    std::string notRead;   // "" when read, or when there are none to read
};
// The file's own symbol table, or, for a stripped file, that of the debug file its debug link
// names, looked for beside it and in each of debugDirs and taken only when its checksum
// matches and it is within kWholeReadLimit.
PeSymbols ReadPeSymbols(const std::string& utf8Path, const std::vector<std::string>& debugDirs = {});
// The rva of one symbol, or 0 when neither the file nor its debug file has it.
uint32_t SymbolRva(const std::string& utf8Path, const std::string& name, const std::vector<std::string>& debugDirs = {});

// The checksum a GNU debug link holds: CRC-32 of the whole debug file.
uint32_t Crc32(const uint8_t* data, size_t size);

// A symbol's name as a reader wants it: demangled, without the leading underscore of C names
// and without "(anonymous namespace)::".
std::string ReadableSymbol(const std::string& stored);

// Sizes as a reader says them: "1.2 GB", "64 MiB".
std::string SizeText(uint64_t bytes);

}  // namespace hostsim
