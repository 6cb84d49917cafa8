/*
 * Reads 32-bit x86 PE images in two ways. ReadPeHeader and ReadPeSymbols work on the bytes of a
 * file on disk, fetch every structure through the bounds-checked At, and turn a short or missing
 * file into an error or an empty list. ExportNames, ImportedDlls and RedirectImport take the
 * HMODULE of a module that is already mapped and follow its RVAs from the base address, without
 * bounds checks. SymbolRva and ReadableSymbol sit on top of the symbol names, the first looking
 * one up and the second making one fit to print.
 */
#include "hostsim/PeImage.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "framework/HostAccess.h"

namespace hostsim {
namespace {

// A file that cannot be opened gives an empty vector, which At then rejects at any offset, so
// callers need no separate open check.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A copy of a T at offset of the file, or false when the file is too short.
template <class T>
bool At(const std::vector<char>& file, size_t offset, T& out) {
    // Comparing the remaining size avoids adding to offset, which could wrap in a 32-bit size_t.
    // With a 100-byte file, an offset of 90 and an 18-byte T, 10 bytes remain and the read is
    // refused.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    // Copying also frees the caller from alignment, since file offsets need not suit T.
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// An HMODULE is the address the image is mapped at, so e_lfanew can be added to it directly. No
// signature is compared; the module must be one the system has loaded.
IMAGE_NT_HEADERS32* NtHeaders(HMODULE module) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    return reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// Symbol records are packed 18 bytes apart, so record 3 starts 54 bytes into the table.
constexpr size_t kCoffSymbolSize = 18;

// Names a reader is not helped by: section names and the linker's boundary markers.
bool Hidden(const std::string& name) { return name.empty() || name[0] == '.' || name[0] == '$'; }

// Of several symbols at one address, the one a developer wrote wins over the linker's.
int Preference(const std::string& name) { return name.rfind("__", 0) == 0 && name.rfind("__Z", 0) != 0; }

}  // namespace

// On failure error is set and out is left untouched; on success error is left as it was.
bool ReadPeHeader(const std::string& path, PeHeader& out, std::string& error) {
    const std::vector<char> file = ReadFile(path);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS32 nt{};
    // The order matters: e_lfanew is tested for a negative value before the cast to size_t, and nt
    // is looked at after At has filled it.
    if (!At(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !At(file, static_cast<size_t>(dos.e_lfanew), nt) || nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386) {
        error = path + ": not a 32-bit x86 PE file";
        return false;
    }
    if (!(nt.FileHeader.Characteristics & IMAGE_FILE_DLL)) {
        error = path + ": not a DLL";
        return false;
    }
    out.imageBase = nt.OptionalHeader.ImageBase;
    out.imageSize = nt.OptionalHeader.SizeOfImage;
    return true;
}

// Returns the defined, named symbols sorted by address, or an empty list when the file is too
// short or has no symbol table.
std::vector<PeSymbol> ReadPeSymbols(const std::string& path) {
    std::vector<PeSymbol> out;
    const std::vector<char> file = ReadFile(path);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS32 nt{};
    if (!At(file, 0, dos) || dos.e_lfanew < 0 || !At(file, static_cast<size_t>(dos.e_lfanew), nt)) return out;
    // Section headers follow the optional header, whose real length is in the file header. With
    // e_lfanew 0x80 and an optional header of 0xE0 bytes they start at 0x80 + 0x18 + 0xE0 = 0x178.
    const size_t sections =
        static_cast<size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    const size_t table = nt.FileHeader.PointerToSymbolTable, count = nt.FileHeader.NumberOfSymbols;
    // Dividing the remaining bytes, instead of multiplying count by 18, keeps a huge count from
    // overflowing and passing the test.
    if (table == 0 || table > file.size() || count > (file.size() - table) / kCoffSymbolSize) return out;
    // The string table begins right after the last symbol record, and long-name offsets count from
    // its first byte.
    const size_t strings = table + count * kCoffSymbolSize;
    for (size_t i = 0; i < count; ++i) {
        IMAGE_SYMBOL s;
        if (!At(file, table + i * kCoffSymbolSize, s)) break;
        const size_t aux = s.NumberOfAuxSymbols;
        std::string name;
        // A non-zero Short means the name is stored in the record itself, in up to 8 bytes with no
        // NUL when all are used. Otherwise Long is an offset into the string table; one beyond the
        // file leaves name empty, and Hidden drops it.
        if (s.N.Name.Short != 0) {
            name.assign(reinterpret_cast<const char*>(s.N.ShortName), strnlen(reinterpret_cast<const char*>(s.N.ShortName), 8));
        } else if (strings + s.N.Name.Long < file.size()) {
            const char* p = file.data() + strings + s.N.Name.Long;
            name.assign(p, strnlen(p, file.size() - (strings + s.N.Name.Long)));
        }
        IMAGE_SECTION_HEADER h;
        // Section numbers count from 1; zero and negative ones mark undefined, absolute or debug
        // symbols, which have no section header. Value is relative to the section, so 0x24 in a
        // section at 0x1000 gives RVA 0x1024.
        if (s.SectionNumber > 0 && !Hidden(name) &&
            (s.StorageClass == IMAGE_SYM_CLASS_EXTERNAL || s.StorageClass == IMAGE_SYM_CLASS_STATIC) &&
            At(file, sections + static_cast<size_t>(s.SectionNumber - 1) * sizeof h, h))
            out.push_back({name, h.VirtualAddress + s.Value});
        // Auxiliary records take up table slots but are not symbols. A symbol at index 4 with two
        // of them makes 7 the next index.
        i += aux;
    }
    // The final comparison by name makes the order the same on every run; the first entry at an
    // address is the preferred name.
    std::sort(out.begin(), out.end(), [](const PeSymbol& a, const PeSymbol& b) {
        if (a.rva != b.rva) return a.rva < b.rva;
        if (Preference(a.name) != Preference(b.name)) return Preference(a.name) < Preference(b.name);
        return a.name < b.name;
    });
    return out;
}

// Compares the name as stored in the file, leading underscore included. Zero means not found, and
// the file is read again on each call.
uint32_t SymbolRva(const std::string& path, const std::string& name) {
    for (const PeSymbol& s : ReadPeSymbols(path))
        if (s.name == name) return s.rva;
    return 0;
}

std::string ReadableSymbol(const std::string& stored) {
    std::string name = stored;
    // 32-bit Windows names carry a leading underscore.
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    // Removing the underscore first turns "__Z3foov" into "_Z3foov", which demangles to "foo()". A
    // name that cannot be demangled stays as it is.
    if (name.rfind("_Z", 0) == 0) {
        int status = 0;
        if (char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
            if (status == 0) name = demangled;
            // __cxa_demangle allocates its result with malloc, so it must be released with free.
            std::free(demangled);
        }
    }
    const std::string anonymous = "(anonymous namespace)::";
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
    return name;
}

// Exports that have an ordinal but no name do not appear, because the loop follows the name table.
std::vector<std::string> ExportNames(HMODULE module) {
    std::vector<std::string> out;
    auto* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0) return out;
    auto* ex = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* names = reinterpret_cast<uint32_t*>(base + ex->AddressOfNames);
    for (uint32_t i = 0; i < ex->NumberOfNames; ++i) out.emplace_back(reinterpret_cast<char*>(base + names[i]));
    return out;
}

std::vector<std::string> ImportedDlls(HMODULE module) {
    std::vector<std::string> out;
    auto* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return out;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        std::string name = reinterpret_cast<char*>(base + d->Name);
        // Lower case lets callers compare DLL names directly. The unsigned char parameter matters
        // because tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        out.push_back(name);
    }
    return out;
}

// Points matching import slots of one module at replacement and returns how many changed. A null
// dll matches every imported DLL. The caller must set *original to null beforehand, or the old
// address is not stored.
int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement, void** original) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return 0;
    int changed = 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (dll && _stricmp(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
        // The loader overwrites FirstThunk with resolved addresses, so names come from
        // OriginalFirstThunk where there is one. Both arrays advance together, as entry n of one
        // names the function in entry n of the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                           : d->FirstThunk));
        auto* iat = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++iat) {
            // An import by ordinal holds a number here, not the RVA of a name, so it must be
            // passed over before byName is formed.
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            // A slot already redirected is skipped. Otherwise a repeated call could store the
            // replacement as its own original, and calling through it would never reach the real
            // function.
            if (iat->u1.Function == AddressOf(replacement)) continue;
            if (original && !*original) *original = reinterpret_cast<void*>(static_cast<uintptr_t>(iat->u1.Function));
            DWORD old = 0;
            // The import table may be mapped read-only, so the page is opened for the store and
            // its former protection put back.
            VirtualProtect(&iat->u1.Function, 4, PAGE_READWRITE, &old);
            iat->u1.Function = AddressOf(replacement);
            VirtualProtect(&iat->u1.Function, 4, old, &old);
            ++changed;
        }
    }
    return changed;
}

}  // namespace hostsim
