/*
 * Loads the original data DLL and keeps a copy of its writable sections, so its data can be put
 * back without reloading it. PrepareHost sets up the image and then the module; ResetDataModule
 * depends on the copy made by that load.
 */
#include "hostsim/host/HostDataModule.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "hostsim/host/HostImage.h"

namespace hostsim {
namespace {

struct Section {
    uint8_t* at;
    std::vector<uint8_t> bytes;
};

// The module's writable sections as loaded: the one copy of them.
struct PristineData {
    HMODULE module = nullptr;
    std::vector<Section> sections;
};
PristineData& Pristine() {
    static PristineData pristine;
    return pristine;
}

}  // namespace

Result<HMODULE> LoadDataModule() {
    HMODULE m = LoadLibraryW(L"Data_DLL_orig.dll");
    if (!m) return Error{"cannot load Data_DLL_orig.dll from the program's folder"};
    auto* base = reinterpret_cast<uint8_t*>(m);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    // Replaces any earlier record. The sections are copied from memory as they stand, so this must
    // run before anything changes the module's data.
    Pristine() = {m, {}};
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if (section->Characteristics & IMAGE_SCN_MEM_WRITE) {
            uint8_t* at = base + section->VirtualAddress;
            // VirtualSize is the size in memory, so zero-filled data that the file doesn't store
            // is covered too.
            Pristine().sections.push_back({at, std::vector<uint8_t>(at, at + section->Misc.VirtualSize)});
        }
    return m;
}

Status PrepareHost() {
    if (Status image = PrepareImage(); !image) return image;
    if (Result<HMODULE> data = LoadDataModule(); !data) return Error{data.error()};
    return Done{};
}

// The saved addresses are valid only for the module at its recorded base; if it is gone or
// elsewhere, nothing is copied.
void ResetDataModule() {
    // A test may have unloaded it, or loaded it again elsewhere.
    if (!Pristine().module || GetModuleHandleW(L"Data_DLL_orig") != Pristine().module) return;
    for (const Section& s : Pristine().sections) std::memcpy(s.at, s.bytes.data(), s.bytes.size());
}

// Looks the module up without loading it; null if it isn't loaded or lacks the export.
void* HeroLandTable() {
    HMODULE data = GetModuleHandleW(L"Data_DLL_orig");
    return data ? reinterpret_cast<void*>(GetProcAddress(data, "objLandTableHero")) : nullptr;
}

}  // namespace hostsim
