/*
 * Keeps one table of mod profiles and looks them up in it. Mod folders fill it before main through
 * RegisterModProfile; the lookups return references into it, which a later registration could
 * leave dangling. Both lookups fall back to the generic profile.
 */
#include "hostsim/worker/ModProfiles.h"

#include <algorithm>
#include <stdexcept>

#include "hostsim/loader/SimulatedLoader.h"

namespace hostsim {
namespace {

// Filled by the mod folders' static initialisers, before main.
std::vector<ModProfile>& Profiles() {
    // Built on first use, so registering works whatever order the static initialisers run in.
    static std::vector<ModProfile> profiles;
    return profiles;
}

const ModProfile& Generic() {
    for (const ModProfile& p : Profiles())
        if (p.name.empty()) return p;
    throw std::logic_error("no generic mod profile: hostsim/mods/generic is not linked in");
}

}  // namespace

bool RegisterModProfile(ModProfile profile) {
    Profiles().push_back(std::move(profile));
    return true;
}

const ModProfile& ProfileFor(const LoadedMod& mod) {
    // The info pointer is tested before its version is read. The first profile to match wins.
    for (const ModProfile& p : Profiles())
        if (!p.name.empty() && _stricmp(p.dllName.c_str(), mod.exportName.c_str()) == 0 && mod.info &&
            mod.info->version == p.version && mod.HasOnFrame() == p.onFrame)
            return p;
    return Generic();
}

const ModProfile& ProfileNamed(const std::string& name) {
    for (const ModProfile& p : Profiles())
        if (p.name == name) return p;
    return Generic();
}

std::vector<std::string> KnownFolderOrder() {
    std::vector<const ModProfile*> known;
    for (const ModProfile& p : Profiles())
        if (!p.name.empty()) known.push_back(&p);
    // Equal run orders fall back to the name, since the order of registration is not fixed.
    std::sort(known.begin(), known.end(), [](const ModProfile* a, const ModProfile* b) {
        return a->runOrder != b->runOrder ? a->runOrder < b->runOrder : a->name < b->name;
    });
    std::vector<std::string> names;
    for (const ModProfile* p : known) names.push_back(p->name);
    return names;
}

}  // namespace hostsim
