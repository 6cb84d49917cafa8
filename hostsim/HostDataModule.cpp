/*
 * Loads the data module and later finds its hero land table export; the lookup gives null until
 * the module is loaded.
 */
#include "hostsim/HostDataModule.h"

namespace hostsim {

HMODULE LoadDataModule(std::string& error) {
    HMODULE m = LoadLibraryW(L"Data_DLL_orig.dll");
    if (!m) error = "cannot load Data_DLL_orig.dll from the program's folder";
    return m;
}

void* HeroLandTable() {
    HMODULE data = GetModuleHandleW(L"Data_DLL_orig");
    return data ? reinterpret_cast<void*>(GetProcAddress(data, "objLandTableHero")) : nullptr;
}

}  // namespace hostsim
