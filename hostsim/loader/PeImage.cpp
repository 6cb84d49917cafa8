/*
 * Works on modules already mapped into the process, reading their PE headers and rewriting slots
 * of their import tables. NtHeaders finds the headers from the module handle, and the other
 * functions start from there; the addresses stored in the headers and import descriptors are
 * offsets to be added to the module's base. RedirectImport keeps no list of what it changed: it
 * tells a finished slot by comparing it with the replacement.
 */
#include "hostsim/loader/PeImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/HostAccess.h"

namespace hostsim {
namespace {

IMAGE_NT_HEADERS32* NtHeaders(HMODULE module) {
    // A module handle is the address the image is mapped at, which is where its DOS header starts.
    auto* base = reinterpret_cast<uint8_t*>(module);
    return reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

}  // namespace

uint32_t ImageSize(HMODULE module) { return NtHeaders(module)->OptionalHeader.SizeOfImage; }

std::vector<std::string> ImportedDlls(HMODULE module) {
    std::vector<std::string> out;
    auto* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return out;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        std::string name = reinterpret_cast<char*>(base + d->Name);
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char above 127 would give.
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
        // Once the loader has bound the imports, FirstThunk holds addresses, so the names are read
        // from the parallel table, entry for entry.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                           : d->FirstThunk));
        auto* iat = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++iat) {
            // An import by ordinal has no name to compare.
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            if (iat->u1.Function == AddressOf(replacement)) continue;
            // Written only while *original is null, so the caller must set it to null first.
            if (original && !*original) *original = reinterpret_cast<void*>(static_cast<uintptr_t>(iat->u1.Function));
            DWORD old = 0;
            VirtualProtect(&iat->u1.Function, 4, PAGE_READWRITE, &old);
            iat->u1.Function = AddressOf(replacement);
            // The last argument may not be null, or VirtualProtect fails and the slot stays
            // writable.
            VirtualProtect(&iat->u1.Function, 4, old, &old);
            ++changed;
        }
    }
    return changed;
}

}  // namespace hostsim
