// velmorb's run side: its script (player 1 through every speed band), the config.ini Init
// read explained by velmorb-config's code, its embedded physics table and the host's physics
// table after the run, and the run over an example config.ini.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "framework/HostAccess.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/loader/SimulatedLoader.h"
#include "hostsim/mods/velmorb/Facts.h"
#include "velmorb/ConfigCheck.h"
#include "velmorb/PhysicsSource.h"

namespace hostsim {
namespace {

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
        f.findings = f.notes.size();
        // Then its notes, head line and lines as it prints them: lines the mod follows that
        // change nothing, which leave the file used.
        for (size_t at = 0, end; at < e.notes.size(); at = end + 1) {
            end = e.notes.find('\n', at);
            f.notes.push_back(e.notes.substr(at, end - at));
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

const char kExampleConfig[] =
    "Sonic= Shadow \n"
    "Tails=heroestails\n"
    "Knuckles=sadxknuckles\n"
    "Amy=heroesamy\n"
    "Chaos=heroesamy\n"
    "MetalSonic=heroessonic\n"
    "Eggman=\tsadxeggman\n"
    "rouge=amy\n"
    "Tikal=tikal\n"
    "[Extra]\n"
    "Shadow=tails\n";

// A host table no record matches in any word, so that the words the swap keeps show.
void FillPhysicsTable() {
    for (HostPhysicsRecord& r : HostRef(host::physics::Table))
        for (uint32_t& w : r.words) w = 0xA5A5A5A5;
}

std::vector<FolderVariant> VelmorbVariants() {
    return {{"an example config.ini (host table filled with A5 first)", {{"config.ini", kExampleConfig}}, &FillPhysicsTable}};
}

FrameState Stage31(float speed, bool twoPlayers = false) {
    FrameState s;
    s.stage = 31;
    s.players[0].present = true;
    s.players[0].speedX = speed;
    s.players[1].present = twoPlayers;
    s.players[1].speedX = speed;
    char label[96];
    if (std::isnan(speed)) std::snprintf(label, sizeof label, "stage 31, player 1 speed NaN");
    else std::snprintf(label, sizeof label, "stage 31, player 1 speed %g%s", speed, twoPlayers ? ", two players" : "");
    s.label = label;
    return s;
}

// Player 1 through every speed band and its edges, then the cases where the lift stops.
std::vector<FrameState> VelmorbPlayScript() {
    std::vector<FrameState> script;
    const FrameState title = TitleScreen();
    Repeat(script, title, 2);

    FrameState first = Stage31(0.5f);
    first.setCamera = true;
    first.cameraY = 400.0f;
    script.push_back(first);
    const struct {
        float speed;
        int frames;
    } steps[] = {{0.5f, 1}, {1.0f, 1}, {5.0f, 2}, {8.0f, 1}, {8.5f, 2}, {13.0f, 1}, {20.0f, 3},
                 {std::numeric_limits<float>::quiet_NaN(), 1}, {-6.0f, 1}};
    for (const auto& step : steps) Repeat(script, Stage31(step.speed), step.frames);
    Repeat(script, Stage31(20.0f, true), 2);

    FrameState other = Stage31(20.0f);
    other.stage = 30;
    other.label = "stage 30, player 1 speed 20";
    Repeat(script, other, 1);
    Repeat(script, title, 1);
    return script;
}

[[maybe_unused]] const bool registered =
    RegisterModProfile({"velmorb", 3, "velmorb.dll", 7, true, &VelmorbPlayScript, nullptr, &ReadVelmorbInputs,
                        &InspectVelmorb, VelmorbVariants()});

}  // namespace
}  // namespace hostsim
