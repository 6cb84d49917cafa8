// A mod loaded, unloaded and loaded again in one process, the host left as the first unload
// left it: no host code may still lead into the unloaded image, and the second load must
// change the host and behave exactly as the first did.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/report/Describe.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/PlayScript.h"
#include "hostsim/worker/Session.h"

using namespace hostsim;

namespace {

std::vector<uint8_t> HostCode() { return {HostBytes(kHostCodeStart), HostBytes(kHostCodeEnd)}; }

// What the mod's Init wrote into host code, as the reports describe it: addresses inside the
// mod's image are named by their offset in it, so that two loads at different bases compare equal.
struct NormalWrite {
    HostAddress address;
    std::vector<uint8_t> before;
    std::string value;
    bool operator==(const NormalWrite&) const = default;
    friend void PrintTo(const NormalWrite& w, std::ostream* os) {
        *os << std::hex << "0x" << w.address << " " << w.value << " over";
        for (uint8_t b : w.before) *os << " " << static_cast<int>(b);
    }
};

std::vector<NormalWrite> InitWrites(size_t first, const LoadedMod& m) {
    AddressBook book;
    book.ranges.push_back({m.name, m.loadedBase, m.imageSize, true, {}, {}});
    std::vector<NormalWrite> out;
    for (size_t i = first; i < CodeWrites().size(); ++i) {
        const CodeWrite& w = CodeWrites()[i];
        if (w.module != m.name || w.address < host::ImageStart || w.address >= host::ImageEnd) continue;
        out.push_back({w.address, w.before, DescribeCode(w.address, w.bytes, book)});
    }
    return out;
}

// One frame of host work as a session plays it: the mod's OnFrame, then every host entry of
// the frame that reaches the mod's code, each with the host routines it reached, by address,
// in order.
struct EntryTrace {
    std::string what;
    std::vector<HostAddress> routines;
    bool operator==(const EntryTrace&) const = default;
    friend void PrintTo(const EntryTrace& t, std::ostream* os) {
        *os << t.what << ":" << std::hex;
        for (HostAddress r : t.routines) *os << " 0x" << r;
    }
};

// The default script's first frame of play: stage 31, player 1 running, the camera placed at 400.
const FrameState& FirstFrameOfPlay() {
    static const std::vector<FrameState> script = DefaultPlayScript();
    return *std::find_if(script.begin(), script.end(), [](const FrameState& f) { return f.mode == 16; });
}

std::vector<EntryTrace> RunFrame(Session& session) {
    FrameState state = FirstFrameOfPlay();
    state.players[0].speedX = 5.0f;
    std::vector<EntryTrace> out;
    session.Frame(state, 1, [&](const SessionMod* m, StepKind step, const std::string& entry) {
        if (!m) return;
        EntryTrace t{StepName(step, entry), {}};
        for (const HostCall& c : Calls()) t.routines.push_back(c.routine);
        out.push_back(t);
    });
    return out;
}

struct Load {
    std::unique_ptr<Session> session;   // unloads the mod when it goes
    LoadedMod* mod = nullptr;
    std::vector<NormalWrite> writes;
    std::vector<uint8_t> code;        // host code after Init
    std::vector<EntryTrace> frame;
    float cameraLift = 0;
};

Load LoadInitAndPlay(const std::string& folder) {
    Load l;
    const size_t first = CodeWrites().size();
    l.session = std::make_unique<Session>(ActiveRecorder());
    const Result<SessionMod*> loaded = l.session->Load(folder);
    EXPECT_TRUE(loaded) << loaded.error();
    if (!loaded) return l;
    SessionMod* m = *loaded;
    l.mod = m->mod.get();
    EXPECT_TRUE(l.session->Init(*m));
    l.writes = InitWrites(first, *l.mod);
    l.code = HostCode();
    l.frame = RunFrame(*l.session);
    l.cameraLift = HostRef(host::Camera).y - FirstFrameOfPlay().cameraY;
    return l;
}

class Reload : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        BuildHostWorld();
        ClearLoaderLogs();
        folder = std::string(DIST_DIR) + "/" + GetParam();
    }
    std::string folder;
};

TEST_P(Reload, UnloadPutsHostCodeBackAndASecondLoadActsAsTheFirst) {
    const std::vector<uint8_t> original = HostCode();
    Load first = LoadInitAndPlay(folder);
    ASSERT_TRUE(first.mod);
    const uint32_t firstBase = first.mod->loadedBase;
    first.session.reset();

    // Not one byte of host code may still jump, call or point into the unloaded image.
    const std::vector<uint8_t> afterUnload = HostCode();
    for (size_t i = 0; i < original.size(); ++i)
        if (afterUnload[i] != original[i]) {
            ADD_FAILURE() << std::hex << "host code at 0x" << kHostCodeStart + i << " not put back after unload";
            break;
        }

    Load second = LoadInitAndPlay(folder);
    ASSERT_TRUE(second.mod);
    EXPECT_EQ(second.writes, first.writes) << "the second load must find and write the same host bytes";
    if (second.mod->loadedBase == firstBase) {
        EXPECT_TRUE(second.code == first.code) << "same base, so the very same host code";
    }
    EXPECT_EQ(second.frame, first.frame) << "the host's calls must reach the new hooks as they reached the first";
    EXPECT_EQ(second.cameraLift, first.cameraLift);
}

INSTANTIATE_TEST_SUITE_P(EachMod, Reload, testing::Values("velmhaven", "kestrun", "velmorb"));

// kestrun's detoured routines and skip sites after a reload: each host call runs the hook once
// and the original body once, and each skip site lands where it should.
TEST(ReloadKestrun, DetoursAndSkipSitesWorkAfterASecondLoad) {
    BuildHostWorld();
    ClearLoaderLogs();
    const std::string folder = std::string(DIST_DIR) + "/kestrun";
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        auto mod = LoadedMod::Load(folder);
        ASSERT_TRUE(mod) << mod.error();
        mod->Init();
        constexpr HostAddress kObject = world::Scratch;   // an object record of zeros
        for (HostAddress routine : {host::stage::PlayerCueStart, host::stage::PassThroughStart,
                                    host::stage::CueWindowStart}) {
            SCOPED_TRACE(testing::Message() << std::hex << routine);
            ClearCalls();
            SetReturn(routine, 0x600D);
            const RunResult r = HostCallRoutine(routine, {kObject}, SentinelRegs());
            EXPECT_EQ(CallsTo(routine).size(), 1u) << "the original body runs once";
            EXPECT_EQ(r.out.eax, 0x600Du);
        }
        for (const auto& [site, resume] : {std::pair{host::stage::SkipSite1, host::stage::SkipResume1},
                                           {host::stage::SkipSite5, host::stage::SkipResume5},
                                           {host::stage::SkipSite8, host::stage::SkipResume8}}) {
            PlaceLanding(resume);
            const RunResult r = HostRun(site, SentinelRegs(), {1, 2, 3, 4, 5});
            EXPECT_EQ(r.EspDelta(), -4) << std::hex << site;
            WriteHost(resume, {0, 0, 0, 0, 0});
        }
    }
}

// Many loads in one process: each unload gives back what its load took.
TEST(ReloadKestrun, RepeatedLoadsReleaseTheirDetourBlocks) {
    BuildHostWorld();
    ClearLoaderLogs();
    const std::string folder = std::string(DIST_DIR) + "/kestrun";
    const ModuleCounters before = Counters("kestrun");
    for (int i = 0; i < 50; ++i) {
        auto mod = LoadedMod::Load(folder);
        ASSERT_TRUE(mod) << mod.error();
        mod->Init();
    }
    // Init allocates the two heap detours' blocks; the static detour's block is allocated while
    // the DLL loads, before the loader watches its imports, and freed like the others.
    const ModuleCounters& after = Counters("kestrun");
    EXPECT_EQ(after.virtualAlloc - before.virtualAlloc, 2 * 50);
    EXPECT_EQ(after.virtualFree - before.virtualFree, 3 * 50);
}

}  // namespace
