// What the main job knows about running each mod: which DLL it is, the stretch of play it
// runs, what it inspects while the mod is loaded, the folder variants it runs as well. Each
// mod's folder under hostsim/mods/ registers its own profile (its report sections register on
// the reports' side, hostsim/report/ReportProfiles.h). A DLL that matches no profile gets the generic
// one (hostsim/mods/generic/): the generic script and no inspection.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "hostsim/host/PlayScript.h"
#include "hostsim/report/RunRecord.h"

namespace hostsim {

class LoadedMod;

// A run of the mod over a copy of its folder with some files replaced.
struct FolderVariant {
    std::string label;
    std::vector<std::pair<std::string, std::string>> files;   // file name, contents
    void (*prepareHost)() = nullptr;                            // after the host is built, before loading
};

struct ModProfile {
    std::string name;    // "" for the generic profile
    // A folder of this name runs before the other folders, in this order (lowest first).
    int runOrder = 0;
    // What a DLL must show to get this profile: the name it was linked as (its export
    // directory's), its SA2ModInfo version, whether it exports OnFrame.
    std::string dllName;
    int version = 0;
    bool onFrame = false;
    std::vector<FrameState> (*playScript)() = nullptr;
    // While the mod is loaded: after Init, name the records it keeps on its heap (both runs).
    void (*nameAddresses)(const LoadedMod& mod, AddressBook& book) = nullptr;
    // Right after Init (mod runs only): what the mod made of each file it read (run.filesRead),
    // judged by the mod's own rules, with the files as Init saw them.
    void (*readInputs)(const LoadedMod& mod, ModRun& run) = nullptr;
    // While the mod is loaded, after the script: record what the sections show (mod runs only).
    void (*inspect)(const LoadedMod& mod, ModRun& run) = nullptr;
    std::vector<FolderVariant> variants;
};

// Adds a profile to the table; a mod folder calls it from a static initialiser. Returns true.
bool RegisterModProfile(ModProfile profile);

// The profile a loaded DLL matches, whatever its folder is called; the generic one (name "")
// for any other DLL.
const ModProfile& ProfileFor(const LoadedMod& mod);
// The profile a run recorded (ModRun::profile).
const ModProfile& ProfileNamed(const std::string& name);
// The folder names that run first, in their profiles' run order.
std::vector<std::string> KnownFolderOrder();

}  // namespace hostsim
