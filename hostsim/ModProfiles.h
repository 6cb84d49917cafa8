// What the main job knows about each mod, in one table: the stretch of play it runs, what it
// inspects while the mod is loaded, the folder variants it runs as well, and the mod's own
// sections of the text and HTML reports. A DLL that matches no profile gets the generic one:
// the generic script, and the report's generic sections only.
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
    // The mod's own report sections, from the recorded run only.
    std::string (*textSection)(const ModRun& run) = nullptr;
    std::string (*htmlSection)(const ModRun& run) = nullptr;
    // What the host reaches through the pointers the mod handed it (the land table and its
    // records, the roster names, the sequence tables), by content: one line per fact, for the
    // comparison of two builds. Addresses are left out, pointers said as present or not.
    std::vector<std::string> (*reached)(const ModRun& run) = nullptr;
};

// The profile a loaded DLL matches, whatever its folder is called; the generic one (name "")
// for any other DLL.
const ModProfile& ProfileFor(const LoadedMod& mod);
// The profile a run recorded (ModRun::profile).
const ModProfile& ProfileNamed(const std::string& name);
// The script a run played: its profile's, or "generic".
std::string ScriptName(const ModRun& run);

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
std::string VelmhavenText(const ModRun& run);
std::vector<std::string> VelmhavenReached(const ModRun& run);
std::vector<std::string> KestrunReached(const ModRun& run);
std::string KestrunText(const ModRun& run);
std::string VelmorbText(const ModRun& run);
std::string KestrunHtml(const ModRun& run);
std::string VelmorbHtml(const ModRun& run);

}  // namespace hostsim
