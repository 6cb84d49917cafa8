// The camera-lock routine the host calls on its own: player 1's position -> camera.
#include "KestrunFixture.h"

using namespace hostsim;
using namespace kestrun_test;

namespace {

struct Vec {
    float x, y, z;
};

constexpr Vec kCameraBefore{1111.0f, 2222.0f, 3333.0f};

struct LockCase {
    const char* what;
    int16_t stage;
    Vec player;
    int8_t action;
    Vec cameraAfter;
    float cameraYBefore = kCameraBefore.y;
};

const LockCase kCases[] = {
    // The three worked examples.
    {"row 13 only", 31, {-300.0f, 400.0f, -1600.0f}, 0, {-260.0f, 465.0f, -1600.0f}},
    {"rows 4 and 5, row 6 not, then the gate", 31, {0.0f, 850.0f, -1500.0f}, 0, {12.0f, 785.0f, -1500.0f}},
    {"gate ends it before row 13", 31, {-300.0f, 400.0f, -2200.0f}, 0, kCameraBefore},

    {"row 1", 10, {1620.0f, 5.0f, -2500.0f}, 0, {1660.0f, kCameraBefore.y, -2420.0f}},
    {"row 1, x past the bound", 10, {1620.5f, 5.0f, -2500.0f}, 0, kCameraBefore},
    {"row 1, z past the bound", 10, {0.0f, 5.0f, -2499.5f}, 0, kCameraBefore},
    {"row 2", 12, {3.0f, 100.0f, -8912.5f}, 0, {kCameraBefore.x, 170.0f, kCameraBefore.z}},
    {"row 3", 12, {3.0f, 100.0f, -8500.0f}, 6, {kCameraBefore.x, 140.0f, kCameraBefore.z}},
    {"stage 12 outside", 12, {3.0f, 100.0f, -8913.0f}, 0, kCameraBefore},
    {"row 4 only", 31, {-160.0f, 810.0f, -1600.0f}, 0, {kCameraBefore.x, kCameraBefore.y, -1600.0f}},
    {"row 6 over row 4", 31, {0.0f, 900.0f, -1500.0f}, 0, {100.0f, 925.0f, -1500.0f}},
    {"row 5 with y <= 800", 31, {0.0f, 700.0f, -1600.0f}, 0, {12.0f, 785.0f, -1600.0f}},
    {"row 6 for y >= 825 and z <= -1545", 31, {0.0f, 830.0f, -1600.0f}, 0, {100.0f, 855.0f, -1600.0f}},
    {"row 7", 31, {-1700.0f, 100.0f, -2000.0f}, 0, {-1600.0f, 125.0f, -2000.0f}},
    {"row 8", 31, {-1800.0f, 100.0f, -1900.0f}, 0, {-1740.0f, 115.0f, -1900.0f}},
    {"row 8, x at its open bound", 31, {-1748.0f, 100.0f, -1900.0f}, 0, {kCameraBefore.x, kCameraBefore.y, kCameraBefore.z}},
    {"row 9", 31, {-1600.0f, 100.0f, -1900.0f}, 0, {-1560.0f, 670.0f, -1900.0f}},
    {"row 10", 31, {-1200.0f, 700.0f, -1800.0f}, 0, {-1150.0f, 762.5f, -1800.0f}},
    {"row 10 in action 6", 31, {-1200.0f, 700.0f, -1800.0f}, 6, {-1150.0f, 725.0f, -1800.0f}},
    // y + 62.5 needs rounding to a float: 30000062.5 rounds to 30000062.
    {"row 10 rounding", 31, {-1200.0f, 30000000.0f, -1800.0f}, 0, {-1150.0f, 30000062.0f, -1800.0f}},
    {"row 11", 31, {-1200.0f, 600.0f, -1800.0f}, 0, {-1260.0f, 525.0f, -1800.0f}},
    {"row 12 raises a low camera", 31, {-1000.0f, 520.0f, -1800.0f}, 0, {kCameraBefore.x, 550.0f, kCameraBefore.z}, 500.0f},
    {"row 12 leaves a high camera", 31, {-1000.0f, 520.0f, -1800.0f}, 0, {kCameraBefore.x, 600.0f, kCameraBefore.z}, 600.0f},
    {"row 13, x above -275", 31, {-250.0f, 400.0f, -1600.0f}, 0, {-235.0f, 465.0f, -1600.0f}},
    {"row 14", 31, {-300.0f, 300.0f, -1600.0f}, 0, {-250.0f, 270.0f, -1600.0f}},
    {"row 14, x above -262", 31, {-250.0f, 300.0f, -1600.0f}, 0, {-212.0f, 270.0f, -1600.0f}},
    {"rows 14 and 15 at x = -510", 31, {-510.0f, 300.0f, -1600.0f}, 0, {-460.0f, 270.0f, -1600.0f}},
    {"row 15", 31, {-550.0f, 300.0f, -1600.0f}, 0, {-500.0f, 270.0f, -1600.0f}},
    {"row 16", 31, {-1500.0f, 400.0f, -1700.0f}, 0, {-1500.0f, 415.0f, -1924.5f}},
    {"row 16 over row 10", 31, {-1380.0f, 640.0f, -1800.0f}, 0, {-1380.0f, 655.0f, -1924.5f}},
    {"gate's low bound", 31, {-300.0f, 400.0f, -2100.0f}, 0, {-260.0f, 465.0f, -2100.0f}},
    {"gate's high bound", 31, {-300.0f, 400.0f, -1540.0f}, 0, {-260.0f, 465.0f, -1540.0f}},
    {"other stage", 30, {-300.0f, 400.0f, -1600.0f}, 0, kCameraBefore},
    {"stage 10 with a stage 31 position", 10, {0.0f, 850.0f, -1500.0f}, 0, kCameraBefore},
};

class KestrunLockCam : public KestrunTest {
protected:
    RunResult Run() {
        const CpuRegs in = SentinelRegs();
        const RunResult r = HostCallRoutine(lockCamRoutine, {}, in);
        ExpectCalleeSavedKept(r, in);
        EXPECT_EQ(r.EspDelta(), 4);
        return r;
    }
    void SetCamera(Vec c) {
        HostRef(host::Camera).x = c.x;
        HostRef(host::Camera).y = c.y;
        HostRef(host::Camera).z = c.z;
    }
    Vec Camera() const { return {HostRef(host::Camera).x, HostRef(host::Camera).y, HostRef(host::Camera).z}; }
};

TEST_F(KestrunLockCam, PlacesTheCameraByStageAndPosition) {
    LoadMod();
    SetPlayerPresent(0, true);
    for (const LockCase& c : kCases) {
        SCOPED_TRACE(c.what);
        HostRef(host::StageId) = c.stage;
        HostEntityRecord& p1 = HostRef(world::PlayerEntity1);
        p1.action = c.action;
        p1.x = c.player.x;
        p1.y = c.player.y;
        p1.z = c.player.z;
        SetCamera({kCameraBefore.x, c.cameraYBefore, kCameraBefore.z});
        Run();
        const Vec got = Camera();
        EXPECT_EQ(got.x, c.cameraAfter.x);
        EXPECT_EQ(got.y, c.cameraAfter.y);
        EXPECT_EQ(got.z, c.cameraAfter.z);
    }
}

TEST_F(KestrunLockCam, WithoutPlayer1ItWritesNothing) {
    LoadMod();
    SetPlayerPresent(0, false);
    for (int16_t stage : {int16_t{10}, int16_t{12}, int16_t{31}}) {
        HostRef(host::StageId) = stage;
        SetCamera(kCameraBefore);
        Run();
        const Vec got = Camera();
        EXPECT_EQ(got.x, kCameraBefore.x);
        EXPECT_EQ(got.y, kCameraBefore.y);
        EXPECT_EQ(got.z, kCameraBefore.z);
    }
}

}  // namespace
