/*
 * Reads the headers, sections, exports and symbols of a 32-bit x86 DLL straight from its bytes,
 * without loading it. ReadPeLayout comes first: it checks the headers and yields the PeLayout that
 * the section, export and symbol readers take along with the same byte source. Offsets and counts
 * from the file are checked against the file, section or image size before use, so a damaged DLL
 * ends in an error or an empty result. Layout and export failures carry a text, while symbol
 * reading returns an empty list and, in some cases, a reason. When the DLL has no usable symbols
 * of its own, they come from a separate debug file accepted by checksum.
 */
#include "hostsim/loader/PeFile.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "hostsim/record/ModManifest.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// The PE format's fields, by offset (all little-endian).
constexpr uint16_t kDosMagic = 0x5A4D;          // "MZ"
constexpr uint32_t kDosHeaderSize = 64, kDosLfanew = 0x3C;
constexpr uint32_t kNtSignature = 0x00004550;   // "PE\0\0"
constexpr uint32_t kFileHeaderSize = 20;        // after the signature
constexpr uint16_t kMachineI386 = 0x14C, kFileDll = 0x2000;
constexpr uint16_t kOptionalMagic32 = 0x10B;
constexpr uint32_t kOptionalFixedSize = 96;     // up to the data directories
constexpr uint32_t kDataDirectorySize = 8;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 18;
constexpr uint32_t kExportDirectorySize = 40;
constexpr uint8_t kSymExternal = 2, kSymStatic = 3;
constexpr uint32_t kScnInitializedData = 0x40, kScnDiscardable = 0x02000000, kScnExecute = 0x20000000,
                   kScnRead = 0x40000000, kScnWrite = 0x80000000;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before its shift: as an int, a value of 0x80 or more would
// be shifted into the sign bit. Reading byte by byte also lets p be unaligned.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

std::string Hex(uint64_t v) {
    char s[24];
    std::snprintf(s, sizeof s, "0x%llX", static_cast<unsigned long long>(v));
    return s;
}

// count records of size bytes at offset lie within limit.
bool ArrayWithin(uint64_t offset, uint64_t count, uint64_t size, uint64_t limit) {
    // Dividing the room left, rather than multiplying count by size, cannot overflow, and the
    // first test keeps limit - offset from wrapping. With offset 400, size 40 and limit 500 there
    // is room for 100 / 40 = 2 records, so a count of 3 is refused.
    return offset <= limit && count <= (limit - offset) / size;
}

// The bytes [offset, offset + size) of the file, or none when they are not all there or
// over the limit.
std::optional<std::vector<uint8_t>> ReadBytes(const ByteSource& file, uint64_t offset, uint64_t size) {
    // Both tests come before the allocation, so a size field with a wild value cannot ask for a
    // huge buffer.
    if (size > kWholeReadLimit || !Within(offset, size, file.Size())) return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(size));
    // A size of 0 gives an empty vector, which is a success and distinct from none.
    if (size && !file.Read(offset, out.data(), out.size())) return std::nullopt;
    return out;
}

// The text at offset of bytes up to its NUL; none when it runs to the end unterminated.
std::optional<std::string> TextAt(const std::vector<uint8_t>& bytes, uint64_t offset) {
    if (offset >= bytes.size()) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(bytes.data() + offset);
    const size_t n = strnlen(p, bytes.size() - offset);
    // strnlen returns its bound when it meets no NUL, so equality means the text is unterminated.
    if (n == bytes.size() - offset) return std::nullopt;
    return std::string(p, n);
}

// Read is const for its callers but moves the one stream's position, hence the mutable member. Two
// threads must not read through the same object at once.
class FileSource : public ByteSource {
public:
    FileSource(std::ifstream file, uint64_t size) : file_(std::move(file)), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, size_t count) const override {
        if (!Within(offset, count, size_)) return false;
        // A read that came up short leaves the stream's fail bit set, and every later seek and
        // read would then fail too. Clearing it first makes each Read independent of the last.
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        return file_.gcount() == static_cast<std::streamsize>(count);
    }

private:
    mutable std::ifstream file_;
    uint64_t size_;
};

// The section's bytes as loaded are its raw bytes up to its virtual size.
uint32_t LoadedRawSize(const PeSectionHeader& s) {
    // Raw data is padded to the file alignment, so it can exceed the virtual size: raw 0x200 with
    // virtual 0x1A4 gives 0x1A4. A virtual size of 0 counts as not given, and the raw size stands
    // alone.
    return s.virtualSize ? std::min(s.rawSize, s.virtualSize) : s.rawSize;
}

// Matches against the larger of the two sizes, so an rva in a section's zero-filled tail still
// finds its section even though the file holds no bytes for it. Callers that read must therefore
// check LoadedRawSize as well. If sections overlap, the first in table order wins. The pointer
// refers into layout.sections.
const PeSectionHeader* SectionAt(const PeLayout& layout, uint32_t rva) {
    for (const PeSectionHeader& s : layout.sections)
        if (rva >= s.rva && rva - s.rva < std::max(s.virtualSize, s.rawSize)) return &s;
    return nullptr;
}

// Reads what an rva of the image holds from the file: only the bytes asked for, each range
// within one section's bytes as loaded.
class ImageBytes {
public:
    ImageBytes(const ByteSource& file, const PeLayout& layout) : file_(file), layout_(layout) {}

    // The bytes of [rva, rva + length); none when they lie elsewhere.
    std::optional<std::vector<uint8_t>> At(uint32_t rva, uint32_t length) const {
        const PeSectionHeader* s = SectionAt(layout_, rva);
        // SectionAt guarantees rva >= s->rva, so the difference cannot wrap. A range that starts
        // in the raw bytes but ends in the zero-filled tail is refused, not padded.
        if (!s || !Within(rva - s->rva, length, LoadedRawSize(*s))) return std::nullopt;
        return ReadBytes(file_, uint64_t{s->rawOffset} + (rva - s->rva), length);
    }
    // The NUL-terminated text at rva, within one section's bytes; read a piece at a time.
    std::optional<std::string> Text(uint32_t rva) const {
        const PeSectionHeader* s = SectionAt(layout_, rva);
        if (!s || rva - s->rva >= LoadedRawSize(*s)) return std::nullopt;
        std::string out;
        // A text of 300 characters takes two rounds: the first 256 bytes hold no NUL and are
        // appended whole, then 44 more are appended up to the NUL. The last piece is cut to what
        // the section has left.
        for (uint32_t at = rva - s->rva; at < LoadedRawSize(*s);) {
            const uint32_t piece = std::min<uint32_t>(LoadedRawSize(*s) - at, 256);
            const std::optional<std::vector<uint8_t>> bytes = ReadBytes(file_, uint64_t{s->rawOffset} + at, piece);
            if (!bytes) return std::nullopt;
            const auto nul = std::find(bytes->begin(), bytes->end(), uint8_t{0});
            out.append(bytes->begin(), nul);
            if (nul != bytes->end()) return out;
            at += piece;
        }
        return std::nullopt;   // runs to the section's end
    }

private:
    const ByteSource& file_;
    const PeLayout& layout_;
};

// Names a reader is not helped by: section names and the linker's boundary markers.
bool Hidden(const std::string& name) { return name.empty() || name[0] == '.' || name[0] == '$'; }

// Of several symbols at one address, the one a developer wrote wins over the linker's.
int Preference(const std::string& name) { return name.rfind("__", 0) == 0 && name.rfind("__Z", 0) != 0; }

Result<PeLayout> Fail(const std::string& what) { return Error{what}; }

// The section table, long names through the COFF string table.
Result<PeLayout> ReadSections(const ByteSource& file, PeLayout l, uint64_t tableOffset, uint32_t count) {
    // The layout passed in must already hold the image size, the symbol table's place and count,
    // and the string table's size: the checks and the long names below depend on them.
    if (!ArrayWithin(tableOffset, count, kSectionHeaderSize, file.Size()))
        return Fail("the section table (" + std::to_string(count) + " sections at " + Hex(tableOffset) +
                    ") runs past the end of the file (" + Hex(file.Size()) + " bytes)");
    const std::optional<std::vector<uint8_t>> table = ReadBytes(file, tableOffset, uint64_t{count} * kSectionHeaderSize);
    if (!table) return Fail("the section table cannot be read");
    std::optional<std::vector<uint8_t>> strings;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* h = table->data() + size_t{i} * kSectionHeaderSize;
        PeSectionHeader s;
        // A name of exactly 8 characters has no NUL in the header, so the length is bounded
        // instead of relying on a terminator.
        s.name.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 8));
        s.virtualSize = U32(h + 8);
        s.rva = U32(h + 12);
        s.rawSize = U32(h + 16);
        s.rawOffset = U32(h + 20);
        s.characteristics = U32(h + 36);
        const std::string which = "section " + std::to_string(i + 1);
        // A long name is stored as a slash and a decimal offset into the string table, so "/4"
        // means the text right after the table's 4-byte size field. The table is read when the
        // first such name turns up and kept for the rest. Anything but digits up to the end of the
        // field makes the whole layout fail.
        if (!s.name.empty() && s.name[0] == '/') {
            if (!strings && l.symbolTable)
                strings = ReadBytes(file, uint64_t{l.symbolTable} + uint64_t{l.symbolCount} * kSymbolSize, l.stringTableSize);
            char* end = nullptr;
            const unsigned long at = std::strtoul(s.name.c_str() + 1, &end, 10);
            const std::optional<std::string> name = strings && *end == '\0' ? TextAt(*strings, at) : std::nullopt;
            if (!name) return Fail(which + "'s long name (" + s.name + ") lies outside the string table");
            s.name = *name;
        }
        // A section with no raw data, such as one of zero-initialised variables, may carry any
        // file offset, so its offset is not checked.
        if (s.rawSize && !Within(s.rawOffset, s.rawSize, file.Size()))
            return Fail(which + " (" + s.name + ")'s raw data (" + Hex(s.rawSize) + " bytes at " + Hex(s.rawOffset) +
                        ") lies outside the file (" + Hex(file.Size()) + " bytes)");
        if (!Within(s.rva, std::max(s.virtualSize, s.rawSize), l.imageSize))
            return Fail(which + " (" + s.name + ") at rva " + Hex(s.rva) + " lies outside the image (" +
                        Hex(l.imageSize) + " bytes)");
        // Table order must be kept: COFF symbols name their section by its 1-based position in
        // this list.
        l.sections.push_back(std::move(s));
    }
    return l;
}

// The debug link section: the debug file's name, NUL-padded to 4 bytes, then its CRC-32.
Result<PeLayout> ReadDebugLink(const ByteSource& file, PeLayout l) {
    const auto link = std::find_if(l.sections.begin(), l.sections.end(),
                                   [](const PeSectionHeader& s) { return s.name == ".gnu_debuglink"; });
    // A DLL without a debug link is normal, and its layout passes through unchanged.
    if (link == l.sections.end()) return l;
    const std::optional<std::vector<uint8_t>> bytes = ReadBytes(file, link->rawOffset, LoadedRawSize(*link));
    const std::optional<std::string> name = bytes ? TextAt(*bytes, 0) : std::nullopt;
    if (!name) return Fail("the debug link's file name is not terminated within its section");
    // Rounds the name plus its NUL up to a multiple of 4. A name of 7 characters puts the checksum
    // at (7 + 4) & ~3 = 8, one of 8 characters at 12.
    const uint64_t crcAt = (name->size() + 4) & ~uint64_t{3};
    if (!Within(crcAt, 4, bytes->size())) return Fail("the debug link's checksum lies outside its section");
    l.debugLink = DebugLink{*name, U32(bytes->data() + crcAt)};
    return l;
}

}  // namespace

bool MemorySource::Read(uint64_t offset, void* out, size_t count) const {
    if (!Within(offset, count, size_)) return false;
    // memcpy must not be given a null pointer even for zero bytes, which an empty source could
    // hold.
    if (count) std::memcpy(out, data_ + offset, count);
    return true;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& utf8Path) {
    const fs::path path = PathOfUtf8(utf8Path);
    std::error_code error;
    // Directories and other things that are not plain files are turned away here, before a size is
    // asked for.
    if (!fs::is_regular_file(path, error)) return nullptr;
    const uintmax_t size = fs::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    // One test covers both a failed file_size and a failed open. The size is taken once, and later
    // reads are bounded by it.
    if (error || !file) return nullptr;
    return std::make_unique<FileSource>(std::move(file), size);
}

// Each header is checked before the next is located from it: the DOS header gives the PE header's
// offset, the file header the optional header's size, and the two together the section table's
// place. The first failure ends the reading with its text.
Result<PeLayout> ReadPeLayout(const ByteSource& file) {
    uint8_t dos[kDosHeaderSize];
    if (!file.Read(0, dos, sizeof dos) || U16(dos) != kDosMagic) return Fail("not a PE file: no DOS header");
    const uint32_t nt = U32(dos + kDosLfanew);
    uint8_t head[4 + kFileHeaderSize];
    if (!Within(nt, sizeof head, file.Size()) || !file.Read(nt, head, sizeof head))
        return Fail("the PE header's offset (" + Hex(nt) + ") lies outside the file (" + Hex(file.Size()) + " bytes)");
    if (U32(head) != kNtSignature) return Fail("not a PE file: no PE signature at " + Hex(nt));
    const uint8_t* fh = head + 4;
    if (U16(fh) != kMachineI386) return Fail("not a 32-bit x86 PE file (machine " + Hex(U16(fh)) + ")");
    if (!(U16(fh + 18) & kFileDll)) return Fail("not a DLL");
    PeLayout l;
    l.fileSize = file.Size();
    const uint32_t sectionCount = U16(fh + 2);
    l.symbolTable = U32(fh + 8);
    l.symbolCount = U32(fh + 12);
    const uint32_t optionalSize = U16(fh + 16);
    // The signature and file header take 24 bytes, so a PE header at 0x80 puts the optional header
    // at 0x98. The sum is 64-bit because nt can be any 32-bit value.
    const uint64_t optionalAt = uint64_t{nt} + sizeof head;
    if (optionalSize < kOptionalFixedSize)
        return Fail("the optional header (" + std::to_string(optionalSize) + " bytes) is too short");
    const std::optional<std::vector<uint8_t>> optional = ReadBytes(file, optionalAt, optionalSize);
    if (!optional) return Fail("the optional header (" + std::to_string(optionalSize) + " bytes at " + Hex(optionalAt) +
                               ") lies outside the file");
    const uint8_t* oh = optional->data();
    if (U16(oh) != kOptionalMagic32) return Fail("not a 32-bit PE file (optional header magic " + Hex(U16(oh)) + ")");
    l.imageBase = U32(oh + 28);
    l.imageSize = U32(oh + 56);
    const uint32_t directories = U32(oh + 92);
    // The count is the file's own claim. An optional header of 224 bytes has room for (224 - 96) /
    // 8 = 16 directories, so 17 would be refused.
    if (!ArrayWithin(kOptionalFixedSize, directories, kDataDirectorySize, optionalSize))
        return Fail("the data directories (" + std::to_string(directories) + ") run past the optional header");
    // The export directory is the first entry of the data directories, an rva and then a size.
    if (directories > 0) {
        l.exportRva = U32(oh + kOptionalFixedSize);
        l.exportSize = U32(oh + kOptionalFixedSize + 4);
    }
    if (l.symbolTable) {
        uint8_t size[4];
        // The string table has no pointer of its own: it begins right where the last symbol record
        // ends.
        const uint64_t strings = uint64_t{l.symbolTable} + uint64_t{l.symbolCount} * kSymbolSize;
        if (!ArrayWithin(l.symbolTable, l.symbolCount, kSymbolSize, file.Size()) || !file.Read(strings, size, 4))
            return Fail("the symbol table (" + std::to_string(l.symbolCount) + " symbols at " + Hex(l.symbolTable) +
                        ") and its string table run past the end of the file (" + Hex(file.Size()) + " bytes)");
        l.stringTableSize = U32(size);
        // The stored size counts its own 4 bytes, so a smaller value is malformed.
        if (l.stringTableSize < 4 || !Within(strings, l.stringTableSize, file.Size()))
            return Fail("the string table (" + Hex(l.stringTableSize) + " bytes at " + Hex(strings) +
                        ") runs past the end of the file (" + Hex(file.Size()) + " bytes)");
    }
    // The section table starts after the optional header's declared size, not after a fixed one:
    // 0x98 + 0xE0 = 0x178 in a common DLL. This has to follow the symbol table block, which sets
    // the string table's size for the long names, and the debug link is looked up by section name,
    // so it comes last.
    Result<PeLayout> withSections = ReadSections(file, std::move(l), optionalAt + optionalSize, sectionCount);
    if (!withSections) return withSections;
    return ReadDebugLink(file, std::move(*withSections));
}

Result<PeLayout> ReadPeLayout(const std::string& utf8Path) {
    const std::unique_ptr<ByteSource> file = OpenFileSource(utf8Path);
    if (!file) return Fail("cannot be opened");
    return ReadPeLayout(*file);
}

std::vector<PeSection> ReadPeSections(const ByteSource& file, const PeLayout& layout) {
    std::vector<PeSection> out;
    constexpr uint32_t kReadOnlyData = kScnInitializedData | kScnRead;
    for (const PeSectionHeader& h : layout.sections) {
        PeSection s{h.name, h.rva, h.virtualSize, {}};
        // Both wanted flags must be set and none of the other three. 0x40000040 passes, 0xC0000040
        // fails as writable and 0x42000040 as discardable.
        const bool readOnly =
            (h.characteristics & (kReadOnlyData | kScnWrite | kScnExecute | kScnDiscardable)) == kReadOnlyData;
        // A section whose bytes cannot be read, or exceed the read limit, is still listed, with no
        // data.
        if (readOnly)
            if (std::optional<std::vector<uint8_t>> bytes = ReadBytes(file, h.rawOffset, LoadedRawSize(h)))
                s.readOnlyData = std::move(*bytes);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<PeSection> ReadPeSections(const std::string& utf8Path) {
    const std::unique_ptr<ByteSource> file = OpenFileSource(utf8Path);
    if (!file) return {};
    const Result<PeLayout> layout = ReadPeLayout(*file);
    // An unreadable DLL and one without sections both come back as an empty list.
    return layout ? ReadPeSections(*file, *layout) : std::vector<PeSection>();
}

bool InSection(const PeLayout& layout, uint32_t rva, uint32_t length) {
    const PeSectionHeader* s = SectionAt(layout, rva);
    // Measures the range against the section's full extent, zero-filled tail included, so a true
    // result does not mean that ImageBytes could read those bytes from the file.
    return s && Within(rva - s->rva, length, std::max(s->virtualSize, s->rawSize));
}

Result<PeExports> ReadPeExports(const ByteSource& file, const PeLayout& layout) {
    PeExports out;
    // Having no export directory is a success with nothing in it, not an error.
    if (layout.exportRva == 0) return out;
    ImageBytes image(file, layout);
    auto fail = [](const std::string& what) { return Result<PeExports>(Error{what}); };
    const std::optional<std::vector<uint8_t>> dirBytes = image.At(layout.exportRva, kExportDirectorySize);
    if (!dirBytes) return fail("the export directory (rva " + Hex(layout.exportRva) + ") lies outside the image's sections");
    const uint8_t* dir = dirBytes->data();
    const uint32_t nameRva = U32(dir + 12), functionCount = U32(dir + 20), nameCount = U32(dir + 24);
    const uint32_t functionsRva = U32(dir + 28), namesRva = U32(dir + 32), ordinalsRva = U32(dir + 36);
    if (nameRva) {
        const std::optional<std::string> name = image.Text(nameRva);
        if (!name)
            return fail("the export directory's DLL name (rva " + Hex(nameRva) +
                        ") is not a NUL-terminated text inside one of the image's sections");
        out.dllName = *name;
    }
    // Only exports with a name are collected. A DLL that exports by ordinal alone returns here
    // with at most its DLL name.
    if (nameCount == 0) return out;
    const std::string counted = ", " + std::to_string(nameCount) + " names)";
    // Each array whole in one section: a count too large for the image fails here.
    if (nameCount > layout.imageSize / 4)
        return fail("the export names array (rva " + Hex(namesRva) + counted + " is larger than the image");
    // The size test above also keeps nameCount * 4 from wrapping in 32 bits, which would read a
    // short array and then index past it.
    const std::optional<std::vector<uint8_t>> names = image.At(namesRva, nameCount * 4);
    if (!names) return fail("the export names array (rva " + Hex(namesRva) + counted + " lies outside the image's sections");
    const std::optional<std::vector<uint8_t>> ordinals = image.At(ordinalsRva, nameCount * 2);
    if (!ordinals)
        return fail("the export ordinals array (rva " + Hex(ordinalsRva) + counted + " lies outside the image's sections");
    if (functionCount > layout.imageSize / 4)
        return fail("the export address table (rva " + Hex(functionsRva) + ", " + std::to_string(functionCount) +
                    " functions) is larger than the image");
    const std::optional<std::vector<uint8_t>> functions = image.At(functionsRva, functionCount * 4);
    if (!functions)
        return fail("the export address table (rva " + Hex(functionsRva) + ", " + std::to_string(functionCount) +
                    " functions) lies outside the image's sections");
    // Names and ordinals run in parallel, and the ordinal is an index into the address table: if
    // entry 2 holds ordinal 5, name 2 belongs to functions[5]. One bad entry fails the whole
    // export list.
    for (uint32_t i = 0; i < nameCount; ++i) {
        const uint32_t nameAt = U32(names->data() + size_t{i} * 4), ordinal = U16(ordinals->data() + size_t{i} * 2);
        const std::optional<std::string> name = image.Text(nameAt);
        if (!name)
            return fail("export name " + std::to_string(i) + " (rva " + Hex(nameAt) +
                        ") is not a NUL-terminated text inside one of the image's sections");
        if (ordinal >= functionCount)
            return fail("the ordinal of export " + *name + " (" + std::to_string(ordinal) + ") is past the " +
                        std::to_string(functionCount) + " functions of the export address table");
        const uint32_t rva = U32(functions->data() + size_t{ordinal} * 4);
        if (rva >= layout.imageSize)
            return fail("the address of export " + *name + " (rva " + Hex(rva) + ") lies outside the image (" +
                        Hex(layout.imageSize) + " bytes)");
        // An address inside the export directory itself is a forwarder's text, not code. The
        // unsigned subtraction tests both ends at once: with the directory at 0x5000 and size
        // 0x200, 0x5010 gives 0x10 and is forwarded, while 0x4000 wraps to 0xFFFFF000 and is not.
        const bool forwarded = rva - layout.exportRva < layout.exportSize;
        out.named.push_back({*name, rva, forwarded});
    }
    return out;
}

std::vector<PeSymbol> ReadCoffSymbols(const ByteSource& file, const PeLayout& l) {
    std::vector<PeSymbol> out;
    if (!l.symbolTable || !l.symbolCount) return out;
    const std::optional<std::vector<uint8_t>> table = ReadBytes(file, l.symbolTable, uint64_t{l.symbolCount} * kSymbolSize);
    const std::optional<std::vector<uint8_t>> strings =
        ReadBytes(file, uint64_t{l.symbolTable} + uint64_t{l.symbolCount} * kSymbolSize, l.stringTableSize);
    // Failure is silent here. ReadPeSymbols checks the sizes against the read limit beforehand so
    // that it can give a reason.
    if (!table || !strings) return out;
    for (uint32_t i = 0; i < l.symbolCount; ++i) {
        const uint8_t* s = table->data() + size_t{i} * kSymbolSize;
        std::string name;
        // A nonzero first word means the name sits in the record, up to 8 bytes without a NUL. A
        // zero word means the next 4 bytes are an offset into the string table. A bad offset
        // becomes an empty name, which Hidden then drops.
        if (U32(s) != 0) name.assign(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), 8));
        else name = TextAt(*strings, U32(s + 4)).value_or("");
        // Section numbers are signed and start at 1; zero and negative ones mark undefined,
        // absolute or debugging symbols, which have no address in a section.
        const int16_t section = static_cast<int16_t>(U16(s + 12));
        const uint8_t storage = s[16];
        if (section > 0 && static_cast<size_t>(section) <= l.sections.size() && !Hidden(name) &&
            (storage == kSymExternal || storage == kSymStatic))
            out.push_back({name, l.sections[static_cast<size_t>(section - 1)].rva + U32(s + 8)});
        // Auxiliary records are as large as a symbol but laid out differently, so they must be
        // stepped over. After symbol 4 with one such record, the loop goes on at 6.
        i += s[17];   // auxiliary records
    }
    // Sorted by address, with the preferred name first among equals, so that a reader can take the
    // first symbol at an address. The name as last key makes the order the same on every run;
    // duplicates stay in the list.
    std::sort(out.begin(), out.end(), [](const PeSymbol& a, const PeSymbol& b) {
        if (a.rva != b.rva) return a.rva < b.rva;
        if (Preference(a.name) != Preference(b.name)) return Preference(a.name) < Preference(b.name);
        return a.name < b.name;
    });
    return out;
}

PeSymbols ReadPeSymbols(const std::string& utf8Path, const std::vector<std::string>& debugDirs) {
    PeSymbols out;
    const std::unique_ptr<ByteSource> file = OpenFileSource(utf8Path);
    if (!file) return out;
    const Result<PeLayout> layout = ReadPeLayout(*file);
    if (!layout) return out;
    const uint64_t tables = uint64_t{layout->symbolCount} * kSymbolSize;
    // Checked before reading because ReadCoffSymbols would only return an empty list, and the
    // caller could not tell that from a DLL without symbols.
    if (tables > kWholeReadLimit || layout->stringTableSize > kWholeReadLimit) {
        out.notRead = "the symbol table is " + SizeText(std::max<uint64_t>(tables, layout->stringTableSize)) +
                      ", over the " + SizeText(kWholeReadLimit) + " the host reads whole";
        return out;
    }
    out.symbols = ReadCoffSymbols(*file, *layout);
    // The DLL's own symbols win. The debug file is sought only when there are none.
    if (!out.symbols.empty() || !layout->debugLink) return out;
    const std::string& name = layout->debugLink->name;
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return out;   // only a file beside
    const size_t slash = utf8Path.find_last_of("\\/");
    // The DLL's own folder is searched first, then debugDirs in the order given. A path without a
    // slash means the current folder.
    std::vector<std::string> dirs{slash == std::string::npos ? std::string(".") : utf8Path.substr(0, slash)};
    dirs.insert(dirs.end(), debugDirs.begin(), debugDirs.end());
    for (const std::string& dir : dirs) {
        const std::string path = InFolder(dir, name);
        const std::unique_ptr<ByteSource> debug = OpenFileSource(path);
        if (!debug) continue;
        // A refused candidate does not end the search. notRead keeps the reason of the latest one,
        // and a later match clears it.
        if (debug->Size() > kWholeReadLimit) {
            out.notRead = "the debug file " + path + " is " + SizeText(debug->Size()) + ", over the " +
                          SizeText(kWholeReadLimit) + " the host reads whole to check it";
            continue;
        }
        const std::optional<std::vector<uint8_t>> bytes = ReadBytes(*debug, 0, debug->Size());
        // The checksum ties the debug file to this very build: symbols of another build would give
        // wrong addresses. A mismatch moves on to the next folder without leaving a reason.
        if (!bytes || Crc32(bytes->data(), bytes->size()) != layout->debugLink->crc) continue;
        // The layout and symbols are parsed from the same bytes the checksum covered, so the file
        // is not read again. bytes must outlive inMemory.
        const MemorySource inMemory(bytes->data(), bytes->size());
        const Result<PeLayout> debugLayout = ReadPeLayout(inMemory);
        if (!debugLayout) {
            out.notRead = "the debug file " + path + ": " + debugLayout.error();
            continue;
        }
        out.symbols = ReadCoffSymbols(inMemory, *debugLayout);
        out.notRead.clear();
        return out;
    }
    return out;
}

uint32_t SymbolRva(const std::string& utf8Path, const std::string& name, const std::vector<std::string>& debugDirs) {
    // Compares names as stored, with underscores and mangling, not as ReadableSymbol shows them.
    // If several symbols share the name, the lowest address is returned, since the list is sorted.
    // 0 stands for not found. Each call reads the file anew, so many lookups are better done on
    // one ReadPeSymbols result.
    for (const PeSymbol& s : ReadPeSymbols(utf8Path, debugDirs).symbols)
        if (s.name == name) return s.rva;
    return 0;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    // Built once, on the first call; the initialisation of a function's static is thread-safe.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit, without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
    // With the all-ones start and this final inversion it is the common CRC-32, as a debug link's
    // checksum requires: the text "123456789" gives 0xCBF43926, and empty input gives 0.
    return ~crc;
}

std::string ReadableSymbol(const std::string& stored) {
    std::string name = stored;
    // 32-bit Windows names carry a leading underscore.
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    // The leading underscore must be gone before this test: "__Z3foov" becomes "_Z3foov" and then
    // "foo()". A name that does not demangle stays as it is, less that underscore.
    if (name.rfind("_Z", 0) == 0) {
        int status = 0;
        if (char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
            if (status == 0) name = demangled;
            // The demangler allocates its result with malloc, so it is released with free once
            // copied.
            std::free(demangled);
        }
    }
    const std::string anonymous = "(anonymous namespace)::";
    // Each pass removes one occurrence and shortens the name, so the loop ends.
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
    return name;
}

std::string SizeText(uint64_t bytes) {
    char s[32];
    // 1048575 is still shown in bytes, 2097152 as "2 MiB" and 1572864 as "1.5 MiB".
    if (bytes < (1u << 20)) std::snprintf(s, sizeof s, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes % (1u << 20) == 0) std::snprintf(s, sizeof s, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
    else std::snprintf(s, sizeof s, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    return s;
}

}  // namespace hostsim
