// Every lifecycle a loader can give a mod, in one process: load, Init, Init again, frames of
// play, FreeLibrary, and the host's next frame. A second Init must change nothing; after the
// unload no host data may point into the released image, and the host's next frame must run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostFrame.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/PlayScript.h"
#include "hostsim/loader/RecordingFileOpens.h"
#include "hostsim/worker/Session.h"
#include "kestrun/StageTables.h"
#include "velmhaven/LandTable.h"

using namespace hostsim;

namespace {

// Bytes as hex text, so that a failure shows them readably.
std::string BytesAt(const void* p, size_t n) {
    std::string s;
    char hex[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<const uint8_t*>(p)[i]);
        s += hex;
    }
    return s;
}
std::string HostBytesAt(HostAddress a, size_t n) { return BytesAt(HostBytes(a), n); }

std::string HeroLandTableBytes() { return BytesAt(HeroLandTable(), sizeof(LandTable)); }

// What the loader's logs and the host hold at one moment.
struct Observed {
    size_t codeWrites, serviceCalls, fileOpens, hostCalls;
    int virtualAllocs;
    ImageSnapshot image;
    std::string heroLandTable;   // lives in the data module, outside the host range
};

Observed Observe(const std::string& mod) {
    return {CodeWrites().size(), ServiceCalls().size(), FileOpens().size(), Calls().size(),
            Counters(mod).virtualAlloc, Snapshot(), HeroLandTableBytes()};
}

// A few frames of the default script's play through the session: the mod's OnFrame, then the
// host's code that reaches the mod. kestrun hands the host its camera lock in these frames.
void PlayFrames(Session& session) {
    const std::vector<FrameState> script = DefaultPlayScript();
    int played = 0;
    for (const FrameState& f : script) {
        if (f.mode != 16 || played == 3) continue;
        session.Frame(f, ++played);
    }
    ASSERT_EQ(played, 3) << "the default script has frames of play";
    for (const SessionMod& m : session.mods)
        EXPECT_FALSE(m.faulted) << m.mod->name << ": " << StepName(session.recorder.faults.back().step) << ": "
                                << session.recorder.faults.back().kind;
}

struct ImageRange {
    uint32_t base, size;
    bool Contains(uint32_t v) const { return v - base < size; }
};

// Aligned host words that changed since before the load to a value in the range: the host's
// data words are aligned (host code, where operands are not, is compared byte for byte in
// ReloadTest.cpp). A word that held such a value before is a number of the host's, wherever
// Windows put the image.
std::vector<std::string> WordsInto(const ImageRange& image, const ImageSnapshot& hostBefore, const LandTable& tableBefore) {
    std::vector<std::string> found;
    auto scan = [&](const std::string& where, const uint8_t* bytes, const uint8_t* before, uint32_t address, size_t size) {
        for (size_t i = 0; i + 4 <= size; i += 4) {
            uint32_t v, was;
            std::memcpy(&v, bytes + i, 4);
            std::memcpy(&was, before + i, 4);
            if (v == was || !image.Contains(v)) continue;
            char text[96];
            std::snprintf(text, sizeof text, "%s 0x%X holds 0x%X", where.c_str(), address + static_cast<uint32_t>(i), v);
            found.push_back(text);
        }
    };
    scan("host", HostBytes(host::ImageStart), hostBefore.data(), host::ImageStart, host::ImageEnd - host::ImageStart);
    scan("objLandTableHero", reinterpret_cast<const uint8_t*>(HeroLandTable()),
         reinterpret_cast<const uint8_t*>(&tableBefore), AddressOf(HeroLandTable()), sizeof(LandTable));
    return found;
}

// The host records whose stores the mod records and gives back at unload.
std::vector<std::pair<const void*, size_t>> RestoredRecords(const std::string& mod) {
    std::vector<std::pair<const void*, size_t>> out;
    if (mod == "kestrun") {
        for (HostAddress entry : host::stage::RosterEntries) out.push_back({HostBytes(entry), sizeof(HostObjectEntry)});
        out.push_back({HostBytes(host::stage::SequenceRecords.address), sizeof(HostSequenceRecord[14])});
    } else if (mod == "velmhaven") {
        out.push_back({HeroLandTable(), sizeof(LandTable)});
        out.push_back({HostBytes(LookupDataObject("texlist_al_stg_hero_tex")), 4});
    }
    return out;
}

// The host built afresh, its logs emptied, then a session that loads the mod. The session
// records with the program's shared recorder: a recorder made and freed per test moves where
// the mods load, and velmhaven can then load where a plain number that the dist garden copies
// into the spout objects (0x53E3730) reads as an address inside its image.
struct LoadedSession {
    explicit LoadedSession(const std::string& name) {
        BuildHostWorld();
        ClearLoaderLogs();
        ClearCalls();
        hostBefore = Snapshot();
        std::memcpy(&tableBefore, HeroLandTable(), sizeof tableBefore);
        const Result<SessionMod*> result = session.Load(std::string(DIST_DIR) + "/" + name);
        EXPECT_TRUE(result) << result.error();
        loaded = result ? *result : nullptr;
        mod = loaded ? loaded->mod.get() : nullptr;
    }
    void Init() { EXPECT_TRUE(session.Init(*loaded)) << "Init faulted: " << session.recorder.faults.back().kind; }
    void Unload() {   // FreeLibrary while the process goes on
        mod = nullptr;
        loaded = nullptr;
        session.UnloadLast();
    }

    Session session{ActiveRecorder()};
    ImageSnapshot hostBefore;     // the host as built, before the mod loaded
    LandTable tableBefore{};
    SessionMod* loaded = nullptr;
    LoadedMod* mod = nullptr;
};

class Lifecycle : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        load = std::make_unique<LoadedSession>(GetParam());
        ASSERT_TRUE(load->mod);
    }
    std::unique_ptr<LoadedSession> load;
};

TEST_P(Lifecycle, ASecondInitChangesNothing) {
    load->Init();
    const Observed first = Observe(load->mod->name);
    ASSERT_GT(first.codeWrites + first.serviceCalls, 0u) << "the first Init changes the host";

    load->Init();
    const Observed second = Observe(load->mod->name);
    EXPECT_EQ(second.codeWrites, first.codeWrites) << "no host code patched";
    EXPECT_EQ(second.serviceCalls, first.serviceCalls) << "no loader service called";
    EXPECT_EQ(second.fileOpens, first.fileOpens) << "no file opened";
    EXPECT_EQ(second.hostCalls, first.hostCalls) << "no host routine called";
    EXPECT_EQ(second.virtualAllocs, first.virtualAllocs) << "no detour block allocated";
    EXPECT_TRUE(second.image == first.image) << "no host byte changed";
    EXPECT_EQ(second.heroLandTable, first.heroLandTable);

    // The host runs what the first Init installed as before (a doubled detour would recurse here).
    PlayFrames(load->session);
}

TEST_P(Lifecycle, AfterUnloadNoHostDataLeadsIntoTheImageAndTheHostPlaysOn) {
    std::vector<std::string> before;
    for (const auto& [p, n] : RestoredRecords(load->mod->name)) before.push_back(BytesAt(p, n));

    load->Init();
    PlayFrames(load->session);
    const ImageRange image{load->mod->loadedBase, load->mod->imageSize};
    const std::string name = load->mod->name;
    load->Unload();

    EXPECT_EQ(WordsInto(image, load->hostBefore, load->tableBefore), std::vector<std::string>{});
    const auto restored = RestoredRecords(name);
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ(BytesAt(restored[i].first, restored[i].second), before[i]) << "record " << i << " given back whole";

    // What the mod handed over through a call cannot be taken back: the host keeps kestrun's
    // camera lock. Everything else the host's frame reaches must run. With no mod loaded the
    // session's frame runs no host code, so the host's own code runs here directly.
    std::vector<std::string> handed;
    for (const HostEntry& e : HostFrameEntries()) {
        if (image.Contains(e.entry)) {
            handed.push_back(e.what);
            continue;
        }
        SCOPED_TRACE(e.what);
        ClearCalls();
        RunHostEntry(e);
    }
    EXPECT_EQ(handed, name == "kestrun" ? std::vector<std::string>{"routine named \"LockCam\""}
                                        : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EachMod, Lifecycle, testing::Values("velmhaven", "kestrun", "velmorb"));

// Unload puts a word back only while it still holds the mod's value: a roster entry that the
// host (or another mod) has rewritten since keeps that writer's value.
TEST(LifecycleKestrun, UnloadLeavesARosterEntryAnotherWriterChanged) {
    LoadedSession load("kestrun");
    ASSERT_TRUE(load.mod);
    const HostAddress changed = host::stage::RosterEntries[3], untouched = host::stage::RosterEntries[4];
    const std::string untouchedBefore = HostBytesAt(untouched, sizeof(HostObjectEntry));
    load.Init();
    HostObjectEntry other{{1, 1, 1, 1}, 5.0f, 0x401000, nullptr};
    std::memcpy(HostBytes(changed), &other, sizeof other);
    load.Unload();
    EXPECT_EQ(HostBytesAt(changed, sizeof other), BytesAt(&other, sizeof other));
    EXPECT_EQ(HostBytesAt(untouched, sizeof(HostObjectEntry)), untouchedBefore);
}

}  // namespace
