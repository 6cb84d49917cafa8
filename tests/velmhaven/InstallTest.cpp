// Init with a sound garden file: the 19 code patches, then the host data, in the set order.
#include <algorithm>
#include <cstring>

#include "framework/HostAccess.h"
#include "tests/velmhaven/VelmhavenFixture.h"
#include "velmhaven/LandTableFile.h"

namespace {

using hostsim::Host;
using hostsim::HostBytes;

// The displacement counts from the end of the five-byte call and is stored low byte first. For
// site 0x54CF9D and target 0x6FE430 it is 0x6FE430 - 0x54CFA2 = 0x1B148E, giving E8 8E 14 1B 00.
// Unsigned wraparound gives the right bytes for a target below the site too.
std::vector<uint8_t> CallBytes(uint32_t site, uint32_t target) {
    const uint32_t rel = target - (site + 5);
    return {0xE8, static_cast<uint8_t>(rel), static_cast<uint8_t>(rel >> 8), static_cast<uint8_t>(rel >> 16),
            static_cast<uint8_t>(rel >> 24)};
}

// Reads the first four bytes as a little-endian word. A shorter write is padded with zeros instead
// of being read past its end.
uint32_t Word(const std::vector<uint8_t>& b) {
    uint32_t v = 0;
    std::memcpy(&v, b.data(), std::min<size_t>(4, b.size()));
    return v;
}

// As floats, 0.0f and -0.0f compare equal; as bits they are 0 and 0x80000000, so a wrong sign
// shows.
uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// The mod is loaded into the test's own process, so an address taken from a patched operand can be
// read directly. It must point to four readable bytes.
uint32_t BitsAt(uint32_t address) { return *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(address)); }

TEST_F(VelmhavenTest, PatchesTheNineteenSitesInOrderWithOneWriteEach) {
    WriteGarden(TestGarden());
    // Taken before loading, so the difference at the end counts this mod's run alone: one process
    // handle request serves all 19 writes.
    const int handles = hostsim::Counters("velmhaven").getCurrentProcess;
    LoadAndInit();
    const std::vector<hostsim::CodeWrite> w = ModWrites();
    ASSERT_EQ(w.size(), 19u);

    // The order is that of the writes, not of the addresses: 0x57E262 stands between two 0x52B9xx
    // sites. The checks below go by index: 0 to 8 and 13 are calls to one target, 9 to 11, 14 to
    // 16 and 18 are address operands, 12 is an immediate and 17 is the call to the relay.
    const uint32_t sites[19] = {0x54CF9D, 0x54CFEE, 0x54D03F, 0x54D090, 0x54D0E1, 0x54CF4C, 0x54CE6D,
                                0x52B408, 0x52B430, 0x52B8F9, 0x52B901, 0x52B90A, 0x52B914, 0x57E262,
                                0x52B91F, 0x52B927, 0x52B930, 0x54D3F4, 0x54D3AB};
    for (int i = 0; i < 19; ++i) EXPECT_EQ(w[i].address, sites[i]) << "patch " << i + 1;

    // Ten calls to 0x6FE430, their displacements fixed by the sites alone.
    EXPECT_EQ(w[0].bytes, (std::vector<uint8_t>{0xE8, 0x8E, 0x14, 0x1B, 0x00}));
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13}) {
        EXPECT_EQ(w[i].bytes, CallBytes(sites[i], 0x6FE430)) << "patch " << i + 1;
        // The bytes found before the write must be a complete call at the same site, which shows
        // that the patch covers exactly one instruction.
        EXPECT_EQ(w[i].before, CallBytes(sites[i], hostsim::world::OriginalCallTarget)) << "patch " << i + 1;
    }

    // Operands: addresses of the mod's floats, the immediate as a value.
    for (int i : {9, 10, 11, 14, 15, 16, 18}) {
        EXPECT_EQ(w[i].bytes.size(), 4u) << "patch " << i + 1;
        EXPECT_TRUE(InImage(Word(w[i].bytes))) << "patch " << i + 1;
    }
    // This operand holds the number 0xE040 itself, so it is left out of the image check above.
    EXPECT_EQ(w[12].bytes, (std::vector<uint8_t>{0x40, 0xE0, 0x00, 0x00}));
    // Writes 9 and 14 give the start of two groups of three floats. The other operands must lie 4
    // and 8 bytes further on, so each group is contiguous in the mod's image.
    const uint32_t c = Word(w[9].bytes), b = Word(w[14].bytes);
    EXPECT_EQ(Word(w[10].bytes), c + 4);
    EXPECT_EQ(Word(w[11].bytes), c + 8);
    EXPECT_EQ(Word(w[15].bytes), b + 4);
    EXPECT_EQ(Word(w[16].bytes), b + 8);
    EXPECT_EQ(BitsAt(c), Bits(-100.0f));
    EXPECT_EQ(BitsAt(c + 4), Bits(0.0f));
    EXPECT_EQ(BitsAt(c + 8), Bits(100.0f));
    EXPECT_EQ(BitsAt(b), Bits(33.5f));
    EXPECT_EQ(BitsAt(b + 4), 0x3FF33333u);   // -0.1f + 2.0f in single precision
    EXPECT_EQ(BitsAt(b + 8), Bits(-33.5f));

    // The relay and the hook: routines of the rebased DLL, found in its debug file's symbol table.
    const uint32_t relayRva = hostsim::SymbolRva(symbolFile, "velmhaven_GardenPointRelay");
    const uint32_t hookRva = hostsim::SymbolRva(symbolFile, "_GardenTableHook");
    // With an offset of zero, the comparisons below would be against the module's base.
    ASSERT_NE(relayRva, 0u);
    ASSERT_NE(hookRva, 0u);
    EXPECT_EQ(w[17].bytes, CallBytes(0x54D3F4, mod->loadedBase + relayRva));
    EXPECT_EQ(w[17].before, CallBytes(0x54D3F4, 0x57E4F0));
    // Decodes the call from host memory, so the write is shown to be in force and not merely
    // logged.
    EXPECT_EQ(Relay(), mod->loadedBase + relayRva);
    // This operand holds the routine's absolute address, unlike the call at 0x54D3F4, which holds
    // a distance.
    EXPECT_EQ(Word(w[18].bytes), mod->loadedBase + hookRva);
    EXPECT_EQ(Word(w[18].before), 0x54CD40u);
    EXPECT_EQ(hostsim::Counters("velmhaven").getCurrentProcess - handles, 1);
}

TEST_F(VelmhavenTest, InstallsTheFileInPlaceOfTheHeroGarden) {
    WriteGarden(TestGarden());
    // Both copies must be taken before loading. Init changes the land table in place, so a pointer
    // kept here would show the new contents.
    const hostsim::ImageSnapshot before = hostsim::Snapshot();
    const LandTable original = *HeroLandTable();
    LoadAndInit();
    LandTable* L = HeroLandTable();
    ASSERT_STREQ(L->textureName, "velm_ghero_tex") << "garden installed";

    // Order of the steps: all code patches, then the lookups, then the three substitutions.
    const std::vector<hostsim::HostCall> lookups = hostsim::CallsTo(host::garden::LookupData);
    // The names in the order Init must ask for them. objLandTableHero is not among them; it is the
    // hook that looks that name up through this routine.
    const char* const names[] = {"texlist_al_stg_hero_tex", "object_ghero_nc_river00_river00",
                                 "object_ghero_nc_spout00_spout00", "object_ghero_nc_spout01_spout01",
                                 "object_ghero_nc_spout02_spout02", "object_ghero_nc_spout03_spout03",
                                 "object_ghero_nc_pot_pot"};
    ASSERT_EQ(lookups.size(), 7u);
    EXPECT_EQ(hostsim::Calls().size(), 7u) << "Init calls no other host routine";
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(lookups[i].args[0])), names[i]);
    // Code writes, host calls and service calls carry comparable sequence numbers, so comparing
    // the last of one step with the first of the next proves the order of whole steps.
    EXPECT_LT(ModWrites().back().sequence, lookups.front().sequence);
    const std::vector<hostsim::ServiceCall>& services = hostsim::ServiceCalls();
    ASSERT_EQ(services.size(), 3u);
    const char* const pairs[3][2] = {
        {"resource\\gd_PC\\set_chao_hero_u.bin", "resource\\gd_PC\\set_chao_ark_u.bin"},
        {"resource\\gd_PC\\set_chao_hero_s.bin", "resource\\gd_PC\\set_chao_ark_s.bin"},
        {"resource\\gd_PC\\ADX\\chao_g_bgm_h.adx", "resource\\gd_PC\\ADX\\chao_g_bgm_ark.adx"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(services[i].slotOffset, 52u);
        EXPECT_EQ(services[i].texts[0], pairs[i][0]);
        EXPECT_EQ(services[i].texts[1], pairs[i][1]);
        EXPECT_LT(lookups.back().sequence, services[i].sequence);
    }

    // Texture list: only the first word changes, to the mod's 43 zeroed entries.
    const uint32_t entries = Host<uint32_t>(hostsim::world::HeroTextureList);
    // The host's list keeps its count of 32, although its first word now leads to an array of 43
    // entries. The land table's own list, checked below, shares that array and gives the full
    // count.
    EXPECT_TRUE(InImage(entries));
    EXPECT_EQ(Host<uint32_t>(hostsim::world::HeroTextureList + 4), 32u);
    EXPECT_EQ(Host<uint32_t>(hostsim::world::HeroTextureList + 8), 0x00C0FFEEu);
    const auto* list = static_cast<const uint32_t*>(L->textureList);
    ASSERT_TRUE(InImage(AddressOf(list)));
    EXPECT_EQ(list[0], entries);
    EXPECT_EQ(list[1], 43u);
    EXPECT_EQ(Bytes(reinterpret_cast<void*>(entries), 43 * 12), std::vector<uint8_t>(43 * 12, 0));

    // L: the file's bytes 0x00 to 0x17 (the entry array relocated into the reader's block),
    // then the mod's texture name and list.
    EXPECT_NE(std::memcmp(&original, L, sizeof original), 0);
    // Compared in two pieces because the four bytes at 0x10 are the entry array's pointer, which
    // the reader relocates and which therefore differs from the file.
    EXPECT_EQ(Bytes(L, 0x10), std::vector<uint8_t>(garden.begin() + layout.table, garden.begin() + layout.table + 0x10));
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(L) + 0x14, 4),
              std::vector<uint8_t>(garden.begin() + layout.table + 0x14, garden.begin() + layout.table + 0x18));
    EXPECT_EQ(L->entryCount, 5);
    // The block's address in memory is not known beforehand, so distances are compared: an object
    // must lie as far from the entry array as it does in the file.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AddressOf(L->entries[i].object) - AddressOf(L->entries), layout.objects[i] - layout.entries) << i;
    EXPECT_TRUE(InImage(AddressOf(L->textureName)));
    EXPECT_STREQ(L->textureName, "velm_ghero_tex");

    // Copies: entry 3's object over the river, entry 0's over the spouts and the pot; the
    // copies keep pointing into the data block.
    EXPECT_EQ(Bytes(HostBytes(hostsim::world::RiverObject), 52), Bytes(L->entries[3].object, 52));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bytes(HostBytes(hostsim::world::SpoutObjects + hostsim::world::SpoutObjectStride * i), 52), Bytes(L->entries[0].object, 52)) << i;
    EXPECT_EQ(Bytes(HostBytes(hostsim::world::PotObject), 52), Bytes(L->entries[0].object, 52));
    EXPECT_EQ(reinterpret_cast<SceneObject*>(HostBytes(hostsim::world::PotObject))->child, L->entries[0].object->child);

    // Only entry 3 loses its format flag.
    EXPECT_EQ(L->entries[3].flags, 0x5u);
    EXPECT_EQ(L->entries[0].flags, kFormatModelFlag);
    EXPECT_EQ(L->entries[4].flags, 0x9u);

    // The two point tables, bit for bit.
    const float a[16][3] = {{-100, 0.5f, -100}, {22, 0.5f, -81}, {-70, 0.5f, -59}, {19, 0.5f, 18},
                            {140, 0.5f, 98},    {36, 0.5f, 90},  {52, 0.5f, -9},   {202, 0.5f, -121},
                            {-31, 0.5f, -78},   {33, 0.5f, -56}, {-86, 0.5f, 8},   {138, 0.5f, 47},
                            {-25, 0.5f, 53},    {-6, 0.5f, -16}, {77, 0.5f, 73},   {-1.7f, 0.5f, 70.3f}};
    const float bt[7][3] = {{-65, 0, -130}, {130, 0, 65}, {130, 0, -130}, {-35, 0, 35},
                            {-35, 0, -100}, {100, 0, 35}, {100, 0, -100}};
    // Each point is three floats, 12 bytes, so the last entry of the first table starts at
    // 0x1366320 + 12 * 15 = 0x13663D4.
    for (int e = 0; e < 16; ++e)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Host<uint32_t>(0x1366320 + 12 * e + 4 * k), Bits(a[e][k])) << e << "," << k;
    for (int e = 0; e < 7; ++e)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Host<uint32_t>(0x1366BA8 + 12 * e + 4 * k), Bits(bt[e][k])) << e << "," << k;
    // The x and z of that last entry, -1.7f and 70.3f, given as fixed bit patterns so that they do
    // not depend on how the literals above were converted.
    EXPECT_EQ(Host<uint32_t>(0x13663D4), 0xBFD9999Au);
    EXPECT_EQ(Host<uint32_t>(0x13663DC), 0x428C999Au);

    // Nothing else in the host changed.
    struct Range {
        uint32_t start, size;
    };
    // Every range Init may change in the host. The texture list gets only its first word; the code
    // patches are added below from the log of writes.
    std::vector<Range> allowed = {{hostsim::world::HeroTextureList, 4}, {hostsim::world::RiverObject, 52},
                                  {hostsim::world::PotObject, 52},      {0x1366320, 16 * 12},
                                  {0x1366BA8, 7 * 12}};
    // The objects are 0x40 bytes apart but 52 bytes long, so a change in the 12 bytes between two
    // of them is still reported.
    for (int i = 0; i < 4; ++i) allowed.push_back({hostsim::world::SpoutObjects + 0x40u * i, 52});
    for (const hostsim::CodeWrite& w : ModWrites()) allowed.push_back({w.address, static_cast<uint32_t>(w.bytes.size())});
    for (const hostsim::ChangedRange& r : hostsim::Diff(before, hostsim::Snapshot())) {
        const bool inside = std::any_of(allowed.begin(), allowed.end(), [&](const Range& ok) {
            // A changed range must fit whole inside one allowed range. Eight changed bytes
            // starting 48 bytes into a 52-byte object would end at 56 and fail.
            return r.start >= ok.start && r.start + r.after.size() <= ok.start + ok.size;
        });
        EXPECT_TRUE(inside) << "unexpected write at 0x" << std::hex << r.start << ", " << std::dec << r.after.size()
                            << " bytes";
    }
}

// Each point table gets its own entries and no more: a pattern laid over each table and one
// entry on either side shows a point written one entry too far (or too early), whatever value
// the stray write carries.
TEST_F(VelmhavenTest, WritesEachPointTableAndNothingAroundIt) {
    WriteGarden(TestGarden());
    const struct Table {
        const char* name;
        uint32_t start, entries;
    } tables[] = {{"HostGardenPointsA", 0x1366320, 16}, {"HostGardenPointsB", 0x1366BA8, 7}};
    const std::vector<uint8_t> pattern(12, 0xA5);
    // Has to come before Init. For the first table this fills 18 entries, 216 bytes from
    // 0x1366314: one entry before, the 16 of the table and one after.
    for (const Table& t : tables) std::memset(HostBytes(t.start - 12), 0xA5, (t.entries + 2) * 12);
    LoadAndInit();
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Bytes(HostBytes(t.start - 12), 12), pattern) << "the entry before the table";
        EXPECT_EQ(Bytes(HostBytes(t.start + 12 * t.entries), 12), pattern) << "the entry after the table";
        // An entry still holding the whole pattern was skipped by Init.
        for (uint32_t e = 0; e < t.entries; ++e) EXPECT_NE(Bytes(HostBytes(t.start + 12 * e), 12), pattern) << e;
    }
}

TEST_F(VelmhavenTest, ClearsEntryThreesFormatFlagWhetherOrNotItWasSet) {
    for (uint32_t flags : {kFormatModelFlag | 0x5u, 0x5u}) {
        SCOPED_TRACE(flags);
        // Both passes share one fixture, so what SetUp did once is repeated here. The land table
        // belongs to the data module and is put back separately from the host world.
        hostsim::BuildHostWorld();
        std::memcpy(HeroLandTable(), savedHero, sizeof savedHero);
        LandDescription d = TestGarden();
        d.entries[3].flags = flags;
        // The model's kind has to match the flag: in TestGarden the entries with the format flag
        // have List models, so without the flag this one becomes Basic.
        if (!(flags & kFormatModelFlag)) d.models[3].kind = LandModelKind::Basic;
        WriteGarden(d);
        LoadAndInit();
        ASSERT_STREQ(HeroLandTable()->textureName, "velm_ghero_tex") << "garden installed";
        EXPECT_EQ(HeroLandTable()->entries[3].flags, 0x5u);
        // Unloads the mod so that the next pass loads it afresh and runs Init on the restored
        // host.
        Unload();
    }
}

}  // namespace
