// velmorb's inspection, while it is loaded: its embedded physics table, the host's physics
// table after the run, and the config.ini it was given.
#include <windows.h>

#include <fstream>
#include <iterator>

#include "framework/HostAccess.h"
#include "hostsim/HostImage.h"
#include "hostsim/ModProfiles.h"
#include "hostsim/SimulatedLoader.h"
#include "velmorb/PhysicsSource.h"

namespace hostsim {

void InspectVelmorb(const LoadedMod& mod, ModRun& run) {
    VelmorbFacts facts;
    if (HRSRC r = FindResourceW(mod.module, MAKEINTRESOURCEW(kPhysicsResourceId), kPhysicsResourceType)) {
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(mod.module, r)));
        if (bytes) facts.embeddedTable.assign(bytes, bytes + SizeofResource(mod.module, r));
    }
    for (const HostPhysicsRecord& r : HostRef(host::physics::Table)) facts.hostTable.push_back(r);
    std::ifstream config(mod.folder + "\\config.ini", std::ios::binary);
    facts.hasConfig = static_cast<bool>(config);
    facts.config.assign(std::istreambuf_iterator<char>(config), std::istreambuf_iterator<char>());
    run.facts = std::move(facts);
}

namespace {

const char kExampleConfig[] =
    "Sonic= Shadow \n"
    "Tails=heroestails\n"
    "Knuckles=sadxknuckles\n"
    "Amy=heroesamy\n"
    "Chaos=heroesamy\n"
    "MetalSonic=heroessonic\n"
    "Eggman=\tsadxeggman\n"
    "rouge=amy\n"
    "[Extra]\n"
    "Shadow=tails\n";

// A host table no record matches in any word, so that the words the swap keeps show.
void FillPhysicsTable() {
    for (HostPhysicsRecord& r : HostRef(host::physics::Table))
        for (uint32_t& w : r.words) w = 0xA5A5A5A5;
}

}  // namespace

std::vector<FolderVariant> VelmorbVariants() {
    return {{"an example config.ini (host table filled with A5 first)", {{"config.ini", kExampleConfig}}, &FillPhysicsTable}};
}

}  // namespace hostsim
