#include <gtest/gtest.h>

#include "hostsim/host/HostImage.h"
#include "tests/kestrun_frames/Scenario.h"

using namespace frames;

namespace {

// Stage 42's opening colour shows both whether the steps ran (a colour word store) and
// whether the state was zeroed (a new visit writes it in both passes again).
TEST(OnFrame, StepsRunOnlyInMode16UpToStage71) {
    struct Row {
        int16_t mode, stage;
        bool runs;
    };
    const Row rows[] = {{16, 72, false}, {16, 71, true}, {16, -1, true}, {16, -32768, true},
                        {16, 42, true},  {15, 42, false}, {17, 42, false}, {2, 42, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " stage " << r.stage);
        Scenario s;
        OnePlayer(s, r.stage, 0, 100, 0);
        s.state.mode = r.mode;
        const FrameLog l = s.Frame();
        EXPECT_EQ(l.lockCamCalls, r.runs ? 1 : 0);
        if (r.stage == 42) {
            EXPECT_EQ(l.colourWords.size(), r.runs ? 2u : 0u);
        }
    }
}

TEST(OnFrame, ResetHappensOutsidePlayOnly) {
    struct Row {
        int16_t mode;
        bool resets;
    };
    const Row rows[] = {{0, true},  {3, true},   {4, false},  {7, false},  {8, true},  {12, true},
                        {14, true}, {15, false}, {16, false}, {17, false}, {18, false}, {19, true},
                        {30, true}, {-1, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        Scenario s;
        OnePlayer(s, 42, 0, 100, 0);
        s.Frames(2);   // four of the five opening passes
        s.state.mode = r.mode;
        if (r.mode == 16) s.state.stage = 72;   // mode 16 beyond stage 71: no step, no reset
        s.Frame();
        s.state.mode = 16;
        s.state.stage = 42;
        EXPECT_EQ(s.Frame().colourWords.size(), r.resets ? 2u : 1u);
    }
}

TEST(OnFrame, RegionWritingMode12ResetsInTheSameCall) {
    Scenario s;
    OnePlayer(s, 31, 0, 400, -500);
    s.state.setCamera = true;
    s.state.cameraY = 700;
    EXPECT_EQ(s.Frame().colourWords.size(), 1u);   // high-camera tint set
    EXPECT_EQ(s.Frame().colourWords.size(), 0u);   // and remembered

    s.p1().y = 100;   // region row 1: mode 12
    const FrameLog region = s.Frame();
    EXPECT_EQ(region.modeStores, std::vector<uint16_t>{12});
    EXPECT_EQ(region.colourWords.size(), 0u);

    // Back in play right away: the tint flag was zeroed by that same call.
    s.state.mode = 16;
    s.p1().y = 400;
    s.state.cameraY = 700;
    EXPECT_EQ(s.Frame().colourWords, std::vector<uint32_t>{0x22FF8800});
}

}  // namespace
