// The host's data module, Data_DLL_orig.dll, built beside the simulated host: it exports the
// hero garden's land table.
#pragma once
#include <windows.h>

#include <string>

#include "hostsim/record/Result.h"

namespace hostsim {

// Loads it from the program's own folder; the reason when it is not there.
Result<HMODULE> LoadDataModule();

// The host image prepared (PrepareImage) and the data module loaded: what every program
// that runs mods does first.
Status PrepareHost();

// Puts the module's writable data back as it was when it was loaded: a mod of an earlier
// run may have left its pointers there (BuildHostWorld calls it).
void ResetDataModule();

// The data module's objLandTableHero, or null when the module is not loaded.
void* HeroLandTable();

}  // namespace hostsim
