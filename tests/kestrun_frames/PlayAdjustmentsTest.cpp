#include <gtest/gtest.h>

#include <limits>

#include "hostsim/host/HostImage.h"
#include "tests/kestrun_frames/Scenario.h"

using namespace frames;
using hostsim::Host;

namespace {

int32_t& CameraField() { return HostRef(host::Camera).field00; }
float CamX() { return HostRef(host::Camera).x; }
float CamY() { return HostRef(host::Camera).y; }
float CamZ() { return HostRef(host::Camera).z; }
HostEntityRecord& Entity1() { return HostRef(hostsim::world::PlayerEntity1); }

const float kNaN = std::numeric_limits<float>::quiet_NaN();

void Camera(Scenario& s, float x, float y, float z) {
    s.state.setCamera = true;
    s.state.cameraX = x;
    s.state.cameraY = y;
    s.state.cameraZ = z;
}

TEST(PlayAdjustments, LockCamIsHandedOverEveryFrameUnlessPlayer1Is4Or5) {
    for (int stage : {10, 31, 71, 50})
        for (int character = 0; character <= 8; ++character) {
            SCOPED_TRACE(testing::Message() << "stage " << stage << " character " << character);
            Scenario s;
            OnePlayer(s, stage, 0, 400, 0);
            s.state.characterNumber = character;
            const int expected = character == 4 || character == 5 ? 0 : 1;
            for (int f = 0; f < 2; ++f) {
                const FrameLog l = s.Frame();
                EXPECT_EQ(l.lockCamCalls, expected);
                EXPECT_EQ(l.badLockCamCalls, 0);
            }
        }
}

struct PresetRow {
    int stage;
    float x, y, z;
    int32_t field;   // expected camera field +0 (the test starts it at 7)
};

TEST(PlayAdjustments, CameraPresetsByStageAndPosition) {
    const PresetRow rows[] = {
        {42, 0, 0, 0, 32000},        {66, 0, 0, 0, 32000},          {31, 0, 400, 0, 24000},
        {3, 9820, 0, 0, 33000},      {3, 9819.9f, 0, 0, 7},          {10, 770, 0, 0, 30000},
        {10, 1050.1f, 0, 0, 7},      {13, 7675, -11700, 5435, 35000}, {13, 7675, -11699, 5435, 7},
        // Stage 10: 770.0 <= x <= 1050.0, both ends inclusive.
        {10, Down(770), 0, 0, 7},    {10, Up(770), 0, 0, 30000},    {10, 1050, 0, 0, 30000},
        {10, Down(1050), 0, 0, 30000}, {10, Up(1050), 0, 0, 7},     {10, kNaN, 0, 0, 7},
        {13, 5095, -15900, 9750, 33000}, {13, 5095, -15899, 9750, 7}, {50, 0, 0, 0, 7},
    };
    for (const PresetRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.stage << " " << r.x << "," << r.y << "," << r.z);
        Scenario s;
        OnePlayer(s, r.stage, r.x, r.y, r.z);
        CameraField() = 7;
        s.Frame();
        EXPECT_EQ(CameraField(), r.field);
    }
}

TEST(PlayAdjustments, Stage10SecondRowWins) {
    Scenario s;
    OnePlayer(s, 10, 1000.0f, 0, -3000.0f);
    Camera(s, 0, 0, 0);
    s.Frame();
    EXPECT_EQ(CameraField(), 30000);
    EXPECT_EQ(CamX(), 1040.0f);
    EXPECT_EQ(CamZ(), -2920.0f);
}

TEST(PlayAdjustments, Stage40SpeedCapWithItsDoubleTest) {
    struct Row {
        int8_t action;
        int32_t field08, field10;
        float vx, vy;
        bool capped;
    };
    const Row rows[] = {
        {10, 10, 0, 2.0f, 0.0f, true},
        {13, 0, 10, 1.25f, -0.09f, true},
        {10, 10, 0, 2.0f, -0.1f, false},   // -0.1f lies below the double -0.1
        {10, 10, 0, 1.24f, 0.0f, false},
        {10, 9, 9, 2.0f, 0.0f, false},
        {11, 10, 10, 2.0f, 0.0f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.action) << " " << r.vx << " " << r.vy);
        Scenario s;
        OnePlayer(s, 40, 0, 0, 0);
        s.p1().action = r.action;
        s.p1().speedX = r.vx;
        s.p1().speedY = r.vy;
        hostsim::ApplyFrameState(s.state);
        Entity1().field08 = r.field08;
        Entity1().field10 = r.field10;
        s.Frame();
        EXPECT_EQ(s.p1().speedX, r.capped ? 1.25f : r.vx);
        EXPECT_EQ(s.p1().speedY, r.capped ? -0.25f : r.vy);
    }
}

TEST(PlayAdjustments, Stage71SkipsCharacterRulesAndClampsButHandsOver) {
    Scenario s;
    OnePlayer(s, 71, 0, 100, 0);
    s.state.characterNumber = 0;
    s.p1().action = 71;   // character 0 would add 0.08 to speed x
    s.p1().speedX = 1.0f;
    Camera(s, 500, 500, 500);
    const FrameLog l = s.Frame();
    EXPECT_EQ(s.p1().speedX, 1.0f);
    EXPECT_EQ(CamX(), 500.0f);
    EXPECT_EQ(CamY(), 500.0f);
    EXPECT_EQ(l.lockCamCalls, 1);
}

// A count k goes up in each frame in the window of the first placement (y 100, z 0) while k is
// 2 or less, and in each frame below -1000.0 while k is 4 or less. The first placement comes in
// the second window frame; the second in the frame below -1000.0 that finds k at 3, so the number
// of window frames before decides which one that is. Neither comes twice.
TEST(PlayAdjustments, Stage31PlacementsHappenOncePerVisit) {
    struct Row {
        int windowFrames, belowFrames;
        int secondIn;   // the below frame, 1-based, that places
    };
    const Row rows[] = {{5, 2, 1}, {3, 4, 1}, {2, 3, 2}, {1, 4, 3}, {0, 5, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.windowFrames << " frames in the window");
        Scenario s;
        OnePlayer(s, 31, 500, 100, 0);
        for (int frame = 1; frame <= r.windowFrames + r.belowFrames; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            const bool below = frame > r.windowFrames;
            s.p1().x = 500;
            s.p1().y = below ? -1500.0f : 100.0f;
            s.p1().z = 0;
            hostsim::ApplyFrameState(s.state);
            Entity1().field0C = 0;
            s.Frame();
            if (!below && frame == 2) {
                EXPECT_EQ(s.p1().x, -50.0f);
                EXPECT_EQ(s.p1().y, 819.5f);
                EXPECT_EQ(s.p1().z, 0.0f);
                EXPECT_EQ(Entity1().field0C, 0xC000);
            } else if (below && frame - r.windowFrames == r.secondIn) {
                EXPECT_EQ(s.p1().x, -1825.0f);
                EXPECT_EQ(s.p1().y, 766.2f);
                EXPECT_EQ(s.p1().z, -3190.0f);
                EXPECT_EQ(Entity1().field0C, 0x6000);
            } else {
                EXPECT_EQ(s.p1().x, 500.0f);
                EXPECT_EQ(s.p1().y, below ? -1500.0f : 100.0f);
                EXPECT_EQ(Entity1().field0C, 0);
            }
        }
    }
}

// The window of the first placement is y < 300.0, y > -1000.0 and z > -20.0; frames below
// -1000.0 count towards the second. Each row puts the player at (500, y, z) in every frame and
// names the frame, if any within five, in which it is moved, and to which place. y below 10
// keeps the regions out, so the count is not reset by a mode-12 write.
TEST(PlayAdjustments, Stage31PlacementWindowsAtTheirEnds) {
    struct Row {
        const char* what;
        float y, z;
        int placedInFrame;   // 0: not within five frames
        bool second;         // the place of the second placement
    };
    const Row rows[] = {
        {"z just above -20", 0, Up(-20), 2, false},   {"z at -20", 0, -20, 0, false},
        {"z just below -20", 0, Down(-20), 0, false}, {"z NaN", 0, kNaN, 0, false},
        {"y just below 300", Down(300), 0, 2, false}, {"y at 300", 300, 0, 0, false},
        {"y just above -1000", Up(-1000), 0, 2, false}, {"y at -1000", -1000, 0, 0, false},
        {"y just below -1000", Down(-1000), 0, 4, true}, {"y NaN", kNaN, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scenario s;
        OnePlayer(s, 31, 500, r.y, r.z);
        for (int frame = 1; frame <= 5; ++frame) {
            s.p1().x = 500;
            s.p1().y = r.y;
            s.p1().z = r.z;
            s.Frame();
            const bool placed = frame == r.placedInFrame;
            EXPECT_EQ(s.p1().x, placed ? (r.second ? -1825.0f : -50.0f) : 500.0f) << "frame " << frame;
        }
    }
}

// The placement count belongs to the visit: after a mode that resets the state, the next
// visit is placed again in its second frame in the window; after a mode that does not, never.
TEST(PlayAdjustments, Stage31PlacementsComeBackAfterTheReset) {
    for (int16_t between : {int16_t{2}, int16_t{17}}) {
        SCOPED_TRACE(between);
        Scenario s;
        OnePlayer(s, 31, 500, 0, 0);
        s.Frames(2);
        ASSERT_EQ(s.p1().x, -50.0f);
        s.state.mode = between;
        s.Frame();
        s.state.mode = 16;
        for (int frame = 1; frame <= 3; ++frame) {
            s.p1().x = 500;
            s.p1().y = 0;
            s.p1().z = 0;
            s.Frame();
            EXPECT_EQ(s.p1().x, frame == 2 && between == 2 ? -50.0f : 500.0f) << "frame " << frame;
        }
    }
}

struct RegionRow {
    const char* what;
    float x, y, z;
    bool region;
};

TEST(PlayAdjustments, Stage31RegionsWriteMode12) {
    const RegionRow rows[] = {
        {"row 1", 0, 155, -500, true},
        {"row 1 edge", 0, 155.01f, -500, false},
        {"row 2 single-precision bound", -578.7f, 156.13f, -500, true},
        {"row 3", -1670, 650, -500, true},
        {"row 4 inside", -1300, 800, -1000, true},
        {"row 4 double-precision bound", -1569.9f, 956.25928f, -1000, false},
        {"row 4 in the z band", -1300, 800, -1800, false},
        {"row 5 inside", -1590, 900, -2200, true},
        {"row 5 double-precision bound", -1592.7f, 923.8589f, -1000, false},
        {"row 6", 0, 700, -500, true},
        {"row 6 y edge", 0, 725.01f, -500, false},
        {"z above -20", -1000, 100, -19, false},
        {"z at -20", -1000, 100, -20, true},
        {"z just above -20", -1000, 100, Up(-20), false},
        {"y below 10", -1000, 9.9f, -500, false},
        {"nowhere", 0, 400, -500, false},
    };
    for (const RegionRow& r : rows) {
        SCOPED_TRACE(r.what);
        Scenario s;
        OnePlayer(s, 31, r.x, r.y, r.z);
        const FrameLog l = s.Frame();
        EXPECT_EQ(!l.modeStores.empty(), r.region);
        for (uint16_t m : l.modeStores) EXPECT_EQ(m, 12);
        EXPECT_EQ(HostRef(host::GameMode), r.region ? 12 : 16);
    }
}

TEST(PlayAdjustments, CameraClamps) {
    struct Row {
        const char* what;
        int stage;
        int8_t action;
        float vx;
        float cam[3];
        float want[3];
    };
    const float px = 0, py = 100, pz = 0;
    const Row rows[] = {
        {"action 6 above", 12, 6, 0, {0, 200, 0}, {0, 125, 0}},
        {"action 6 below", 12, 6, 0, {0, 105, 0}, {0, 110, 0}},
        {"action 8 low", 9, 8, 0, {0, 90, 0}, {0, 95, 0}},
        {"action 8 high", 21, 8, 0, {0, 120, 0}, {0, 112, 0}},
        {"speed lifts", 32, 0, 10, {0, 100, 0}, {0, 102, 0}},
        {"x and z", 12, 0, 0, {100, 100, -100}, {80, 100, -80}},
        {"other stage", 13, 6, 0, {300, 300, 300}, {300, 300, 300}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scenario s;
        OnePlayer(s, r.stage, px, py, pz);
        s.p1().action = r.action;
        s.p1().speedX = r.vx;
        Camera(s, r.cam[0], r.cam[1], r.cam[2]);
        s.Frame();
        EXPECT_EQ(CamX(), r.want[0]);
        EXPECT_EQ(CamY(), r.want[1]);
        EXPECT_EQ(CamZ(), r.want[2]);
    }
}

TEST(PlayAdjustments, RunCountSuspendsTheStageBlock) {
    // Character 1 in action 63 sets RunCount: no placement, region or clamp that frame.
    Scenario s;
    OnePlayer(s, 31, 500, 100, 0);
    s.state.characterNumber = 1;
    s.p1().action = 63;
    Camera(s, 900, 900, 900);
    for (int i = 0; i < 3; ++i) {
        s.p1().speedX = 0;
        s.Frame();
        EXPECT_EQ(s.p1().x, 500.0f);
        EXPECT_EQ(CamX(), 900.0f);
    }
    s.p1().action = 0;   // RunCount back to 0: the window counts from the start
    s.Frame();
    EXPECT_EQ(s.p1().x, 500.0f);
    EXPECT_EQ(CamX(), 580.0f);
    s.Frame();
    EXPECT_EQ(s.p1().x, -50.0f);
}

}  // namespace
