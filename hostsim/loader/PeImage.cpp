#include "hostsim/loader/PeImage.h"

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

std::vector<char> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A copy of a T at offset of the file, or false when the file is too short.
template <class T>
bool At(const std::vector<char>& file, size_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

IMAGE_NT_HEADERS32* NtHeaders(HMODULE module) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    return reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

constexpr size_t kCoffSymbolSize = 18;

// Names a reader is not helped by: section names and the linker's boundary markers.
bool Hidden(const std::string& name) { return name.empty() || name[0] == '.' || name[0] == '$'; }

// Of several symbols at one address, the one a developer wrote wins over the linker's.
int Preference(const std::string& name) { return name.rfind("__", 0) == 0 && name.rfind("__Z", 0) != 0; }

// The headers of a PE file, and where its section table and COFF string table are.
struct Layout {
    IMAGE_NT_HEADERS32 nt{};
    size_t sections = 0, strings = 0;
};

bool ReadLayout(const std::vector<char>& file, Layout& out) {
    IMAGE_DOS_HEADER dos{};
    if (!At(file, 0, dos) || dos.e_lfanew < 0 || !At(file, static_cast<size_t>(dos.e_lfanew), out.nt)) return false;
    out.sections = static_cast<size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                   out.nt.FileHeader.SizeOfOptionalHeader;
    out.strings = out.nt.FileHeader.PointerToSymbolTable + size_t{out.nt.FileHeader.NumberOfSymbols} * kCoffSymbolSize;
    return true;
}

// A NUL-terminated text of the file, "" when it runs off the end.
std::string TextOf(const std::vector<char>& file, size_t offset) {
    if (offset >= file.size()) return "";
    const char* p = file.data() + offset;
    return std::string(p, strnlen(p, file.size() - offset));
}

// A section header's name (long names live in the string table).
std::string SectionName(const std::vector<char>& file, const Layout& l, const IMAGE_SECTION_HEADER& h) {
    std::string n(reinterpret_cast<const char*>(h.Name), strnlen(reinterpret_cast<const char*>(h.Name), 8));
    if (!n.empty() && n[0] == '/') n = TextOf(file, l.strings + std::strtoul(n.c_str() + 1, nullptr, 10));
    return n;
}

// The file offset of a section's data, by name.
bool FindSection(const std::vector<char>& file, const Layout& l, const std::string& name, IMAGE_SECTION_HEADER& out) {
    for (size_t i = 0; i < l.nt.FileHeader.NumberOfSections; ++i) {
        if (!At(file, l.sections + i * sizeof out, out)) return false;
        if (SectionName(file, l, out) == name) return true;
    }
    return false;
}

// The checksum a GNU debuglink holds: CRC-32 of the whole debug file.
uint32_t Crc32(const std::vector<char>& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<PeSymbol> CoffSymbols(const std::vector<char>& file) {
    std::vector<PeSymbol> out;
    Layout l;
    if (!ReadLayout(file, l)) return out;
    const IMAGE_NT_HEADERS32& nt = l.nt;
    const size_t sections = l.sections;
    const size_t table = nt.FileHeader.PointerToSymbolTable, count = nt.FileHeader.NumberOfSymbols;
    if (table == 0 || table > file.size() || count > (file.size() - table) / kCoffSymbolSize) return out;
    const size_t strings = l.strings;
    for (size_t i = 0; i < count; ++i) {
        IMAGE_SYMBOL s;
        if (!At(file, table + i * kCoffSymbolSize, s)) break;
        const size_t aux = s.NumberOfAuxSymbols;
        std::string name;
        if (s.N.Name.Short != 0) {
            name.assign(reinterpret_cast<const char*>(s.N.ShortName), strnlen(reinterpret_cast<const char*>(s.N.ShortName), 8));
        } else if (strings + s.N.Name.Long < file.size()) {
            const char* p = file.data() + strings + s.N.Name.Long;
            name.assign(p, strnlen(p, file.size() - (strings + s.N.Name.Long)));
        }
        IMAGE_SECTION_HEADER h;
        if (s.SectionNumber > 0 && !Hidden(name) &&
            (s.StorageClass == IMAGE_SYM_CLASS_EXTERNAL || s.StorageClass == IMAGE_SYM_CLASS_STATIC) &&
            At(file, sections + static_cast<size_t>(s.SectionNumber - 1) * sizeof h, h))
            out.push_back({name, h.VirtualAddress + s.Value});
        i += aux;
    }
    std::sort(out.begin(), out.end(), [](const PeSymbol& a, const PeSymbol& b) {
        if (a.rva != b.rva) return a.rva < b.rva;
        if (Preference(a.name) != Preference(b.name)) return Preference(a.name) < Preference(b.name);
        return a.name < b.name;
    });
    return out;
}

}  // namespace

bool ReadPeHeader(const std::string& path, PeHeader& out, std::string& error) {
    const std::vector<char> file = ReadFile(path);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS32 nt{};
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

std::vector<PeSymbol> ReadPeSymbols(const std::string& path, const std::vector<std::string>& debugDirs) {
    const std::vector<char> file = ReadFile(path);
    std::vector<PeSymbol> own = CoffSymbols(file);
    Layout l;
    IMAGE_SECTION_HEADER link;
    if (!own.empty() || !ReadLayout(file, l) || !FindSection(file, l, ".gnu_debuglink", link)) return own;
    // The debug file's name, NUL-padded to 4 bytes, then its CRC-32.
    const std::string name = TextOf(file, link.PointerToRawData);
    uint32_t crc = 0;
    if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
        !At(file, link.PointerToRawData + ((name.size() + 4) & ~size_t{3}), crc))
        return own;
    const size_t slash = path.find_last_of("\\/");
    std::vector<std::string> dirs{slash == std::string::npos ? std::string(".") : path.substr(0, slash)};
    dirs.insert(dirs.end(), debugDirs.begin(), debugDirs.end());
    for (const std::string& dir : dirs) {
        const std::vector<char> debug = ReadFile(dir + "\\" + name);
        if (!debug.empty() && Crc32(debug) == crc) return CoffSymbols(debug);
    }
    return own;
}

std::vector<PeSection> ReadPeSections(const std::string& path) {
    const std::vector<char> file = ReadFile(path);
    std::vector<PeSection> out;
    Layout l;
    if (!ReadLayout(file, l)) return out;
    constexpr DWORD kReadOnlyData = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
    for (size_t i = 0; i < l.nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER h;
        if (!At(file, l.sections + i * sizeof h, h)) break;
        PeSection s{SectionName(file, l, h), h.VirtualAddress, h.Misc.VirtualSize, {}};
        const bool readOnly = (h.Characteristics & (kReadOnlyData | IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE |
                                                    IMAGE_SCN_MEM_DISCARDABLE)) == kReadOnlyData;
        const size_t raw = std::min<size_t>(h.SizeOfRawData, h.Misc.VirtualSize);
        if (readOnly && h.PointerToRawData <= file.size() && raw <= file.size() - h.PointerToRawData)
            s.readOnlyData.assign(file.begin() + h.PointerToRawData, file.begin() + h.PointerToRawData + raw);
        out.push_back(std::move(s));
    }
    return out;
}

uint32_t SymbolRva(const std::string& path, const std::string& name, const std::vector<std::string>& debugDirs) {
    for (const PeSymbol& s : ReadPeSymbols(path, debugDirs))
        if (s.name == name) return s.rva;
    return 0;
}

std::string ReadableSymbol(const std::string& stored) {
    std::string name = stored;
    // 32-bit Windows names carry a leading underscore.
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    if (name.rfind("_Z", 0) == 0) {
        int status = 0;
        if (char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
            if (status == 0) name = demangled;
            std::free(demangled);
        }
    }
    const std::string anonymous = "(anonymous namespace)::";
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
    return name;
}

uint32_t ImageSize(HMODULE module) { return NtHeaders(module)->OptionalHeader.SizeOfImage; }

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

std::string ExportedName(HMODULE module) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0) return {};
    auto* ex = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    return ex->Name ? reinterpret_cast<char*>(base + ex->Name) : "";
}

std::vector<std::string> ImportedDlls(HMODULE module) {
    std::vector<std::string> out;
    auto* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return out;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        std::string name = reinterpret_cast<char*>(base + d->Name);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        out.push_back(name);
    }
    return out;
}

int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement, void** original) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return 0;
    int changed = 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (dll && _stricmp(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                           : d->FirstThunk));
        auto* iat = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++iat) {
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            if (iat->u1.Function == AddressOf(replacement)) continue;
            if (original && !*original) *original = reinterpret_cast<void*>(static_cast<uintptr_t>(iat->u1.Function));
            DWORD old = 0;
            VirtualProtect(&iat->u1.Function, 4, PAGE_READWRITE, &old);
            iat->u1.Function = AddressOf(replacement);
            VirtualProtect(&iat->u1.Function, 4, old, &old);
            ++changed;
        }
    }
    return changed;
}

}  // namespace hostsim
