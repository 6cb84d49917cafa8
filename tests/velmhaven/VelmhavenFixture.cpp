/*
 * Gives each test a rebuilt host, a recorded session and a temporary mod folder, then drives the
 * mod through that session. A test writes its garden file first, because Init reads it, and then
 * loads and initialises the mod. The remaining helpers read the results back from the write log
 * and from host memory. At the end the session goes before the land table is restored and the
 * folder deleted.
 */
#include "tests/velmhaven/VelmhavenFixture.h"

#include <cstring>

#include "framework/HostAccess.h"

namespace fs = std::filesystem;

// Object 0 has object 5 as its child; the other four entries' objects stand alone. Entries 0 and 3
// pair List models with the format flag. Object 2 starts at 0x7FFFFFFE so that adding 4 passes the
// signed limit.
LandDescription TestGarden() {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = -1;
    LandModelDesc list;
    list.kind = LandModelKind::List;
    LandModelDesc basic;
    basic.meshSetCount = 2;
    d.models = {list, basic, basic, list, basic};
    d.objects = {{0, 5, -1, 10}, {1, -1, -1, 20}, {2, -1, -1, 0x7FFFFFFE}, {3, -1, -1, 40}, {4, -1, -1, 50},
                 {0, -1, -1, 60}};
    d.entries = {{0, kFormatModelFlag}, {1, 0x1}, {2, 0x2}, {3, kFormatModelFlag | 0x5}, {4, 0x9}};
    d.textureName = "file_tex";
    d.textureListWord = 0x1234;
    return d;
}

// Returns a copy, so a later write to the source does not change it.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

LandTable* VelmhavenTest::HeroLandTable() { return static_cast<LandTable*>(hostsim::HeroLandTable()); }

void VelmhavenTest::SetUp() {
    hostsim::BuildHostWorld();
    recorded = std::make_unique<hostsim::RecordedSession>();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name keeps folders apart; leftovers of an earlier run are removed first.
    root = fs::temp_directory_path() / ("velmhaven_test_" + name);
    fs::remove_all(root);
    fs::create_directories(root / "velmhaven" / "Landtables");
    for (const char* file : {"velmhaven.dll", "mod.ini"})
        fs::copy_file(fs::path(VELMHAVEN_DIR) / file, root / "velmhaven" / file);
    folder = (root / "velmhaven").string();
    symbolFile = VELMHAVEN_SYMBOLS;
    // Init overwrites the data module's land table; every test starts from the host's own.
    savedHeroAt = HeroLandTable();
    ASSERT_NE(savedHeroAt, nullptr);
    std::memcpy(savedHero, savedHeroAt, sizeof savedHero);
}

void VelmhavenTest::TearDown() {
    mod = nullptr;
    recorded.reset();
    // Restores only at the address the bytes came from, since the data module may have been
    // unloaded or reloaded meanwhile.
    if (LandTable* hero = HeroLandTable(); hero && hero == savedHeroAt) std::memcpy(hero, savedHero, sizeof savedHero);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void VelmhavenTest::WriteGarden(const std::vector<uint8_t>& bytes) {
    // Kept for comparing the installed table with the file. This overload does not set the layout.
    garden = bytes;
    ASSERT_TRUE(SaveLandFile((root / "velmhaven" / "Landtables" / "VelmGardenHero.sa2blvl").string(), bytes));
}

void VelmhavenTest::Load() {
    const hostsim::Result<hostsim::SessionMod*> loaded = recorded->session.Load(folder);
    ASSERT_TRUE(loaded) << loaded.error();
    mod = (*loaded)->mod.get();
    // Equal bases would leave the mod's relocations untested.
    ASSERT_NE(mod->loadedBase, mod->preferredBase);
}

void VelmhavenTest::Init() {
    ASSERT_TRUE(mod);
    ASSERT_TRUE(recorded->session.Init(recorded->session.mods.back())) << "Init faulted: " << recorded->recorder.faults.back().kind;
}

void VelmhavenTest::LoadAndInit() {
    Load();
    // A failed ASSERT in Load returns only from Load, so it is checked here.
    if (!HasFatalFailure()) Init();
}

void VelmhavenTest::Unload() {
    // The session owns the mod, so the pointer is dropped before the unload.
    mod = nullptr;
    recorded->session.UnloadLast();
}

std::vector<hostsim::CodeWrite> VelmhavenTest::ModWrites() const {
    std::vector<hostsim::CodeWrite> out;
    for (const hostsim::CodeWrite& w : hostsim::CodeWrites())
        if (w.module == "velmhaven") out.push_back(w);
    return out;
}

uint32_t VelmhavenTest::Relay() const {
    const uint8_t* p = hostsim::HostBytes(host::garden::RelayCallSite);
    uint32_t rel;
    std::memcpy(&rel, p + 1, 4);
    // Gives 0 when the site holds no E8 call.
    return p[0] == 0xE8 ? host::garden::RelayCallSite + 5 + rel : 0;
}

uint32_t VelmhavenTest::HookAddress() const { return hostsim::Host<uint32_t>(host::garden::TableHookOperand); }

bool VelmhavenTest::InImage(uint32_t address) const {
    // Subtracting after the lower check avoids overflow in base plus size; the end is exclusive.
    return mod && address >= mod->loadedBase && address - mod->loadedBase < mod->imageSize;
}
