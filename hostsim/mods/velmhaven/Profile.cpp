// velmhaven's run side: the default script, and its inspection while it is loaded: the garden
// file Init read, judged by the mod's own rule; the hero garden's land table as the data module
// now holds it, its entries' objects, and the six host objects and texture list Init wrote;
// and names for the garden records the mod keeps on its heap.
#include <set>

#include "framework/HostAccess.h"
#include "hostsim/report/Describe.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/LiveMemory.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/loader/SimulatedLoader.h"
#include "hostsim/host/WorldLayout.h"
#include "hostsim/mods/velmhaven/Facts.h"
#include "velmhaven/GardenRule.h"
#include "velmhaven/LandTable.h"
#include "velmhaven/LandTableFile.h"

namespace hostsim {
namespace {

constexpr int kMaxEntries = 8;

bool ReadLandTable(LandTable& table) { return ReadLive(AddressOf(HeroLandTable()), table); }

// The objects reachable from the land table's entries, each once, in the order a walk of
// entry, child, sibling meets them.
void WalkObjects(uint32_t object, std::set<uint32_t>& seen, std::vector<uint32_t>& order) {
    std::vector<uint32_t> stack{object};
    while (!stack.empty()) {
        const uint32_t o = stack.back();
        stack.pop_back();
        SceneObject s;
        if (o == 0 || !seen.insert(o).second || !ReadLive(o, s)) continue;
        order.push_back(o);
        stack.push_back(AddressOf(s.sibling));
        stack.push_back(AddressOf(s.child));
    }
}

void NameVelmhavenAddresses(const LoadedMod&, AddressBook& book) {
    LandTable table;
    if (!ReadLandTable(table)) return;
    auto add = [&](const std::string& name, uint32_t address, uint32_t size) {
        if (address != 0 && book.Name(address).empty()) book.ranges.push_back({name, address, size, false, {}, {}});
    };
    const uint32_t entries = AddressOf(table.entries);
    add("garden entries", entries, static_cast<uint32_t>(table.entryCount > 0 ? table.entryCount : 0) * sizeof(LandEntry));
    std::set<uint32_t> seen, models;
    std::vector<uint32_t> objects;
    for (int i = 0; i < table.entryCount && i < kMaxEntries; ++i) {
        LandEntry e;
        if (ReadLive(entries + i * sizeof e, e)) WalkObjects(AddressOf(e.object), seen, objects);
    }
    int model = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        add("garden object " + std::to_string(i), objects[i], sizeof(SceneObject));
        SceneObject s;
        if (ReadLive(objects[i], s) && models.insert(AddressOf(s.model)).second)
            add("garden model " + std::to_string(model++), AddressOf(s.model), 1);
    }
}

// Each file Init read is a garden file: read again with the mod's reader and judged by its
// rule, in lvltool's words, and set against what the host's land table shows.
void ReadVelmhavenInputs(const LoadedMod& mod, ModRun& run) {
    LandTable table;
    const bool installed = ReadLandTable(table) && mod.Contains(AddressOf(table.textureList));
    for (FileRead& f : run.filesRead) {
        const LandTableFile file(f.opened);
        const GardenFileVerdict verdict = JudgeGardenFile(file);
        if (file.landTable) {
            f.about = {{"format", LandFormatName(file.format)},
                       {"entries", std::to_string(file.landTable->entryCount)},
                       {"author", QuotedText(file.author)},
                       {"description", QuotedText(file.description)}};
        }
        const bool installs = verdict.outcome == GardenFileVerdict::Installs;
        if (installs && installed) f.verdict = "installed";
        else if (installs) f.verdict = "NOT installed, although velmhaven's rule would install it: the host's land table is unchanged";
        else if (installed) f.verdict = "installed, although velmhaven's rule says: " + verdict.why;
        else f.verdict = "not installed: " + verdict.why;
        f.used = installs && installed;
    }
}

void InspectVelmhaven(const LoadedMod&, ModRun& run) {
    VelmhavenFacts& facts = FactsOf<VelmhavenFacts>(run.facts);
    facts.landTableFound = ReadLandTable(facts.landTable);
    for (int i = 0; facts.landTableFound && i < facts.landTable.entryCount && i < kMaxEntries; ++i) {
        VelmhavenFacts::Entry e{};
        if (!ReadLive(AddressOf(facts.landTable.entries + i), e.entry)) break;
        ReadLive(AddressOf(e.entry.object), e.object);
        facts.entries.push_back(e);
    }
    const std::pair<const char*, HostAddress> objects[] = {
        {"river", world::RiverObject},
        {"spout 0", world::SpoutObjects},
        {"spout 1", world::SpoutObjects + world::SpoutObjectStride},
        {"spout 2", world::SpoutObjects + 2 * world::SpoutObjectStride},
        {"spout 3", world::SpoutObjects + 3 * world::SpoutObjectStride},
        {"pot", world::PotObject}};
    for (const auto& [name, address] : objects)
        facts.hostObjects.push_back({name, address, HostRef<SceneObject>(address)});
    facts.textureListEntries = HostRef<uint32_t>(world::HeroTextureList);
}

[[maybe_unused]] const bool registered =
    RegisterModProfile({"velmhaven", 1, "velmhaven.dll", 7, false, &DefaultPlayScript, &NameVelmhavenAddresses,
                        &ReadVelmhavenInputs, &InspectVelmhaven, {}});

}  // namespace
}  // namespace hostsim
