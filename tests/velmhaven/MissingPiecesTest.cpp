// Init and the hook when a piece the garden needs is missing: the steps that need nothing
// still run, the land table is installed whole or not at all, nothing is written through a
// null pointer, and the hook leaves the host's own garden alone.
#include <cstring>
#include <functional>
#include <set>

#include "framework/HostAccess.h"
#include "tests/velmhaven/VelmhavenFixture.h"

namespace {

using hostsim::HostBytes;

struct MissingRow {
    const char* name;
    std::function<void(LandDescription&)> describe;         // changes to the garden, or none
    std::function<void(std::vector<uint8_t>&)> damage;      // changes to its bytes; empty: no file
    std::set<std::string> nullLookups;                      // names HostLookupData does not find
    bool dropDataModule;
    bool installed;
};

// Appends n objects with a basic model below entry e's object, each the first child of the one
// before (and its next sibling too, when shared).
void ChainBelow(LandDescription& d, int e, int n, bool shared) {
    const int first = static_cast<int>(d.objects.size());
    for (int i = 0; i < n; ++i) {
        const int next = i + 1 < n ? first + i + 1 : -1;
        d.objects.push_back({1, next, shared ? next : -1, 0});
    }
    d.objects[d.entries[e].object].child = first;
}

std::vector<MissingRow> Rows() {
    using Desc = LandDescription;
    using File = std::vector<uint8_t>;
    const std::set<std::string> all = {"texlist_al_stg_hero_tex",         "object_ghero_nc_river00_river00",
                                       "object_ghero_nc_spout00_spout00", "object_ghero_nc_spout01_spout01",
                                       "object_ghero_nc_spout02_spout02", "object_ghero_nc_spout03_spout03",
                                       "object_ghero_nc_pot_pot",         "objLandTableHero"};
    return {
        {"no garden file", nullptr, [](File& b) { b.clear(); }, {}, false, false},
        {"wrong magic", nullptr, [](File& b) { b[3] = 'X'; }, {}, false, false},
        {"file the reader rejects", nullptr, [](File& b) { b.resize(b.size() - 1); }, {}, false, false},
        {"three entries", [](Desc& d) { d.entries.resize(3); }, nullptr, {}, false, false},
        {"entry 2 without an object", [](Desc& d) { d.entries[2].object = -1; }, nullptr, {}, false, false},
        {"no entry array", [](Desc& d) { d.entryArray = false; }, nullptr, {}, false, false},
        // The host walks children and siblings with no record of what it walked.
        {"an object that is its own child", [](Desc& d) { d.objects[5].child = 5; }, nullptr, {}, false, false},
        // (Entries 1 and 2 both have basic models, so the reader takes the objects as it finds them.)
        {"entries 1 and 2 each other's siblings", [](Desc& d) { d.objects[1].sibling = 2, d.objects[2].sibling = 1; },
         nullptr, {}, false, false},
        {"a chain of 24 shared pairs below entry 2: 2^24 visits for the host's walk",
         [](Desc& d) { ChainBelow(d, 2, 24, true); }, nullptr, {}, false, false},
        {"a chain of three objects shared by entries 1, 2 and 4", [](Desc& d) {
             ChainBelow(d, 1, 3, false);
             d.objects[2].child = d.objects[4].child = d.objects[1].child;
         }, nullptr, {}, false, true},
        {"texture list not found", nullptr, nullptr, {"texlist_al_stg_hero_tex"}, false, true},
        {"river and one spout not found", nullptr, nullptr,
         {"object_ghero_nc_river00_river00", "object_ghero_nc_spout02_spout02"}, false, true},
        {"no lookup finds anything, in Init or in the hook", nullptr, nullptr, all, false, true},
        {"data module not loaded", nullptr, nullptr, {}, true, false},
    };
}

TEST_F(VelmhavenTest, EachMissingPieceLeavesTheHostConsistent) {
    using namespace hostsim::world;
    const HostAddress objects[6] = {RiverObject, SpoutObjects, SpoutObjects + SpoutObjectStride,
                                    SpoutObjects + 2 * SpoutObjectStride, SpoutObjects + 3 * SpoutObjectStride, PotObject};
    const char* const objectNames[6] = {"object_ghero_nc_river00_river00", "object_ghero_nc_spout00_spout00",
                                        "object_ghero_nc_spout01_spout01", "object_ghero_nc_spout02_spout02",
                                        "object_ghero_nc_spout03_spout03", "object_ghero_nc_pot_pot"};
    for (const MissingRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        hostsim::BuildHostWorld();
        hostsim::ClearLoaderLogs();
        std::memcpy(HeroLandTable(), savedHero, sizeof savedHero);
        std::filesystem::remove(root / "velmhaven" / "Landtables" / "VelmGardenHero.sa2blvl");
        LandDescription d = TestGarden();
        if (row.describe) row.describe(d);
        std::vector<uint8_t> bytes = WriteLandFile(d, &layout);
        if (row.damage) row.damage(bytes);
        if (!bytes.empty()) WriteGarden(bytes);
        const std::set<std::string> missing = row.nullLookups;
        hostsim::SetHandler(host::garden::LookupData, [missing](const hostsim::HostCall& c) {
            const std::string name = reinterpret_cast<const char*>(static_cast<uintptr_t>(c.args[0]));
            return missing.count(name) ? 0u : hostsim::LookupDataObject(name);
        });
        std::vector<std::vector<uint8_t>> objectsBefore;
        for (HostAddress o : objects) objectsBefore.push_back(Bytes(HostBytes(o), 52));
        const uint32_t texlistBefore = hostsim::Host<uint32_t>(hostsim::world::HeroTextureList);
        std::vector<std::vector<uint8_t>> heroObjectsBefore;
        for (int i = 0; i < 4; ++i) heroObjectsBefore.push_back(Bytes(savedHeroAt->entries[i].object, 52));

        HMODULE dataModule = GetModuleHandleW(L"Data_DLL_orig");
        if (row.dropDataModule) {
            ASSERT_TRUE(FreeLibrary(dataModule));
        }
        LoadAndInit();

        // The steps that need nothing found at run time.
        EXPECT_EQ(ModWrites().size(), 19u);
        EXPECT_EQ(hostsim::ServiceCalls().size(), 3u);
        EXPECT_EQ(hostsim::Host<uint32_t>(0x13663D4), 0xBFD9999Au);
        EXPECT_EQ(hostsim::Host<uint32_t>(0x1366BF0 + 8), 0xC2C80000u);   // -100.0f

        const bool texlistFound = !missing.count("texlist_al_stg_hero_tex");
        EXPECT_EQ(hostsim::Host<uint32_t>(hostsim::world::HeroTextureList) != texlistBefore, texlistFound);
        LandTable* L = HeroLandTable();
        if (!row.dropDataModule) {
            EXPECT_EQ(std::memcmp(L, savedHero, sizeof savedHero) != 0, row.installed);
            if (row.installed) {
                EXPECT_STREQ(L->textureName, "velm_ghero_tex");
            }
        }
        for (int i = 0; i < 6; ++i) {
            const bool copied = row.installed && !missing.count(objectNames[i]);
            EXPECT_EQ(Bytes(HostBytes(objects[i]), 52) != objectsBefore[i], copied) << objectNames[i];
            if (copied) {
                EXPECT_EQ(Bytes(HostBytes(objects[i]), 52), Bytes(L->entries[i == 0 ? 3 : 0].object, 52));
            }
        }

        // The hook always passes the call on; it advances only the mod's own land table.
        hostsim::ClearCalls();
        int32_t before[3] = {};
        if (row.installed)
            for (int i = 0; i < 3; ++i) before[i] = L->entries[i].object->advance;
        hostsim::HostCallRoutine(HookAddress(), {0x77}, hostsim::SentinelRegs());
        const std::vector<hostsim::HostCall> table = hostsim::CallsTo(host::garden::TableRoutine);
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0].args[0], 0x77u);
        if (row.installed) {
            const bool advances = !missing.count("objLandTableHero");
            const int32_t steps[3] = {1, 2, 4};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(L->entries[i].object->advance, before[i] + (advances ? steps[i] : 0)) << i;
        }

        Unload();
        if (row.dropDataModule) {
            const hostsim::Result<HMODULE> data = hostsim::LoadDataModule();
            ASSERT_TRUE(data) << data.error();
            savedHeroAt = HeroLandTable();
            ASSERT_NE(savedHeroAt, nullptr);
            EXPECT_EQ(std::memcmp(savedHeroAt, savedHero, 0x10), 0);
        } else if (!row.installed) {
            // The host's own land table and its objects are untouched, hook runs included.
            for (int i = 0; i < 4; ++i) EXPECT_EQ(Bytes(savedHeroAt->entries[i].object, 52), heroObjectsBefore[i]) << i;
        }
    }
}

}  // namespace
