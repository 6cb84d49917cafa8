#include "hostsim/loader/SimulatedLoader.h"

#include <cstdio>

#include "framework/HostAccess.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/loader/RecordingFileOpens.h"

namespace hostsim {
namespace {

std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace

void ClearLoaderLogs() {
    ClearServiceCalls();
    ClearCodeWrites();
    ClearFileOpens();
}

std::unique_ptr<LoadedMod> LoadedMod::Load(const std::string& folder, std::string& error) {
    std::unique_ptr<LoadedMod> mod(new LoadedMod());
    mod->folder = folder;
    mod->name = FolderName(folder);
    if (!ReadModIni(InFolder(folder, "mod.ini"), mod->ini, error)) return nullptr;
    mod->dllPath = InFolder(folder, mod->ini.Get("DLLFile"));
    if (mod->ini.Get("DLLFile").empty()) {
        error = InFolder(folder, "mod.ini") + " names no DLLFile";
        return nullptr;
    }
    if (GetFileAttributesW(Widen(mod->dllPath).c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = mod->dllPath + ": not found";
        return nullptr;
    }
    PeHeader header;
    if (!ReadPeHeader(mod->dllPath, header, error)) return nullptr;
    mod->preferredBase = header.imageBase;
    mod->imageSize = header.imageSize;

    // Occupy the preferred base so that Windows must relocate the mod.
    mod->reservation = RealVirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(mod->preferredBase)),
                                        mod->imageSize, MEM_RESERVE, PAGE_NOACCESS);
    SetCurrentModName(mod->name);
    mod->module = LoadLibraryExW(Widen(mod->dllPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!mod->module) {
        char text[64];
        std::snprintf(text, sizeof text, ": LoadLibrary failed (error %lu)", GetLastError());
        error = mod->dllPath + text;
        return nullptr;
    }
    mod->loadedBase = AddressOf(mod->module);
    if (mod->loadedBase == mod->preferredBase) {
        error = mod->dllPath + ": loaded at its preferred base; could not exercise relocation";
        return nullptr;
    }
    InstallRecordingImports(mod->module, mod->name);
    RecordFileOpens(mod->module);
    mod->exports = ExportNames(mod->module);
    mod->exportName = ExportedName(mod->module);
    mod->info = static_cast<const ModDescriptor*>(mod->Symbol("SA2ModInfo"));
    mod->init = reinterpret_cast<InitFn>(mod->Symbol("Init"));
    mod->onFrame = reinterpret_cast<OnFrameFn>(mod->Symbol("OnFrame"));
    if (!mod->info || !mod->init) {
        error = mod->dllPath + ": does not export SA2ModInfo and Init";
        return nullptr;
    }
    return mod;
}

LoadedMod::~LoadedMod() {
    if (module) {
        SetCurrentModName(name);
        FreeLibrary(module);
    }
    if (reservation) RealVirtualFree(reservation, 0, MEM_RELEASE);
}

void LoadedMod::Init() {
    SetCurrentModName(name);
    init(folder.c_str(), Services());
}

void LoadedMod::Frame() {
    if (onFrame) {
        SetCurrentModName(name);
        onFrame();
    }
}

void* LoadedMod::Symbol(const char* symbol) const {
    return reinterpret_cast<void*>(GetProcAddress(module, symbol));
}

uint32_t LoadedMod::Rva(const void* p) const { return AddressOf(p) - loadedBase; }

}  // namespace hostsim
