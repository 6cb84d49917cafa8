// velmorb's inspection, while it is loaded: the config.ini Init read, explained by
// velmorb-config's code; its embedded physics table and the host's physics table after the run.
#include <windows.h>

#include <fstream>
#include <iterator>

#include "framework/HostAccess.h"
#include "hostsim/HostImage.h"
#include "hostsim/ModFacts.h"
#include "hostsim/ModProfiles.h"
#include "hostsim/SimulatedLoader.h"
#include "velmorb/ConfigCheck.h"
#include "velmorb/PhysicsSource.h"

namespace hostsim {

// The config.ini Init read, as velmorb-config check explains it; other files velmorb does not
// read.
void ReadVelmorbInputs(const LoadedMod&, ModRun& run) {
    VelmorbFacts& facts = FactsOf<VelmorbFacts>(run.facts);
    for (FileRead& f : run.filesRead) {
        if (f.path != "config.ini") continue;
        facts.configOpened = true;
        facts.config = ExplainConfigFile(f.opened, f.path);
        std::ifstream text(f.opened, std::ios::binary);
        facts.configText.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
        const ConfigExplanation& e = facts.config;
        if (!e.unreadable.empty()) {
            // A missing config.ini is velmorb's plain case: it changes nothing.
            f.verdict = e.missing ? "velmorb changes no physics entry" : e.unreadable.substr(0, e.unreadable.size() - 1);
            f.used = e.missing;
            continue;
        }
        // The checker's warnings as it prints them: a head line, then one line each.
        const std::string& lines = e.warnings;
        for (size_t at = 0, end; at < lines.size(); at = end + 1) {
            end = lines.find('\n', at);
            const std::string line = lines.substr(at, end - at);
            if (at == 0) f.verdict = "velmorb-config check: " + line;
            else f.notes.push_back(line.substr(line.find_first_not_of(' ')));
        }
        f.used = e.status == kConfigClean;
    }
}

void InspectVelmorb(const LoadedMod& mod, ModRun& run) {
    VelmorbFacts& facts = FactsOf<VelmorbFacts>(run.facts);
    if (HRSRC r = FindResourceW(mod.module, MAKEINTRESOURCEW(kPhysicsResourceId), kPhysicsResourceType)) {
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(mod.module, r)));
        if (bytes) facts.embeddedTable.assign(bytes, bytes + SizeofResource(mod.module, r));
    }
    for (const HostPhysicsRecord& r : HostRef(host::physics::Table)) facts.hostTable.push_back(r);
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
