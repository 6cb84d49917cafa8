#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "hostsim/host/HostImage.h"
#include "tests/kestrun_frames/Scenario.h"

using namespace frames;
using hostsim::Host;
using Files = std::vector<std::string>;
using Words = std::vector<uint32_t>;

namespace {

// What one pass left in its record, from the stores the watch saw.
struct PassRecord {
    bool colourStored = false, nearStored = false, farStored = false;
    int32_t colour = 0;
    float nearDistance = 0, farDistance = 0;
};

PassRecord RecordOf(const FrameLog& log, HostAddress record) {
    PassRecord r;
    for (const watch::Store& s : log.recordStores) {
        float f;
        std::memcpy(&f, &s.value, 4);
        if (s.address == record + kColour) r.colourStored = true, r.colour = static_cast<int32_t>(s.value);
        if (s.address == record + kNear) r.nearStored = true, r.nearDistance = f;
        if (s.address == record + kFar) r.farStored = true, r.farDistance = f;
    }
    return r;
}

// Pass by pass (pass 0 of frame 1, pass 1 of frame 1, ...).
std::vector<PassRecord> Passes(const std::vector<FrameLog>& logs) {
    std::vector<PassRecord> out;
    for (const FrameLog& l : logs) {
        out.push_back(RecordOf(l, Record0));
        out.push_back(RecordOf(l, Record1));
    }
    return out;
}

TEST(StageLighting, WatchSeesStoresOfTheSameValue) {
    // Stage 42 writes the same colour word in both passes: the watch must count both.
    Scenario s;
    ASSERT_EQ(s.loadError, "");
    OnePlayer(s, 42, 0, 0, 0);
    EXPECT_EQ(s.Frame().colourWords, (Words{0x28772200, 0x28772200}));
}

struct OpeningRow {
    int stage;
    uint32_t colour;
};

TEST(StageLighting, OpeningColourIsWrittenInTheFirstFivePassesOfAVisit) {
    const OpeningRow rows[] = {
        {3, 0x1428CC00},  {4, 0x2299AADD},  {7, 0x33000000},  {19, 0x20004080}, {23, 0x30FFEE32},
        {24, 0x2200BB22}, {30, 0x0B2200FF}, {32, 0x22441100}, {40, 0x18BB0000}, {42, 0x28772200},
        {44, 0x160099EE}, {60, 0x28220066}, {61, 0x40000000}, {63, 0x28663300}, {64, 0x28AA3300},
        {67, 0x40221100},
    };
    for (const OpeningRow& r : rows) {
        SCOPED_TRACE(r.stage);
        Scenario s;
        OnePlayer(s, r.stage, 0, 0, 0);
        const std::vector<FrameLog> logs = s.Frames(5);
        const Words two{r.colour, r.colour}, one{r.colour};
        EXPECT_EQ(logs[0].colourWords, two);
        EXPECT_EQ(logs[1].colourWords, two);
        EXPECT_EQ(logs[2].colourWords, one);
        EXPECT_EQ(logs[3].colourWords, Words{});
        EXPECT_EQ(logs[4].colourWords, Words{});
    }
}

TEST(StageLighting, Stage42RecordsFollowTheColourWordPasses) {
    Scenario s;
    OnePlayer(s, 42, 0, 0, 0);
    const std::vector<PassRecord> passes = Passes(s.Frames(4));
    for (size_t i = 0; i < passes.size(); ++i) {
        SCOPED_TRACE(i);
        const bool written = i < 5;
        EXPECT_EQ(passes[i].colourStored, written);
        EXPECT_EQ(passes[i].nearStored, written);
        EXPECT_EQ(passes[i].farStored, written);
        if (written) {
            EXPECT_EQ(passes[i].colour, 0);
            EXPECT_EQ(passes[i].nearDistance, 3000.0f);
            EXPECT_EQ(passes[i].farDistance, 7500.0f);
        }
    }
}

TEST(StageLighting, Stage19WritesItsDistancesEveryPass) {
    Scenario s19;
    OnePlayer(s19, 19, 0, 0, 0);
    for (const PassRecord& p : Passes(s19.Frames(4))) {
        EXPECT_EQ(p.farDistance, 31301.0f);
        EXPECT_EQ(p.nearDistance, -1469.0f);
        EXPECT_FALSE(p.colourStored);
    }
}

TEST(StageLighting, Stage23RecordFollowsThePlayer) {
    Scenario s23;
    OnePlayer(s23, 23, 0, 1000.0f, 0);
    for (const PassRecord& p : Passes(s23.Frames(4))) {
        EXPECT_EQ(p.nearDistance, 400.0f);
        EXPECT_EQ(p.farDistance, 4200.0f);
        EXPECT_EQ(p.colour, 0xDBCE5E);
    }
}

// Stage 23 writes its record before its opening colour; stage 42 the other way round.
TEST(StageLighting, OpeningRecordComesBeforeOrAfterTheColourWordByStage) {
    const struct {
        int stage;
        bool recordFirst;
    } rows[] = {{23, true}, {42, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stage);
        Scenario s;
        OnePlayer(s, r.stage, 0, 1000.0f, 0);
        const FrameLog first = s.Frame();
        ASSERT_FALSE(first.recordStores.empty());
        ASSERT_FALSE(first.colourWordStores.empty());
        EXPECT_EQ(first.recordStores.front().sequence < first.colourWordStores.front().sequence, r.recordFirst);
    }
}

TEST(StageLighting, Stage22LoadsTheFileOfThePlayersSideOnce) {
    struct Step {
        const char* what;
        float x, y, z;
        int8_t action;
        Files files;
        Words colours;
    };
    const Files puzzle{"stg22_lightPUZZLE.bin"}, normal{"stg22_light.bin"};
    const Step steps[] = {
        {"arrive outside", 0, 0, 0, 0, normal, {0x2000DD00}},
        {"stand outside", 0, 0, 0, 0, {}, {}},
        {"walk in", -9000, 0, -3000, 0, puzzle, {0x20000000}},
        {"stand inside", -9000, 0, -3000, 0, {}, {}},
        {"inside on the corner", -9950, 0, -2200, 0, {}, {}},
        {"walk out", -8199, 0, -3000, 0, normal, {0x2000DD00}},
        {"walk in again", -8200, 0, -3450, 0, puzzle, {0x20000000}},
        {"action 18 inside", -9000, 0, -3000, 18, {}, {0x18080018, 0x18080018}},
        {"action 18 ends", -9000, 0, -3000, 0, puzzle, {0x20000000}},
        {"below -1080 walking out", 0, -1080, 0, 0, {}, {}},
        {"below -1080 inside", -9000, -2000, -3000, 0, {}, {}},
        {"back up outside", 0, 0, 0, 0, normal, {0x2000DD00}},
    };
    Scenario s;
    OnePlayer(s, 22, 0, 0, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        s.p1().x = step.x;
        s.p1().y = step.y;
        s.p1().z = step.z;
        s.p1().action = step.action;
        const FrameLog l = s.Frame();
        EXPECT_EQ(l.lightFiles, step.files);
        EXPECT_EQ(l.colourWords, step.colours);
    }
}

TEST(StageLighting, Stage22ArrivingInsideLoadsThePuzzleFile) {
    Scenario s;
    OnePlayer(s, 22, -9000, 0, -3000);
    EXPECT_EQ(s.Frame().lightFiles, Files{"stg22_lightPUZZLE.bin"});
    EXPECT_EQ(s.Frame().lightFiles, Files{});
}

TEST(StageLighting, Stage16LoadsNothingUntilTheCameraFirstComesDown) {
    struct Step {
        float cameraY;
        Files files;
        Words colours;
    };
    const Step steps[] = {
        {700, {}, {}},
        {631, {}, {}},
        {630, {"stg16_light.bin"}, {0x08000000}},
        {500, {}, {}},
        {630.5f, {"stg16_lightVH2B.bin"}, {0x22FF9900}},
        {900, {}, {}},
        {100, {"stg16_light.bin"}, {0x08000000}},
    };
    Scenario s;
    OnePlayer(s, 16, 0, 0, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.cameraY);
        s.state.setCamera = true;
        s.state.cameraY = step.cameraY;
        const FrameLog l = s.Frame();
        EXPECT_EQ(l.lightFiles, step.files);
        EXPECT_EQ(l.colourWords, step.colours);
    }
    // Two players: the camera rules of stage 16 stay off.
    s.p2().present = true;
    s.state.cameraY = 700;
    EXPECT_EQ(s.Frame().lightFiles, Files{});
}

TEST(StageLighting, Stage31CameraTintChangesOncePerCrossing) {
    Scenario s;
    OnePlayer(s, 31, 0, 400, 0);
    const struct {
        float cameraY;
        Words colours;
    } steps[] = {{694.9f, {}}, {695, {0x22FF8800}}, {800, {}}, {694, {0x38882200}}, {600, {}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.cameraY);
        s.state.setCamera = true;
        s.state.cameraY = step.cameraY;
        const FrameLog l = s.Frame();
        EXPECT_EQ(l.colourWords, step.colours);
        EXPECT_EQ(l.lightFiles, Files{});
    }
}

TEST(StageLighting, Stage65LoadsTheBaseFileTwiceThenTheFloatFileThreeTimes) {
    const Files base2{"BIOVH2_light.bin", "BIOVH2_light.bin"};
    const Files float1{"BIOVH2_lightFLOAT.bin"}, float2{"BIOVH2_lightFLOAT.bin", "BIOVH2_lightFLOAT.bin"};
    {
    Scenario s;
    OnePlayer(s, 65, 0, 200, 0);
    FrameLog l = s.Frame();
    EXPECT_EQ(l.lightFiles, base2);
    EXPECT_EQ(l.colourWords, (Words{0x28BB0000, 0x28BB0000}));
    s.p1().action = 10;
    s.p1().y = 154.9f;   // not high enough
    EXPECT_EQ(s.Frame().lightFiles, Files{});
    s.p1().y = 155.0f;
    l = s.Frame();
    EXPECT_EQ(l.lightFiles, float2);
    EXPECT_EQ(l.colourWords, (Words{0x40FF0000, 0x40FF0000}));
    EXPECT_EQ(s.Frame().lightFiles, float1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Frame().lightFiles, Files{});
    }

    // Qualifying from the start: the second pass of the first frame already takes the float file.
    Scenario q;
    OnePlayer(q, 65, 0, 300, 0);
    q.p1().action = 10;
    EXPECT_EQ(q.Frame().lightFiles, (Files{"BIOVH2_light.bin", "BIOVH2_light.bin", "BIOVH2_lightFLOAT.bin"}));
}

// Leaving play clears what each stage remembers of its light files: the next visit loads the
// same files again. A mode that is not play but does not reset (17) keeps them.
TEST(StageLighting, AVisitAfterLeavingPlayLoadsItsFilesAgain) {
    struct Row {
        int stage;
        int8_t action;
        Files files;   // in the first frame of a visit
    };
    const Row rows[] = {
        {65, 0, {"BIOVH2_light.bin", "BIOVH2_light.bin"}},
        {22, 0, {"stg22_light.bin"}},
        {16, 0, {"stg16_light.bin"}},
        {30, 71, {"stg30_lightRAIL.bin"}},
        {40, 71, {"stg40_lightRAIL.bin"}},
    };
    for (const Row& r : rows)
        for (int16_t between : {int16_t{2}, int16_t{17}}) {
            SCOPED_TRACE(testing::Message() << "stage " << r.stage << ", mode " << between << " between");
            Scenario s;
            OnePlayer(s, r.stage, 0, 0, 0);
            s.p1().action = r.action;
            s.state.setCamera = true;
            s.state.cameraY = 500;
            EXPECT_EQ(s.Frame().lightFiles, r.files);
            s.state.mode = between;
            EXPECT_EQ(s.Frame().lightFiles, Files{});
            s.state.mode = 16;
            EXPECT_EQ(s.Frame().lightFiles, between == 2 ? r.files : Files{});
        }
}

// The colour cycle of stages 30, 40 and 9 is a triangle on its step s with a top T: from zero s
// rises 1, 2 .. T-1, stays at T-1 for one more pass, falls to 0, stays at 0 for one more pass and
// rises again, so one period is 2T passes. The values are pinned at the points that matter; every
// other pass is held by what the triangle implies: the period, the fall retracing the rise, steps
// of one on the way up, and the extremes. On the way up a value made from s quot q moves once in
// every q steps, so the moves of far (q = 4) and of the colour repeat with that q.
struct CyclePoint {
    int pass;   // 1-based
    float farDistance;
    int32_t colour;
};

struct CycleRow {
    int stage, top, frames;
    bool distances;              // near and far are written (not in stage 9)
    float nearDistance;
    std::vector<int32_t> rise;   // what the colour may move by in one rising step
    int farEvery, colourEvery;   // the rising moves repeat after this many steps
    float farMin, farMax;
    int32_t colourMin, colourMax;
    std::vector<CyclePoint> points;
};

TEST(StageLighting, ColourCyclesRunTheTriangleOfTheirStage) {
    const CycleRow rows[] = {
        {30, 204, 450, true, 300.0f, {0, 1, 256, 257}, 4, 6, 4400.0f, 9500.0f, 0x1133, 0x3298,
         {{1, 4400.0f, 0x1133}, {2, 4400.0f, 0x1134}, {3, 4500.0f, 0x1134}, {7, 4600.0f, 0x1236},
          {100, 6900.0f, 0x2165}, {203, 9500.0f, 0x3298}, {204, 9500.0f, 0x3298}, {205, 9400.0f, 0x3298},
          {307, 6900.0f, 0x2165}, {407, 4400.0f, 0x1133}, {408, 4400.0f, 0x1133}, {411, 4500.0f, 0x1134}}},
        {40, 204, 210, true, 200.0f, {0, 0x10000}, 4, 4, 2100.0f, 7200.0f, 0x110000, 0x430000,
         {{1, 2100.0f, 0x110000}, {3, 2200.0f, 0x110000}, {4, 2200.0f, 0x120000}, {100, 4600.0f, 0x2A0000},
          {203, 7200.0f, 0x430000}, {204, 7200.0f, 0x430000}, {205, 7100.0f, 0x430000},
          {307, 4600.0f, 0x2A0000}, {407, 2100.0f, 0x110000}, {408, 2100.0f, 0x110000},
          {411, 2200.0f, 0x110000}}},
        {9, 102, 110, false, 0, {0x100, 0x10100}, 0, 2, 0, 0, 0xFF, 0x3265FF,
         {{1, 0, 0x1FF}, {2, 0, 0x102FF}, {3, 0, 0x103FF}, {50, 0, 0x1932FF}, {101, 0, 0x3265FF},
          {102, 0, 0x3265FF}, {103, 0, 0x3264FF}, {153, 0, 0x1932FF}, {203, 0, 0xFF}, {204, 0, 0xFF},
          {205, 0, 0x1FF}}},
    };
    for (const CycleRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "stage " << r.stage);
        std::vector<PassRecord> passes;
        {
            Scenario s;
            OnePlayer(s, r.stage, 0, 0, 0);
            passes = Passes(s.Frames(r.frames));
        }
        const int T = r.top, n = static_cast<int>(passes.size());
        ASSERT_GT(n, 2 * T);
        const auto at = [&](int pass) -> const PassRecord& { return passes[pass - 1]; };
        const auto same = [](const PassRecord& a, const PassRecord& b) {
            return a.colour == b.colour && a.farDistance == b.farDistance;
        };
        for (const CyclePoint& p : r.points) {
            SCOPED_TRACE(testing::Message() << "pass " << p.pass);
            EXPECT_EQ(at(p.pass).colour, p.colour);
            if (r.distances) {
                EXPECT_EQ(at(p.pass).farDistance, p.farDistance);
            }
        }
        for (int p = 1; p <= n; ++p) {
            ASSERT_TRUE(at(p).colourStored) << "pass " << p;
            ASSERT_EQ(at(p).nearStored, r.distances) << "pass " << p;
            ASSERT_EQ(at(p).farStored, r.distances) << "pass " << p;
            if (r.distances) {
                ASSERT_EQ(at(p).nearDistance, r.nearDistance) << "pass " << p;
            }
        }
        // The way up: each step of s moves the far distance by nothing or by one hundred, and the
        // colour by one of the row's rising steps; the moves repeat.
        const auto colourMove = [&](int p) { return at(p).colour - at(p - 1).colour; };
        const auto farMove = [&](int p) { return at(p).farDistance - at(p - 1).farDistance; };
        for (int p = 2; p <= T - 1; ++p) {
            ASSERT_NE(std::find(r.rise.begin(), r.rise.end(), colourMove(p)), r.rise.end())
                << "pass " << p << " moves the colour by " << colourMove(p);
            if (p > r.colourEvery + 1) {
                ASSERT_EQ(colourMove(p), colourMove(p - r.colourEvery)) << "pass " << p;
            }
            if (!r.distances) continue;
            ASSERT_TRUE(farMove(p) == 0.0f || farMove(p) == 100.0f) << "pass " << p << " moves far by " << farMove(p);
            if (p > r.farEvery + 1) {
                ASSERT_EQ(farMove(p), farMove(p - r.farEvery)) << "pass " << p;
            }
        }
        // The way down retraces it: pass T + k has the step of pass T - 1 - k; the bottom twice.
        for (int p = T; p <= 2 * T - 2; ++p) ASSERT_TRUE(same(at(p), at(2 * T - 1 - p))) << "pass " << p;
        ASSERT_TRUE(same(at(2 * T), at(2 * T - 1)));
        // And it starts again: one period is 2T passes.
        for (int p = 1; p + 2 * T <= n; ++p) ASSERT_TRUE(same(at(p + 2 * T), at(p))) << "pass " << p + 2 * T;

        const auto byColour = [](const PassRecord& a, const PassRecord& b) { return a.colour < b.colour; };
        const auto byFar = [](const PassRecord& a, const PassRecord& b) { return a.farDistance < b.farDistance; };
        const auto [colourMin, colourMax] = std::minmax_element(passes.begin(), passes.end(), byColour);
        EXPECT_EQ(colourMin->colour, r.colourMin);
        EXPECT_EQ(colourMax->colour, r.colourMax);
        if (r.distances) {
            const auto [farMin, farMax] = std::minmax_element(passes.begin(), passes.end(), byFar);
            EXPECT_EQ(farMin->farDistance, r.farMin);
            EXPECT_EQ(farMax->farDistance, r.farMax);
        }
    }
}

TEST(StageLighting, RailFilesFollowAction71InSinglePlayerOnly) {
    const struct {
        int stage;
        const char *rail, *normal;
    } rows[] = {{30, "stg30_lightRAIL.bin", "stg30_light.bin"}, {40, "stg40_lightRAIL.bin", "stg40_light.bin"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stage);
        {
            Scenario s;
            OnePlayer(s, r.stage, 0, 0, 0);
            EXPECT_EQ(s.Frame().lightFiles, Files{});
            s.p1().action = 71;
            EXPECT_EQ(s.Frame().lightFiles, Files{r.rail});
            EXPECT_EQ(s.Frame().lightFiles, Files{});
            s.p1().action = 1;
            EXPECT_EQ(s.Frame().lightFiles, Files{r.normal});
            EXPECT_EQ(s.Frame().lightFiles, Files{});
        }

        Scenario two;
        OnePlayer(two, r.stage, 0, 0, 0);
        two.p2().present = true;
        two.p1().action = 71;
        const FrameLog first = two.Frame();
        EXPECT_EQ(first.lightFiles, Files{});
        EXPECT_EQ(first.colourWords.size(), 2u);   // the opening colour still runs
        EXPECT_TRUE(RecordOf(first, Record1).colourStored);   // and the cycle
    }
}

TEST(StageLighting, Stage70LoadsOncePerRunAndSkipsTheColourOfTheWrapPass) {
    Scenario s;
    OnePlayer(s, 70, 0, 0, 0);
    const std::vector<FrameLog> logs = s.Frames(240);
    std::vector<int> loadPasses;   // 1-based pass numbers of the visit
    for (size_t f = 0; f < logs.size(); ++f) {
        // Record 0 is written before record 1; a load belongs to the pass whose record
        // stores follow it.
        for (const hostsim::HostCall& c : logs[f].calls) {
            if (c.routine != host::stage::LoadLightFile) continue;
            EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(c.regs.ecx)), "KARTlight0.bin");
            int pass = 1;
            for (const watch::Store& st : logs[f].recordStores)
                if (st.address == Record0 + kNear && st.sequence < c.sequence) pass = 2;
            loadPasses.push_back(static_cast<int>(2 * f) + pass);
        }
    }
    EXPECT_EQ(loadPasses, (std::vector<int>{3, 239, 475}));

    const std::vector<PassRecord> passes = Passes(logs);
    const struct {
        int pass;   // 1-based
        bool colour;
        int32_t value;
    } expected[] = {
        {1, true, 0x89CC},   {58, true, 0xC2CC},  {59, true, 0xCCCC},  {60, true, 0xCCCB},
        {118, true, 0xCC88}, {119, true, 0xCB88}, {177, true, 0x8888}, {235, true, 0x88C2},
        {236, false, 0},     {237, true, 0x89CC}, {472, false, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.pass);
        const PassRecord& p = passes[e.pass - 1];
        EXPECT_EQ(p.colourStored, e.colour);
        if (e.colour) {
            EXPECT_EQ(p.colour, e.value);
        }
        EXPECT_EQ(p.nearDistance, -1500.0f);
        EXPECT_EQ(p.farDistance, 10000.0f);
    }
}

// Stage 5 writes colour, near and far from the phase and the step in single- and two-player
// play alike; stage 8 only the colour, and only in single-player play.
TEST(StageLighting, PhaseColoursOfStages5And8) {
    struct Row {
        int stage;
        int8_t phase, step;
        bool written;
        int32_t colour;
        float nearDistance, farDistance;   // stage 5
    };
    const Row rows[] = {
        {5, 2, -7, true, 0xFFA818, 135.0f, 7435.0f},
        {5, 0, 10, true, 0xFFD85C, 650.0f, 7950.0f},
        {5, 1, -1, true, 0xFFB93E, 405.0f, 7705.0f},
        {5, 3, -1, true, 0xFF9200, -195.0f, 7105.0f},
        {5, 6, -7, true, 0xAB1B00, -1065.0f, 6235.0f},
        {5, 7, 5, true, 0x940000, -1400.0f, 5900.0f},
        {5, 8, 0, false, 0, 0, 0},
        {5, -1, 0, false, 0, 0, 0},
        {8, 0, 1, true, 0xB9FEFE, 0, 0},
        {8, 0, 0, true, 0xB9FFFF, 0, 0},
        {8, 2, -3, true, 0xB98B8B, 0, 0},
        {8, 3, -5, true, 0xB74E4E, 0, 0},
        {8, 4, 3, true, 0xD82C2C, 0, 0},
        {8, 5, 0, false, 0, 0, 0},
    };
    for (bool twoPlayers : {false, true})
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "stage " << r.stage << ", " << int(r.phase) << "/" << int(r.step)
                                            << (twoPlayers ? ", two players" : ""));
            Scenario s;
            OnePlayer(s, r.stage, 0, 0, 0);
            s.p2().present = twoPlayers;
            s.state.colourPhase = r.phase;
            s.state.colourStep = r.step;
            const FrameLog l = s.Frame();
            const bool written = r.written && (r.stage == 5 || !twoPlayers);
            const bool distances = written && r.stage == 5;
            for (HostAddress rec : {Record0, Record1}) {
                const PassRecord p = RecordOf(l, rec);
                EXPECT_EQ(p.colourStored, written);
                EXPECT_EQ(p.nearStored, distances);
                EXPECT_EQ(p.farStored, distances);
                if (written) {
                    EXPECT_EQ(p.colour, r.colour);
                }
                if (distances) {
                    EXPECT_EQ(p.nearDistance, r.nearDistance);
                    EXPECT_EQ(p.farDistance, r.farDistance);
                }
            }
        }
}

TEST(StageLighting, Stage28DepthHysteresis) {
    const uint32_t dark = 0x55000000, band = 0x38AAC4CC;
    struct Step {
        float z;
        Words colours;
    };
    const Step steps[] = {
        {0, {dark, dark}},                            // level 1, 2
        {0, {dark, dark}},                            // 3, 4
        {0, {dark, dark, dark, dark}},                // 4 -> 5 -> 4 in each pass from now on
        {-11000, {band, band}},                       // 5, 6
        {-11000, {band, band}},                       // 7, 8
        {-11000, {band, band}},                       // 9, 10
        {-11000, {band}},                             // 11, then no more
        {-11000, {}},
        {-13000, {dark, dark}},                       // 10, 9
        {-13000, {dark, dark}},                       // 8, 7
        {-13000, {dark, dark}},                       // 6, 5
        {-13000, {dark}},                             // 4, then no more
        {-13000, {}},
        {-10050, {dark, band, dark, dark, band, dark}},   // overlap: steps 1 to 3 all apply
    };
    Scenario s;
    OnePlayer(s, 28, 0, 0, 0);
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        s.p1().z = step.z;
        EXPECT_EQ(s.Frame().colourWords, step.colours);
    }
}

// The three depth steps at their bounds: z > -10080.0 (steps 1 and 3), -12020.0 <= z <= -10000.0
// (step 2), z < -12020.0 (step 3). Two frames at z = 0 leave the level at 4 before each pass;
// the frame at the tested depth then shows by its colours which steps applied in its passes.
TEST(StageLighting, Stage28DepthStepsAtTheirBounds) {
    const uint32_t d = 0x55000000, b = 0x38AAC4CC;
    const Words above = {d, d, d, d}, overlap = {d, b, d, d, b, d}, band = {b, b}, below = {};
    struct Row {
        float z;
        Words colours;
    };
    const Row rows[] = {
        {Up(-10000.0f), above},  {-10000.0f, overlap}, {Down(-10000.0f), overlap},
        {Up(-10080.0f), overlap}, {-10080.0f, band},    {Down(-10080.0f), band},
        {Up(-12020.0f), band},    {-12020.0f, band},    {Down(-12020.0f), below},
        {std::numeric_limits<float>::quiet_NaN(), below},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.z);
        Scenario s;
        OnePlayer(s, 28, 0, 0, 0);
        s.Frames(2);
        s.p1().z = r.z;
        EXPECT_EQ(s.Frame().colourWords, r.colours);
    }
}

TEST(StageLighting, NullDistanceRecordsDropOnlyTheRecordStores) {
    {
        Scenario s;
        OnePlayer(s, 9, 0, 0, 0);
        HostRef(host::stage::DistanceColour) = nullptr;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.Frame().recordStores.empty());
        HostRef(host::stage::DistanceColour) = HostRef(hostsim::world::DistanceRecords);
        // The cycle kept counting: pass 7 has step 7.
        EXPECT_EQ(RecordOf(s.Frame(), Record0).colour, 0x307FF);
    }

    Scenario s42;
    OnePlayer(s42, 42, 0, 0, 0);
    HostRef(host::stage::DistanceColour) = nullptr;
    const FrameLog l = s42.Frame();
    EXPECT_EQ(l.colourWords.size(), 2u);
    EXPECT_TRUE(l.recordStores.empty());
}

TEST(StageLighting, PlayerRulesDoNothingWithoutPlayer1) {
    for (int stage : {22, 23, 28, 16, 30}) {
        SCOPED_TRACE(stage);
        Scenario s;
        s.state.stage = static_cast<int16_t>(stage);
        s.state.setCamera = true;
        s.state.cameraY = 100;
        s.p1().present = false;
        s.p2().present = true;
        const FrameLog l = s.Frame();
        EXPECT_EQ(l.lightFiles, Files{});
        if (stage == 23) {   // the opening colour needs no player, its records do
            EXPECT_EQ(l.colourWords.size(), 2u);
            EXPECT_TRUE(l.recordStores.empty());
        }
        if (stage == 22 || stage == 28 || stage == 16) {
            EXPECT_EQ(l.colourWords, Words{});
        }
    }
}

}  // namespace
