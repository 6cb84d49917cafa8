/*
 * Chooses how a mod is run, either from what its loaded DLL shows or from the profile name a run
 * recorded. Both lookups end at one generic profile, whose optional callbacks are null, so callers
 * must test those before use.
 */
#include "hostsim/ModProfiles.h"

#include "hostsim/SimulatedLoader.h"

namespace hostsim {
namespace {

const std::vector<ModProfile>& Profiles() {
    // Built on first use and never changed, so returned references stay valid until the program
    // exits.
    static const std::vector<ModProfile> profiles = {
        {"velmhaven", "velmhaven.dll", 7, false, &VelmhavenPlayScript, &NameVelmhavenAddresses, &ReadVelmhavenInputs,
         &InspectVelmhaven, {}},
        {"kestrun", "kestrun.dll", 8, true, &KestrunPlayScript, nullptr, nullptr, &InspectKestrun, {}},
        {"velmorb", "velmorb.dll", 7, true, &VelmorbPlayScript, nullptr, &ReadVelmorbInputs, &InspectVelmorb,
         VelmorbVariants()},
    };
    return profiles;
}

const ModProfile& Generic() {
    static const ModProfile generic = {"", "", 0, false, &DefaultPlayScript, nullptr, nullptr, nullptr, {}};
    return generic;
}

}  // namespace

const ModProfile& ProfileFor(const LoadedMod& mod) {
    for (const ModProfile& p : Profiles())
        if (_stricmp(p.dllName.c_str(), mod.exportName.c_str()) == 0 && mod.info && mod.info->version == p.version &&
            mod.HasOnFrame() == p.onFrame)
            return p;
    return Generic();
}

const ModProfile& ProfileNamed(const std::string& name) {
    for (const ModProfile& p : Profiles())
        if (p.name == name) return p;
    // The generic profile's empty name matches no row and so leads back here.
    return Generic();
}

}  // namespace hostsim
