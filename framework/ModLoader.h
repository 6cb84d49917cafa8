// What a mod exports to the mod loader and what it may call back.
#pragma once
#include <cstddef>
#include <cstdint>

// Exported as data under the name SA2ModInfo; the loader reads the version.
struct ModDescriptor {
    int32_t version;      // +0x00
    uint32_t unused[9];   // +0x04 .. +0x27, always zero
};
static_assert(sizeof(ModDescriptor) == 40);
static_assert(offsetof(ModDescriptor, version) == 0);

// The loader's table of services, handed to Init. Only the slots a mod calls are named;
// arguments go on the stack and the caller removes them.
using SetStartFn = void(__cdecl*)(uint8_t character, const void* record);
using SubstituteFileFn = void(__cdecl*)(const char* gamePath, const char* replacementPath);

struct LoaderServices {
    void* slot0;                       // +0x00
    SetStartFn SetCharacterStart;      // +0x04
    void* slot8;                       // +0x08
    SetStartFn SetCharacterAltStart;   // +0x0C
    void* slots16to48[9];              // +0x10 .. +0x33
    SubstituteFileFn SubstituteFile;   // +0x34
};
static_assert(offsetof(LoaderServices, SetCharacterStart) == 4);
static_assert(offsetof(LoaderServices, SetCharacterAltStart) == 12);
static_assert(offsetof(LoaderServices, SubstituteFile) == 52);
static_assert(sizeof(LoaderServices) == 56);

// The loader calls Init once per load. A loader that calls it again without unloading the
// library gets nothing from the second call: each mod's Init returns at once, having set its
// flag on entry, so that an Init that stopped half-way is never run again over its own changes.
using InitFn = void(__cdecl*)(const char* modFolderPath, const LoaderServices* services);
using OnFrameFn = void(__cdecl*)();

// Entry points are plain cdecl C names; the .def file of each mod lists its exports.
#define MOD_EXPORT extern "C"
