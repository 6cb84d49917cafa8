// The simulated mod loader: loads a mod folder's DLL away from its preferred base, reads its
// descriptor, calls Init with a recording services table, then OnFrame once per frame.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/ModLoader.h"

namespace hostsim {

// A call a mod made to one of the loader's service slots.
struct ServiceCall {
    std::string module;        // mod folder name
    uint32_t slotOffset;       // byte offset in LoaderServices
    std::string slot;          // slot name
    uint32_t args[2];
    std::string texts[2];      // SubstituteFile paths
    std::vector<uint8_t> record;  // start record bytes, as they were during the call
    uint64_t sequence;
};

// One process-memory write (a code patch) made by a loaded module.
struct CodeWrite {
    std::string module;
    uint32_t address;
    std::vector<uint8_t> before;   // what the bytes were just before the write
    std::vector<uint8_t> bytes;
    uint64_t sequence;
};

struct ModuleCounters {
    int getCurrentProcess = 0;
    int writeProcessMemory = 0;
    int virtualAlloc = 0;
    int virtualFree = 0;
    int virtualAllocFailuresLeft = 0;   // tests set this to make VirtualAlloc fail
};

const std::vector<ServiceCall>& ServiceCalls();
const std::vector<CodeWrite>& CodeWrites();
void ClearLoaderLogs();
ModuleCounters& Counters(const std::string& module);

// Points a module's imports of function (from dll, or from any DLL when dll is null) at
// replacement; returns how many import slots changed, and the first original target.
int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement,
                   void** original = nullptr);

// Redirects a module's imports of the process-memory and allocation calls to recording
// versions that forward to the real ones. Used on mods, and on test programs themselves.
void InstallRecordingImports(HMODULE module, const std::string& name);

// The last component of a folder path: a mod's name.
std::string FolderName(const std::string& folder);

struct ModIni {
    std::map<std::string, std::string> values;   // Name, Author, Version, Description, DLLFile
    std::string Get(const std::string& key) const;
};
bool ReadModIni(const std::string& path, ModIni& out, std::string& error);

class LoadedMod {
public:
    // folder: the mod folder (no trailing separator). Fails with a message in error.
    static std::unique_ptr<LoadedMod> Load(const std::string& folder, std::string& error);
    ~LoadedMod();   // FreeLibrary

    void Init();
    bool HasOnFrame() const { return onFrame != nullptr; }
    void Frame();
    void* Symbol(const char* name) const;
    uint32_t Rva(const void* p) const;   // address relative to the loaded base

    std::string name;        // folder name
    std::string folder;
    ModIni ini;
    HMODULE module = nullptr;
    uint32_t preferredBase = 0;
    uint32_t loadedBase = 0;
    uint32_t imageSize = 0;
    std::vector<std::string> exports;
    const ModDescriptor* info = nullptr;

private:
    LoadedMod() = default;
    InitFn init = nullptr;
    OnFrameFn onFrame = nullptr;
    void* reservation = nullptr;   // keeps the preferred base occupied while loaded
};

// The services table handed to Init (slots that record their calls).
const LoaderServices* Services();
void SetCurrentModName(const std::string& name);   // attributes service calls

// Loads the host's data module (Data_DLL_orig) from the program's own folder.
HMODULE LoadDataModule(std::string& error);

}  // namespace hostsim
