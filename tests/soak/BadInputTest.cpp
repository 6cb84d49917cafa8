// The mods on the inputs a player or modder can get wrong: damaged land-table files, odd
// config.ini files, missing files and very long mod folder paths. Each row loads a fresh mod
// from a private folder into a fresh host; the mod must not crash, must leave the host as it
// would for a missing file when the input is unusable, and must still do the rest of Init.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/HostAddresses.h"
#include "hostsim/report/Describe.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/loader/SimulatedLoader.h"
#include "tests/landtable/LandShapes.h"
#include "tests/velmorb/AddressSpaceSqueeze.h"
#include "velmhaven/LandTable.h"
#include "velmhaven/LandTableWriter.h"
#include "velmhaven/SampleGarden.h"
#include "velmorb/ConfigFile.h"
#include "velmorb/PhysicsSource.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The test's temporary folders, removed when the program ends.
struct TempRoot {
    fs::path path = fs::temp_directory_path() / ("badinput_" + std::to_string(GetCurrentProcessId()));
    ~TempRoot() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A private copy of dist/<mod> (DLL and mod.ini only) in a fresh temporary folder.
fs::path ModCopy(const std::string& mod) {
    static TempRoot root;
    static int counter = 0;
    const fs::path folder = root.path / std::to_string(++counter) / mod;
    fs::create_directories(folder);
    for (const std::string& file : {std::string("mod.ini"), mod + ".dll"})
        fs::copy_file(fs::path(DIST_DIR) / mod / file, folder / file, fs::copy_options::overwrite_existing);
    return folder;
}

LandTable* HeroLandTable() {
    HMODULE data = GetModuleHandleA("Data_DLL_orig");
    return data ? reinterpret_cast<LandTable*>(GetProcAddress(data, "objLandTableHero")) : nullptr;
}

int ServiceCallsNamed(const std::string& slot) {
    int n = 0;
    for (const ServiceCall& c : ServiceCalls()) n += c.slot == slot;
    return n;
}

Bytes HostPhysics() {
    const uint8_t* p = HostBytes(host::physics::Table.address);
    return {p, p + host::physics::CharacterCount * host::physics::RecordSize};
}

// Calls a loaded mod's Init with a folder path of our choosing, as the loader would.
void InitWithPath(LoadedMod& mod, const std::string& path) {
    using Init = void(__cdecl*)(const char*, const LoaderServices*);
    auto init = reinterpret_cast<Init>(mod.Symbol("Init"));
    ASSERT_NE(init, nullptr);
    SetCurrentModName(mod.name);
    init(path.c_str(), Services());
}

void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A config.ini too large for the memory left: Init runs the heap out for real (the address
// space is reserved around it), frees what it read and carries on as with a missing file,
// although the file's first line names a change. With memory to spare the same file works.
// First of the tests: the heap room it measures depends on the address space that the loads
// and reads of earlier tests leave behind.
TEST(BadInput, VelmorbTreatsAConfigTooLargeForMemoryAsMissing) {
    const std::string text = ConfigTooBigForTheHeap(400000);
    for (const bool squeezed : {true, false}) {
        SCOPED_TRACE(squeezed ? "memory runs out" : "memory to spare");
        BuildHostWorld();
        ClearLoaderLogs();
        const Bytes before = HostPhysics();
        const fs::path folder = ModCopy("velmorb");
        WriteFile(folder / "config.ini", Bytes(text.begin(), text.end()));
        auto mod = LoadedMod::Load(folder.string());
        ASSERT_TRUE(mod) << mod.error();
        size_t roomBefore = 0, roomAfter = 0;
        if (squeezed) {
            AddressSpaceSqueeze squeeze(24u << 20);
            roomBefore = HeapRoom();
            mod->Init();
            roomAfter = HeapRoom();
        } else {
            mod->Init();
        }
        EXPECT_EQ(HostPhysics() != before, !squeezed);
        EXPECT_EQ(ServiceCallsNamed("SetCharacterStart"), 8);
        EXPECT_EQ(ServiceCallsNamed("SetCharacterAltStart"), 8);
        if (squeezed) {
            EXPECT_GE(roomAfter, roomBefore / 10 * 9) << "what Init read was not freed";
        }
    }
}

// What velmhaven's Init left in the host, written so that two loads at different bases
// compare equal: values that point into the mod's image are given relative to it.
std::vector<std::string> VelmhavenOutcome(const LoadedMod& mod) {
    auto word = [&](uint32_t v) {
        return v - mod.loadedBase < mod.imageSize ? "image+" + Hex32(v - mod.loadedBase) : Hex32(v);
    };
    auto bytes = [](const uint8_t* p, size_t n) { return HexBytes({p, p + n}, n); };
    std::vector<std::string> out;
    for (const CodeWrite& w : CodeWrites()) {
        if (w.module != "velmhaven") continue;
        uint32_t v = 0;
        std::memcpy(&v, &w.bytes[w.bytes.size() == 5 ? 1 : 0], 4);
        out.push_back(word(w.address) + (w.bytes.size() == 5 ? " call " + word(w.address + 5 + v) : " = " + word(v)));
    }
    for (const ServiceCall& c : ServiceCalls()) out.push_back(c.slot + " " + c.texts[0] + " " + c.texts[1]);
    out.push_back("texture list " + word(Host<uint32_t>(world::HeroTextureList)));
    out.push_back("hero table " + bytes(reinterpret_cast<const uint8_t*>(HeroLandTable()), sizeof(LandTable)));
    using world::SpoutObjects, world::SpoutObjectStride;
    for (HostAddress o : {world::RiverObject, SpoutObjects, SpoutObjects + SpoutObjectStride,
                          SpoutObjects + 2 * SpoutObjectStride, SpoutObjects + 3 * SpoutObjectStride, world::PotObject})
        out.push_back("object " + bytes(HostBytes(o), sizeof(SceneObject)));
    using host::garden::PointsA, host::garden::PointsB;
    out.push_back("points " + bytes(HostBytes(PointsA.address), sizeof(decltype(PointsA)::Type)) + " " +
                  bytes(HostBytes(PointsB.address), sizeof(decltype(PointsB)::Type)));
    return out;
}

// A garden file velmhaven cannot use, whatever the reason (a format fault, a size no memory
// holds, a land table it cannot install), leaves the host exactly as no file does; a sound one
// replaces the host's land table. The rest of Init happens either way.
TEST(BadInput, VelmhavenInstallsOnlyASoundGardenAndTreatsEveryOtherAsMissing) {
    const Bytes sample = ReadFile(fs::path(DIST_DIR) / "velmhaven" / "Landtables" / "VelmGardenHero.sa2blvl");
    ASSERT_GT(sample.size(), 64u);
    uint32_t table, chunkList;
    std::memcpy(&table, &sample[8], 4);
    std::memcpy(&chunkList, &sample[12], 4);
    const uint64_t huge = 0xE0000000u;   // 3.5 GiB, written sparse
    auto sparse = [](const fs::path& p, Bytes head, uint64_t size) {
        const Bytes end = {'E', 'N', 'D', 0};
        WriteFile(p, head);
        fs::resize_file(p, size - end.size());
        std::ofstream(p, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(end.data()), 4);
    };
    // The shipped file with one thing changed.
    auto damaged = [&](void (*damage)(Bytes&)) {
        return [&sample, damage](const fs::path& p) {
            Bytes b = sample;
            damage(b);
            WriteFile(p, b);
        };
    };
    auto entryCount = [&](uint8_t n) {
        return [&sample, &table, n](const fs::path& p) {
            Bytes b = sample;
            b[table] = n, b[table + 1] = 0;
            WriteFile(p, b);
        };
    };
    const struct Row {
        const char* what;
        std::function<void(const fs::path&)> write;   // null: no file; the first row
        bool installs;                                // the file's land table replaces the host's
    } rows[] = {
        {"no file", nullptr, false},
        {"the shipped file", [&](const fs::path& p) { WriteFile(p, sample); }, true},
        {"the land table as the data block's last record, its entry array at the block's first byte",
         [&](const fs::path& p) {
             LandDescription d = SampleGarden();
             d.tableLast = true;
             WriteFile(p, WriteLandFile(d));
         }, true},
        {"16 MiB of vertex-set lists sharing their tails",
         [&](const fs::path& p) { WriteFile(p, WriteLandFile(ShapedLand(LandShape::SuffixLists, 16u << 20))); }, true},
        {"empty file", damaged([](Bytes& b) { b.clear(); }), false},
        {"version 2, which the reader refuses", damaged([](Bytes& b) { b[7] = 2; }), false},
        {"variant-1 magic with variant-2 low bits", damaged([](Bytes& b) { b[3] = 'L'; }), false},
        {"cut in the data block", damaged([](Bytes& b) { b.resize(b.size() / 2); }), false},
        {"chunk list beyond the file", damaged([](Bytes& b) { Put32(b, 12, 0xFFFFFFF0u); }), false},
        {"land table outside the block", damaged([](Bytes& b) { Put32(b, 8, 0x7FFFFFFCu); }), false},
        {"no END tag", damaged([](Bytes& b) { b.resize(b.size() - 4); }), false},
        {"entry count 2 (the mod needs 4)", entryCount(2), false},
        {"three entries", entryCount(3), false},
        {"entry 2 without an object", [&](const fs::path& p) {
             LandDescription d = SampleGarden();
             d.entries[2].object = -1;
             WriteFile(p, WriteLandFile(d));
         }, false},
        {"a data block of 3.5 GiB", [&](const fs::path& p) {
             Bytes head(sample.begin(), sample.begin() + chunkList);
             const uint32_t at = static_cast<uint32_t>(huge - 4);
             std::memcpy(&head[12], &at, 4);
             sparse(p, head, huge);
         }, false},
        {"an opaque chunk of 3.5 GiB", [&](const fs::path& p) {
             Bytes head(sample.begin(), sample.begin() + chunkList);
             const uint32_t chunk[2] = {0x47494642, static_cast<uint32_t>(huge - chunkList - 12)};
             head.insert(head.end(), reinterpret_cast<const uint8_t*>(chunk), reinterpret_cast<const uint8_t*>(chunk) + 8);
             sparse(p, head, huge);
         }, false},
    };
    std::vector<std::string> missing;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BuildHostWorld();
        ClearLoaderLogs();
        LandTable* hero = HeroLandTable();
        ASSERT_NE(hero, nullptr);
        const Bytes before(reinterpret_cast<uint8_t*>(hero), reinterpret_cast<uint8_t*>(hero) + sizeof(LandTable));
        const fs::path folder = ModCopy("velmhaven");
        const fs::path file = folder / "Landtables" / "VelmGardenHero.sa2blvl";
        if (row.write) {
            fs::create_directories(file.parent_path());
            row.write(file);
        }
        auto mod = LoadedMod::Load(folder.string());
        ASSERT_TRUE(mod) << mod.error();
        mod->Init();
        EXPECT_EQ(std::memcmp(before.data(), hero, sizeof(LandTable)) != 0, row.installs);
        // The three file substitutions and the patched hook the host will call.
        EXPECT_EQ(ServiceCallsNamed("SubstituteFile"), 3);
        EXPECT_NE(Host<uint32_t>(host::garden::TableHookOperand), 0u);
        const std::vector<std::string> outcome = VelmhavenOutcome(*mod);
        if (!row.write) missing = outcome;
        if (row.installs) EXPECT_NE(outcome, missing);
        else EXPECT_EQ(outcome, missing);
        std::error_code ignored;
        fs::remove(file, ignored);   // the sparse files are large on paper
    }
}

enum class ConfigIs { Missing, File, Folder };

struct ConfigRow {
    const char* what;
    ConfigIs is;
    std::string text;
    bool changesPhysics;
};

// The embedded physics table, as built.
const Bytes& PhysicsTable() {
    static const Bytes table = ReadFile(VELMORB_PHYSICS_TABLE);
    return table;
}

// Each row's host table is also what velmorb-config's reading of the same file says: the
// plan of LoadConfigFile's document applied to the table as it was.
TEST(BadInput, VelmorbReadsAnyConfigWithoutHarmAndStillRegistersTheStartRecords) {
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
    const ConfigRow rows[] = {
        {"a working config", ConfigIs::File, "Sonic=shadow\n", true},
        {"no config.ini", ConfigIs::Missing, "", false},
        {"a folder named config.ini", ConfigIs::Folder, "", false},
        {"empty file", ConfigIs::File, "", false},
        {"binary junk", ConfigIs::File, junk, false},
        {"one 5000-byte line", ConfigIs::File, std::string(5000, 'x') + "\n", false},
        {"NUL bytes and a lone CR", ConfigIs::File, std::string("Son\0ic=shadow\rTails=amy\n", 24), false},
        {"key with a space before =", ConfigIs::File, "Sonic =shadow\n", false},
        {"entry under a header", ConfigIs::File, "[x]\nSonic=shadow\n", false},
        {"value naming no source", ConfigIs::File, "Sonic=nobody\n", false},
        {"CR LF line ends", ConfigIs::File, "Sonic=shadow\r\nTails=amy\r\n", true},
        {"Ctrl-Z right after the value: text mode ends the file there", ConfigIs::File, "Sonic=shadow\x1Ajunk\n", true},
        {"Ctrl-Z before the first entry", ConfigIs::File, "\x1ASonic=shadow\n", false},
        {"CR-only line ends: only the first line counts", ConfigIs::File, "Tails=amy\rSonic=shadow\r", true},
        {"a byte-order mark spoils the first key", ConfigIs::File, "\xEF\xBB\xBFSonic=shadow\n", false},
        {"a byte-order mark before a header makes it an entry", ConfigIs::File, "\xEF\xBB\xBF[x]\nSonic=shadow\n", true},
        {"[] returns to the unnamed section", ConfigIs::File, "[x]\nTails=amy\n[]\nSonic=shadow\n", true},
        {"text after a header's ] is ignored", ConfigIs::File, "[x] Sonic=shadow\n", false},
        {"UTF-16 text", ConfigIs::File, std::string("\xFF\xFES\0o\0n\0i\0c\0=\0a\0m\0y\0\r\0\n\0", 24), false},
    };
    FillPhysicsSourceIndex();
    ASSERT_EQ(PhysicsTable().size(), 5280u);
    for (const ConfigRow& row : rows) {
        SCOPED_TRACE(row.what);
        BuildHostWorld();
        ClearLoaderLogs();
        const Bytes before = HostPhysics();
        const fs::path folder = ModCopy("velmorb");
        if (row.is == ConfigIs::File) WriteFile(folder / "config.ini", Bytes(row.text.begin(), row.text.end()));
        if (row.is == ConfigIs::Folder) fs::create_directories(folder / "config.ini" / "inside");
        auto mod = LoadedMod::Load(folder.string());
        ASSERT_TRUE(mod) << mod.error();
        mod->Init();
        EXPECT_EQ(HostPhysics() != before, row.changesPhysics);
        EXPECT_EQ(ServiceCallsNamed("SetCharacterStart"), 8);
        EXPECT_EQ(ServiceCallsNamed("SetCharacterAltStart"), 8);

        IniDocument document;
        LoadConfigFile((folder / "config.ini").string(), document);
        Bytes expected = before;
        ApplyPhysicsPlan(PlanPhysicsSources(document), PhysicsTable().data(), PhysicsTable().size(), expected.data());
        EXPECT_EQ(HostPhysics(), expected) << "the mod did not do what the checker's reading says";
    }
}

// The loader hands the folder path as a string of any length; the mods build file names from
// it with no fixed buffer. A path that names nothing behaves as missing files.
TEST(BadInput, LongModFolderPathsBehaveAsMissingFiles) {
    for (size_t length : {259u, 260u, 300u, 1000u, 40000u}) {
        SCOPED_TRACE(length);
        const std::string path = "C:\\" + std::string(length - 3, 'd');
        {
            BuildHostWorld();
            ClearLoaderLogs();
            const Bytes before = HostPhysics();
            auto mod = LoadedMod::Load(ModCopy("velmorb").string());
            ASSERT_TRUE(mod) << mod.error();
            InitWithPath(*mod, path);
            EXPECT_EQ(HostPhysics(), before);
            EXPECT_EQ(ServiceCallsNamed("SetCharacterStart"), 8);
        }
        {
            BuildHostWorld();
            ClearLoaderLogs();
            LandTable* hero = HeroLandTable();
            Bytes before(reinterpret_cast<uint8_t*>(hero), reinterpret_cast<uint8_t*>(hero) + sizeof(LandTable));
            auto mod = LoadedMod::Load(ModCopy("velmhaven").string());
            ASSERT_TRUE(mod) << mod.error();
            InitWithPath(*mod, path);
            EXPECT_EQ(std::memcmp(before.data(), hero, sizeof(LandTable)), 0);
            EXPECT_EQ(ServiceCallsNamed("SubstituteFile"), 3);
        }
    }
}

}  // namespace
