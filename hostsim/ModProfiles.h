// What the main job knows about running each mod, in one table: which DLL it is, the stretch
// of play it runs, what it inspects while the mod is loaded, the folder variants it runs as
// well. (Its report sections are in hostsim/ReportProfiles.h, on the reports' side.) A DLL
// that matches no profile gets the generic one: the generic script and no inspection.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "hostsim/PlayScript.h"
#include "hostsim/RunRecord.h"

namespace hostsim {

class LoadedMod;

// A run of the mod over a copy of its folder with some files replaced.
struct FolderVariant {
    std::string label;
    std::vector<std::pair<std::string, std::string>> files;   // file name, contents
    void (*prepareHost)() = nullptr;                            // after the host is built, before loading
};

struct ModProfile {
    std::string name;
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

// The profile a loaded DLL matches, whatever its folder is called; the generic one (name "")
// for any other DLL.
const ModProfile& ProfileFor(const LoadedMod& mod);
// The profile a run recorded (ModRun::profile).
const ModProfile& ProfileNamed(const std::string& name);

// Each mod's parts (hostsim/PlayScript<Mod>.cpp, Inspect<Mod>.cpp, Report<Mod>.cpp).
std::vector<FrameState> VelmhavenPlayScript();
std::vector<FrameState> KestrunPlayScript();
std::vector<FrameState> VelmorbPlayScript();
void NameVelmhavenAddresses(const LoadedMod& mod, AddressBook& book);
void ReadVelmhavenInputs(const LoadedMod& mod, ModRun& run);
void ReadVelmorbInputs(const LoadedMod& mod, ModRun& run);
void InspectVelmhaven(const LoadedMod& mod, ModRun& run);
void InspectKestrun(const LoadedMod& mod, ModRun& run);
void InspectVelmorb(const LoadedMod& mod, ModRun& run);
std::vector<FolderVariant> VelmorbVariants();

}  // namespace hostsim
