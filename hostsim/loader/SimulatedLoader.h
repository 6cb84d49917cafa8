// The simulated mod loader: loads a mod folder's DLL away from its preferred base, reads its
// descriptor, calls Init with the recording services table, then OnFrame once per frame. The
// files the mod opens after loading are recorded (hostsim/loader/RecordingFileOpens.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/ModLoader.h"
#include "hostsim/loader/PeFile.h"
#include "hostsim/loader/RecordingKernel32.h"
#include "hostsim/loader/ServiceRecorder.h"
#include "hostsim/record/ModManifest.h"
#include "hostsim/record/Result.h"

namespace hostsim {

// A loaded mod owns its module: freed when it goes, moved but never copied.
class LoadedMod {
public:
    // folder: the mod folder's UTF-8 path (no trailing separator). Every PE field the loader
    // follows is checked before the DLL is loaded; the error names the one that is wrong.
    static Result<LoadedMod> Load(const std::string& folder);
    LoadedMod(LoadedMod&& other) noexcept;
    LoadedMod& operator=(LoadedMod&& other) noexcept;
    LoadedMod(const LoadedMod&) = delete;
    LoadedMod& operator=(const LoadedMod&) = delete;
    ~LoadedMod();   // FreeLibrary

    void Init();
    bool HasOnFrame() const { return onFrame != nullptr; }
    void Frame();
    // An export's address in the loaded image, null when the DLL does not export it.
    void* Symbol(const char* name) const;
    uint32_t Rva(const void* p) const;   // address relative to the loaded base
    bool Contains(uint32_t address) const { return address >= loadedBase && address - loadedBase < imageSize; }

    std::string name;         // folder name
    std::string folder;
    std::string initFolder;   // the folder's path in the ANSI code page: what Init gets
    std::string dllPath;
    ModIni ini;
    HMODULE module = nullptr;
    uint32_t preferredBase = 0;
    uint32_t loadedBase = 0;
    uint32_t imageSize = 0;
    std::vector<std::string> exports;
    std::string exportName;   // the name the DLL was linked as
    const ModDescriptor* info = nullptr;

private:
    LoadedMod() = default;
    void Release();

    std::vector<PeExport> named_;   // the checked exports, for Symbol
    InitFn init = nullptr;
    OnFrameFn onFrame = nullptr;
    void* reservation = nullptr;   // keeps the preferred base occupied while loaded
};

// Empties the logs of code writes, allocations, service calls and file opens.
void ClearLoaderLogs();

}  // namespace hostsim
