// velmorb loaded from a mod folder into the simulated host: the physics swap, the start
// records and the camera lift, end to end.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/PlayScript.h"
#include "hostsim/worker/Session.h"

using hostsim::Host;
using hostsim::HostBytes;

namespace {

// Runs velmorb through load, Init and frames in a simulated host and compares host memory, the
// recorded service calls and the camera height with values computed here. The Velmorb fixture owns
// one session at a time. Load makes a folder and fills loaded and mod, Init and Frame need that
// load, and Unload drops the lot. CameraLift goes further in its SetUp, so its tests begin at the
// first frame. Several tests check their own method first, so that a pass cannot come from a check
// that sees nothing.
constexpr uint32_t kRecord = host::physics::RecordSize;
constexpr uint32_t kCharacters = host::physics::CharacterCount;

// A file that cannot be opened gives an empty vector, not an error; the resource test catches that
// by asserting the size.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Read once, on first use, and kept for the whole process, so an empty result from a failed read
// is kept too.
const std::vector<uint8_t>& EmbeddedTable() {
    static const std::vector<uint8_t> table = ReadBytes(VELMORB_PHYSICS_TABLE);
    return table;
}

// A copy of dist/velmorb in a fresh temporary folder, with the given config.ini (or none).
std::string ModFolder(const std::optional<std::string>& config) {
    // With the process id this gives each call a folder of its own, also when two test processes
    // run side by side.
    static int counter = 0;
    char temp[MAX_PATH];
    // The path comes back with a trailing backslash, so the folder name is appended without one.
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "velmorb_test_" + std::to_string(GetCurrentProcessId()) + "_" +
                               std::to_string(++counter);
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const char* file : {"velmorb.dll", "mod.ini"})
        CopyFileA((std::string(VELMORB_DIST) + "/" + file).c_str(), (folder + "\\" + file).c_str(), FALSE);
    // No value means no file at all, while an empty string still creates a file of zero bytes; the
    // swap cases test both.
    if (config) {
        // Binary mode keeps "\r\n" and "\n" exactly as the case spells them. The stream closes at
        // the end of this block, so the text is on disk before the mod is loaded.
        std::ofstream f(folder + "\\config.ini", std::ios::binary);
        f << *config;
    }
    return folder;
}

// Returns a copy, so a table taken before Init stays as it was while the host's own bytes change.
std::vector<uint8_t> HostTable() {
    return {HostBytes(host::physics::Table.address), HostBytes(host::physics::Table.address) + kCharacters * kRecord};
}

// Host physics entries that differ from every embedded record in every byte.
void FillHostTable() {
    // i % 13 runs from 0 to 12, so the bytes run from 0xF0 to 0xFC: i = 5 gives 0xF5, and i = 13
    // starts again at 0xF0.
    for (uint32_t i = 0; i < kCharacters * kRecord; ++i) HostBytes(host::physics::Table.address)[i] = 0xF0 ^ (i % 13);
}

// Each run a fresh host and a session with its own recorder; the mod loads, inits, plays its
// frames and unloads through the session.
class Velmorb : public testing::Test {
protected:
    // Also called by hand inside loops to start each case afresh, which is why it first drops the
    // run that may still be there. The host table is filled after the world is built and before a
    // mod is loaded.
    void SetUp() override {
        Unload();
        run = std::make_unique<hostsim::RecordedSession>();
        hostsim::BuildHostWorld();
        FillHostTable();
    }
    void TearDown() override { Unload(); }
    hostsim::LoadedMod& Load(const std::optional<std::string>& config) {
        folder = ModFolder(config);
        const hostsim::Result<hostsim::SessionMod*> session = run->session.Load(folder);
        // A failed load is recorded as a test failure with the session's own message, and loaded
        // and mod end up null.
        if (!session) ADD_FAILURE() << session.error();
        loaded = session ? *session : nullptr;
        mod = loaded ? loaded->mod.get() : nullptr;
        return *mod;
    }
    // A failed ASSERT leaves this helper but not the test that called it. The message is evaluated
    // on failure alone, so faults.back() is not reached after an Init that succeeded.
    void Init() {
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(run->session.Init(*loaded)) << "Init faulted: " << run->recorder.faults.back().kind;
    }
    // One frame of the session's routine; velmorb hands the host no code, so OnFrame is all it runs.
    void Frame(const hostsim::FrameState& state, const hostsim::Session::StepDone& done = {}) {
        ASSERT_TRUE(loaded);
        // Counted before use, so a test's first frame is number 1. The callback goes to the
        // session as it is; the guard page test uses it to act around OnFrame.
        run->session.Frame(state, ++frameNumber, done);
        EXPECT_FALSE(loaded->faulted) << "OnFrame faulted in frame " << frameNumber << ": " << run->recorder.faults.back().kind;
    }
    // Can be called repeatedly: the loops, SetUp and TearDown all do so. The two raw pointers are
    // cleared before the session they came from goes away.
    void Unload() {
        loaded = nullptr;
        mod = nullptr;
        run.reset();
    }
    std::unique_ptr<hostsim::RecordedSession> run;
    hostsim::SessionMod* loaded = nullptr;
    hostsim::LoadedMod* mod = nullptr;
    // The folder of the latest Load, kept so that a test can reach the config.ini inside it.
    std::string folder;
    int frameNumber = 0;
};

// An open with no sharing fails while any other handle to the file is open, the mod's included.
bool OpenExclusively(const std::string& path) {
    // OPEN_EXISTING makes a missing file fail as well, so true means that the file exists and
    // nobody holds it.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Without this the check itself would keep the file open, and the DeleteFileA that follows in
    // the test would fail.
    CloseHandle(h);
    return true;
}

// Holds the file open first to show that the exclusive open then fails, and tries again after
// Init, when it must succeed.
TEST_F(Velmorb, ConfigIniIsClosedWhenInitReturns) {
    Load("Sonic=shadow\n");
    ASSERT_TRUE(mod);
    const std::string config = folder + "\\config.ini";
    std::FILE* held = std::fopen(config.c_str(), "r");   // opened as the mod opens it
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(OpenExclusively(config)) << "the check must see a handle that is still open";
    std::fclose(held);

    Init();
    // Character 0 must now hold the first 112 bytes of record 1, as "Sonic=shadow" asks. Without
    // this, a mod that never opened config.ini would pass the handle checks too.
    EXPECT_EQ(std::memcmp(HostBytes(host::physics::Table.address), &EmbeddedTable()[kRecord], 112), 0) << "config.ini was read";
    EXPECT_TRUE(OpenExclusively(config)) << "error " << GetLastError();
    EXPECT_TRUE(DeleteFileA(config.c_str())) << "error " << GetLastError();
}

TEST_F(Velmorb, EmbedsTheBuiltPhysicsTableAsMiscResource101) {
    Load(std::nullopt);
    ASSERT_TRUE(mod);
    HRSRC found = FindResourceW(mod->module, MAKEINTRESOURCEW(101), L"MISC");
    ASSERT_NE(found, nullptr);
    // Both lengths are asserted before the memcmp, so the comparison stays inside the resource and
    // inside the file's bytes.
    ASSERT_EQ(SizeofResource(mod->module, found), 5280u);
    // The pointer leads into the loaded module and needs no release, but is valid only while the
    // mod stays loaded.
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(mod->module, found)));
    ASSERT_EQ(EmbeddedTable().size(), 5280u);
    EXPECT_EQ(std::memcmp(bytes, EmbeddedTable().data(), 5280), 0);
}

// One configuration and its expected effect. An empty copies map means that the host's table must
// come through Init unchanged.
struct SwapCase {
    const char* what;
    std::optional<std::string> config;
    std::map<uint32_t, uint32_t> copies;   // character -> embedded record it receives
};

// For each case the expected table is the one from before Init with the chosen words laid over it.
// It is compared character by character, and then the whole image is checked for changes
// elsewhere.
TEST_F(Velmorb, InitCopiesTheChosenRecordsAndNothingElse) {
    // The cases fix the reading rules: names in values ignore case and surrounding spaces but not
    // a tab, keys must match exactly, and entries under a named header are ignored. For example
    // "Sonic= Shadow \r\n" gives {0, 1}: character 0 receives record 1.
    const SwapCase cases[] = {
        {"no config.ini", std::nullopt, {}},
        {"empty config.ini", "", {}},
        {"key before any header", "Sonic=shadow\n", {{0, 1}}},
        {"spaces and case in the value", "Sonic= Shadow \r\n", {{0, 1}}},
        {"a tab before the value", "Sonic=\tshadow\n", {}},
        {"own source leaves the host's entry", "Sonic=sonic\nKnuckles=KNUCKLES\n", {}},
        {"records beyond the characters", "MetalSonic=heroessonic\nUnused=amy\n", {{12, 28}, {11, 8}}},
        {"lower-case key", "sonic=shadow\n", {}},
        {"space before =", "Sonic =shadow\n", {}},
        {"one source for several characters", "Tails=heroesamy\nAmy=heroesamy\nChaos=HeroesAmy\n",
         {{2, 34}, {8, 34}, {16, 34}}},
        {"entries under a header", "[Extra]\nSonic=shadow\nTails=amy\n", {}},
        {"last entry wins; [] returns to the unnamed section", "Tails=amy\n[Extra]\n[]\nTails=eggman\n", {{2, 3}}},
        {"every character at once", "Sonic=tails\nShadow=tails\nTails=sonic\nEggman=tails\nKnuckles=tails\n"
                                    "Rouge=tails\nMechTails=tails\nMechEggman=tails\nAmy=tails\nSuperSonic=tails\n"
                                    "SuperShadow=tails\nUnused=tails\nMetalSonic=tails\nChaoWalker=tails\n"
                                    "DarkChaoWalker=tails\nTikal=tails\nChaos=heroescharmy\n",
         {{0, 2}, {1, 2}, {2, 0}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 2},
          {12, 2}, {13, 2}, {14, 2}, {15, 2}, {16, 39}}},
    };
    for (const SwapCase& c : cases) {
        SetUp();
        const std::vector<uint8_t> before = HostTable();
        // Taken before Load, so that a change made while the library loads is caught as well as
        // one made by Init.
        const hostsim::ImageSnapshot image = hostsim::Snapshot();
        Load(c.config);
        Init();

        std::vector<uint8_t> expected = before;
        // Words 0 to 27 and word 30 come from the embedded record; words 28, 29, 31 and 32 keep
        // the host's bytes. For {2, 34}, word 30 is copied from byte 120 of record 34 to byte 120
        // of character 2.
        for (const auto& [character, record] : c.copies)
            for (uint32_t w = 0; w < 33; ++w)
                if (w <= 27 || w == 30)
                    std::memcpy(&expected[character * kRecord + w * 4], &EmbeddedTable()[record * kRecord + w * 4], 4);
        const std::vector<uint8_t> after = HostTable();
        for (uint32_t n = 0; n < kCharacters; ++n)
            EXPECT_EQ(std::vector<uint8_t>(after.begin() + n * kRecord, after.begin() + (n + 1) * kRecord),
                      std::vector<uint8_t>(expected.begin() + n * kRecord, expected.begin() + (n + 1) * kRecord))
                << c.what << ": character " << n;
        // The table comparison cannot see writes elsewhere in the host, so each changed range must
        // lie inside the table. The end is exclusive: a range may stop exactly at the table's last
        // byte.
        for (const hostsim::ChangedRange& r : hostsim::Diff(image, hostsim::Snapshot())) {
            EXPECT_GE(r.start, host::physics::Table.address) << c.what;
            EXPECT_LE(r.start + r.after.size(), host::physics::Table.address + kCharacters * kRecord) << c.what;
        }
        Unload();
    }
}

TEST_F(Velmorb, InitRegistersBothStartRecordsForCharactersZeroToSeven) {
    // The calls' records are compared with these as whole vectors, so a wrong length fails as
    // well: 44 bytes here, 32 in alt.
    const std::vector<uint8_t> start = {
        0x1F, 0x00, 0x25, 0xC2, 0x25, 0xC2, 0x25, 0xC2, 0x11, 0x28, 0x5B, 0xC2, 0x0E, 0xE6, 0x50, 0x44,
        0x6B, 0xE8, 0x58, 0x42, 0x11, 0x28, 0x5B, 0xC2, 0x0E, 0xE6, 0x50, 0x44, 0x6B, 0xE8, 0x58, 0x42,
        0x22, 0x50, 0x9E, 0xC1, 0x0E, 0xE6, 0x50, 0x44, 0x6B, 0xE8, 0x58, 0x42};
    const std::vector<uint8_t> alt = {
        0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x28, 0x5B, 0xC2, 0x0E, 0x66, 0x4A, 0x44,
        0x6B, 0xE8, 0x58, 0x42, 0x11, 0x28, 0x5B, 0xC2, 0x0E, 0x66, 0x4A, 0x44, 0x6B, 0xE8, 0x58, 0x42};
    // The configuration has no say in the start records.
    for (const std::optional<std::string>& config : {std::optional<std::string>(), std::optional<std::string>("Sonic=amy\n")}) {
        SetUp();
        hostsim::LoadedMod& m = Load(config);
        Init();
        const std::vector<hostsim::ServiceCall>& calls = hostsim::ServiceCalls();
        // Eight characters with two calls each. Asserted, because the loop below indexes all 16.
        ASSERT_EQ(calls.size(), 16u);
        for (uint32_t i = 0; i < 16; ++i) {
            const hostsim::ServiceCall& call = calls[i];
            // Calls come in pairs, the start record before the other: i = 5 is the second call for
            // character 2 and must use slot offset 12.
            const bool isStart = i % 2 == 0;
            EXPECT_EQ(call.module, m.name);
            EXPECT_EQ(call.slotOffset, isStart ? 4u : 12u) << i;
            EXPECT_EQ(call.args[0], i / 2) << i;
            EXPECT_EQ(call.args[1], calls[isStart ? 0 : 1].args[1]) << "the same record every time";
            EXPECT_EQ(call.record, isStart ? start : alt) << i;
            EXPECT_GE(call.args[1], m.loadedBase) << "a record inside the library";
            EXPECT_LT(call.args[1], m.loadedBase + m.imageSize);
        }
        // Still in place after Init, for a loader that keeps the address.
        const auto* kept = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(calls[0].args[1]));
        // Reads through the registered address itself, not the recorder's copy, so it must come
        // before Unload.
        EXPECT_EQ(std::vector<uint8_t>(kept, kept + 44), start);
        Unload();
    }
}

// --- camera lift --------------------------------------------------------------------------

float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// Comparing bits makes a difference in the last place count, and lets a NaN be compared, which ==
// would reject.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A reference into host memory: tests set the start height through it and read the result from the
// same place.
float& CameraY() { return HostRef(host::Camera).y; }

// The defaults are a situation in which the lift applies, with a speed in the 1.9 band, so a test
// names just the fields it moves away from that.
struct Play {
    int16_t mode = 16, stage = 31;
    bool player1 = true, player2 = false;
    float speed = 10.0f;
};

// The frame's state; the camera keeps what the test or the last frame left.
hostsim::FrameState State(const Play& p) {
    hostsim::FrameState s;
    s.mode = p.mode;
    s.stage = p.stage;
    s.players[0].present = p.player1;
    s.players[1].present = p.player2;
    // Both players get the same speed, so a row that changes who is present changes nothing else.
    s.players[0].speedX = s.players[1].speedX = p.speed;
    return s;
}

class CameraLift : public Velmorb {
protected:
    void SetUp() override {
        Velmorb::SetUp();
        // An empty config.ini, so Init swaps no physics records and these tests look at the lift
        // alone.
        Load("");
        Init();
    }
};

TEST_F(CameraLift, AddsTheBandsAmountInDoubleAndStoresTheNearestFloat) {
    // Start heights where a float addition would round differently from the double sum.
    const float y07 = FromBits(0x3F8003D1), y19 = FromBits(0x3F8007A2);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row {
        float speed, start;
        double added;   // 0: nothing
    };
    // The bands close at their upper edge: 1 to 8 adds 0.7, above 8 to 13 adds 1.9, above 13 adds
    // 2.7, and below 1 or NaN adds nothing. nextafter gives the first float past an edge, so 8.0f
    // and its neighbour fall in different bands.
    const Row rows[] = {
        {0.0f, y07, 0},   {0.99999994f, y07, 0},  {-3.0f, y07, 0},   {nan, y07, 0},   {-inf, y07, 0},
        {1.0f, y07, 0.7}, {5.0f, y07, 0.7},       {8.0f, y07, 0.7},
        {std::nextafter(8.0f, 9.0f), y19, 1.9},   {10.0f, y19, 1.9}, {13.0f, y19, 1.9},
        {std::nextafter(13.0f, 14.0f), y07, 2.7}, {200.0f, y07, 2.7}, {inf, y07, 2.7},
    };
    for (const Row& r : rows) {
        // Set again for each row, since the frame adds to whatever height it finds.
        CameraY() = r.start;
        Frame(State(Play{.speed = r.speed}));
        const float expected = r.added == 0 ? r.start : static_cast<float>(static_cast<double>(r.start) + r.added);
        EXPECT_EQ(Bits(CameraY()), Bits(expected)) << "speed " << r.speed;
        if (r.added != 0) {
            // volatile makes the amount a stored float, so the sum below uses the rounded value
            // and not the double constant.
            volatile float amount = static_cast<float>(r.added);
            EXPECT_NE(Bits(r.start + amount), Bits(expected)) << "start height does not tell the two sums apart";
        }
    }
}

TEST_F(CameraLift, AddsNothingOutsideSinglePlayerPlayInStage31) {
    // Each row leaves the default play in one respect, the last in two. At speed 10 a wrongly
    // applied lift would show as about 401.9.
    const Play rows[] = {
        {.mode = 15}, {.mode = 0}, {.stage = 30}, {.stage = 32}, {.player1 = false}, {.player2 = true},
        {.player1 = false, .player2 = true},
    };
    for (const Play& p : rows) {
        CameraY() = 400.0f;
        Frame(State(p));
        EXPECT_EQ(CameraY(), 400.0f) << "mode " << p.mode << " stage " << p.stage << " players " << p.player1
                                     << p.player2;
    }
}

// Counts touches of a guarded page: the first access clears the guard and is let through.
LONG WINAPI CountGuardHits(EXCEPTION_POINTERS* e);
// Global because the handler gets no context argument through which a test could hand it a
// counter.
int guardHits = 0;
LONG WINAPI CountGuardHits(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode != STATUS_GUARD_PAGE_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    ++guardHits;
    // Runs the faulting instruction again. The guard is gone by then, so later touches go
    // uncounted: the counter tells whether the page was touched, not how often.
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(CameraLift, DoesNotReadThePlayerPointersInOtherModesOrStages) {
    // Vectored handlers run before frame-based ones, so a guard hit is settled here before a
    // handler around the mod's call could take it for a fault.
    void* handler = AddVectoredExceptionHandler(1, CountGuardHits);
    // A frame with the page of the player pointers guarded while OnFrame runs (the state is
    // written before); true when the mod touched it.
    auto touches = [&](const Play& p) {
        // Rounds down to the start of the 4 KiB page, as 0x00401234 gives 0x00401000. Protection
        // works on whole pages, so a touch of anything else in that page counts too.
        void* page = HostBytes(host::PlayerMotion.address & ~0xFFFu);
        DWORD old = 0;
        Frame(State(p), [&](const hostsim::SessionMod* m, hostsim::StepKind, const std::string&) {
            // The call without a mod arms the page and the one with a mod disarms it. The count is
            // cleared at arming, so earlier hits do not leak in.
            if (!m) {
                guardHits = 0;
                VirtualProtect(page, 0x1000, PAGE_EXECUTE_READWRITE | PAGE_GUARD, &old);
            } else {
                // Needed even when nothing touched the page: a guard left set would go off at the
                // next access, whoever makes it.
                VirtualProtect(page, 0x1000, old, &old);
            }
        });
        return guardHits > 0;
    };
    // Shows that the method works: with the default play a read must be seen, or the EXPECT_FALSE
    // checks below would prove nothing.
    EXPECT_TRUE(touches(Play{})) << "the guard must see a read in stage 31";
    for (const Play& p : {Play{.mode = 15}, Play{.stage = 30}, Play{.mode = 2, .stage = 30}})
        EXPECT_FALSE(touches(p)) << "mode " << p.mode << " stage " << p.stage;
    RemoveVectoredExceptionHandler(handler);
}

// Follows the height over 60 frames beside a reference rounded to float after each addition, since
// a running double total would drift away from the stored value.
TEST_F(CameraLift, AccumulatesFrameAfterFrameAsStoredFloats) {
    CameraY() = -20.0f;
    float reference = -20.0f;
    int floatSumDiffers = 0;
    for (int frame = 1; frame <= 60; ++frame) {
        volatile float amount = 1.9f;
        // Evaluated before reference moves on, so both sums start from the same height. The
        // comparison adds 1 for a frame in which they differ.
        floatSumDiffers += Bits(reference + amount) != Bits(static_cast<float>(static_cast<double>(reference) + 1.9));
        reference = static_cast<float>(static_cast<double>(reference) + 1.9);
        Frame(State(Play{.speed = 10.0f}));
        // Stops at the first mismatch, because later frames build on the stored height and would
        // just repeat the error.
        ASSERT_EQ(Bits(CameraY()), Bits(reference)) << "frame " << frame;
    }
    EXPECT_GT(floatSumDiffers, 0) << "the run must include a step where a float sum differs";
    // A check that does not rest on the reference: -20 + 60 * 1.9 is 94, with room for the
    // rounding of 60 steps.
    EXPECT_NEAR(CameraY(), -20.0f + 60 * 1.9f, 0.001f);
}

}  // namespace
