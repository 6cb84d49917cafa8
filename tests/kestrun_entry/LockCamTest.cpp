// The camera-lock routine the host calls on its own: player 1's position -> camera.
#include "KestrunFixture.h"

#include <cmath>
#include <limits>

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
    {"row 2 in action 5", 12, {3.0f, 100.0f, -8700.0f}, 5, {kCameraBefore.x, 170.0f, kCameraBefore.z}},
    {"row 2 in action 7", 12, {3.0f, 100.0f, -8700.0f}, 7, {kCameraBefore.x, 170.0f, kCameraBefore.z}},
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

// What a row writes, from the player's position and the camera before the call.
using Writes = Vec (*)(Vec p, Vec c);
Vec Before(Vec, Vec c) { return c; }
Vec Row1(Vec p, Vec c) { return {p.x + 40.0f, c.y, p.z + 80.0f}; }
Vec Row2(Vec p, Vec c) { return {c.x, p.y + 70.0f, c.z}; }
Vec Row3(Vec p, Vec c) { return {c.x, p.y + 40.0f, c.z}; }
Vec Row4(Vec p, Vec c) { return {c.x, c.y, p.z}; }
Vec Row5(Vec p, Vec) { return {12.0f, 785.0f, p.z}; }
Vec Row6(Vec p, Vec) { return {p.x + 100.0f, p.y + 25.0f, p.z}; }
constexpr Writes Row7 = Row6;   // the same writes
Vec Row8(Vec p, Vec) { return {p.x + 60.0f, p.y + 15.0f, p.z}; }
Vec Row9(Vec p, Vec) { return {p.x + 40.0f, 670.0f, p.z}; }
Vec Row10(Vec p, Vec) { return {p.x + 50.0f, static_cast<float>(static_cast<double>(p.y) + 62.5), p.z}; }
Vec Row11(Vec p, Vec) { return {-1260.0f, 525.0f, p.z}; }
Vec Row12(Vec, Vec c) { return {c.x, 550.0f, c.z}; }
Vec Row13Near(Vec p, Vec) { return {p.x + 40.0f, p.y + 65.0f, p.z}; }   // x <= -275
Vec Row13Far(Vec p, Vec) { return {-235.0f, p.y + 65.0f, p.z}; }
Vec Row14Near(Vec p, Vec) { return {p.x + 50.0f, 270.0f, p.z}; }   // x <= -262
Vec Row14Far(Vec p, Vec) { return {-212.0f, 270.0f, p.z}; }
constexpr Writes Row15 = Row14Near;
Vec Row16(Vec p, Vec) { return {p.x, p.y + 15.0f, -1924.5f}; }

enum class Axis { X, Y, Z, CameraY };
enum class Inside { Below, Above };

// One bound of one row: the player at `at` with the tested coordinate set to the bound, to the
// floats on either side of it and to NaN. `in` is what the call writes where the row applies,
// `out` where it does not (nothing, or the neighbouring row that takes over), `nan` for NaN.
// Where two rows share a bound the entry names both, so both sides of it are shown. Row 14's
// x >= -510 and row 15's x <= -510 have no entry: the two rows write the same on either side.
struct Edge {
    const char* what;
    int16_t stage;
    Vec at;
    Axis axis;
    float bound;
    Inside inside;
    bool inclusive;
    Writes in, out, nan;
    int8_t action = 0;
    float cameraY = kCameraBefore.y;
};

constexpr Inside kBelow = Inside::Below, kAbove = Inside::Above;
constexpr Axis kX = Axis::X, kY = Axis::Y, kZ = Axis::Z;

const Edge kEdges[] = {
    {"row 1: x <= 1620", 10, {1620, 5, -3000}, kX, 1620, kBelow, true, Row1, Before, Before},
    {"row 1: z <= -2500", 10, {1000, 5, -2500}, kZ, -2500, kBelow, true, Row1, Before, Before},
    {"row 2: -8912.5 <= z", 12, {3, 100, -8912.5f}, kZ, -8912.5f, kAbove, true, Row2, Before, Before},
    {"row 2: z <= -8500", 12, {3, 100, -8500}, kZ, -8500, kBelow, true, Row2, Before, Before},
    {"row 3: -8912.5 <= z", 12, {3, 100, -8912.5f}, kZ, -8912.5f, kAbove, true, Row3, Before, Before, 6},
    {"row 3: z <= -8500", 12, {3, 100, -8500}, kZ, -8500, kBelow, true, Row3, Before, Before, 6},
    {"row 4: x >= -160", 31, {-160, 810, -1600}, kX, -160, kAbove, true, Row4, Before, Before},
    {"row 5: x >= -160", 31, {-160, 700, -1600}, kX, -160, kAbove, true, Row5, Before, Before},
    {"row 6: x >= -160", 31, {-160, 900, -1500}, kX, -160, kAbove, true, Row6, Before, Before},
    // Row 6 takes over from row 5 at its z and y bounds; without x, z or y only row 4 is left.
    {"rows 5 and 6: z = -1635", 31, {0, 700, -1635}, kZ, -1635, kBelow, true, Row6, Row5, Row4},
    {"rows 5 and 6: z = -1460", 31, {0, 700, -1460}, kZ, -1460, kAbove, true, Row6, Row5, Row4},
    {"rows 5 and 6: y = 875", 31, {0, 875, -1500}, kY, 875, kAbove, true, Row6, Row5, Row4},
    {"row 6: z <= -1545 with y >= 825", 31, {0, 850, -1545}, kZ, -1545, kBelow, true, Row6, Row5, Row4},
    {"row 6: y >= 825 with z <= -1545", 31, {0, 825, -1600}, kY, 825, kAbove, true, Row6, Row4, Row4},
    {"row 5: y <= 800", 31, {0, 800, -1600}, kY, 800, kBelow, true, Row5, Row4, Row4},
    {"row 5: z >= -1545", 31, {0, 810, -1545}, kZ, -1545, kAbove, true, Row5, Row4, Row4},
    {"row 7: -1975 <= x", 31, {-1975, 100, -2000}, kX, -1975, kAbove, true, Row7, Before, Before},
    {"row 7: x <= -1565", 31, {-1565, 100, -2000}, kX, -1565, kBelow, true, Row7, Before, Before},
    {"row 7: -3190 <= z", 31, {-1700, 100, -3190}, kZ, -3190, kAbove, true, Row7, Before, Before},
    {"rows 7 and 8: z = -1940", 31, {-1800, 100, -1940}, kZ, -1940, kBelow, true, Row7, Row8, Before},
    {"rows 7 and 9: z = -1940", 31, {-1600, 100, -1940}, kZ, -1940, kBelow, true, Row7, Row9, Before},
    {"row 8: -1975 <= x", 31, {-1975, 100, -1900}, kX, -1975, kAbove, true, Row8, Before, Before},
    {"row 8: x < -1748", 31, {-1748, 100, -1900}, kX, -1748, kBelow, false, Row8, Before, Before},
    {"row 9: -1660 < x", 31, {-1660, 100, -1900}, kX, -1660, kAbove, false, Row9, Before, Before},
    {"row 9: x <= -1565", 31, {-1565, 100, -1900}, kX, -1565, kBelow, true, Row9, Before, Before},
    {"gate: -2100 <= z", 31, {-300, 400, -2100}, kZ, -2100, kAbove, true, Row13Near, Before, Before},
    {"gate: z <= -1540", 31, {-300, 400, -1540}, kZ, -1540, kBelow, true, Row13Near, Before, Before},
    {"row 10: -1400 <= x", 31, {-1400, 700, -1800}, kX, -1400, kAbove, true, Row10, Before, Before},
    {"row 10: x <= -980", 31, {-980, 700, -1800}, kX, -980, kBelow, true, Row10, Before, Before},
    {"rows 10 and 11: y = 625", 31, {-1200, 625, -1800}, kY, 625, kAbove, true, Row10, Row11, Before},
    {"row 11: -1250 <= x", 31, {-1250, 600, -1800}, kX, -1250, kAbove, true, Row11, Before, Before},
    {"row 11: x <= -1165", 31, {-1165, 600, -1800}, kX, -1165, kBelow, true, Row11, Before, Before},
    {"row 11: 500 <= y", 31, {-1200, 500, -1800}, kY, 500, kAbove, true, Row11, Before, Before},
    {"row 12: -1100 < x", 31, {-1100, 520, -1800}, kX, -1100, kAbove, false, Row12, Before, Before, 0, 500},
    {"row 12: x <= -200", 31, {-200, 520, -1800}, kX, -200, kBelow, true, Row12, Before, Before, 0, 500},
    {"rows 12 and 13: y = 510", 31, {-300, 510, -1800}, kY, 510, kAbove, true, Row12, Row13Near, Before, 0, 500},
    {"row 12: y < 550", 31, {-1000, 550, -1800}, kY, 550, kBelow, false, Row12, Before, Before, 0, 500},
    // At the bound itself the store leaves the camera as it was; the floats beside it tell.
    {"row 12: camera y <= 550", 31, {-1000, 520, -1800}, Axis::CameraY, 550, kBelow, true, Row12, Before, Before},
    {"row 13: -450 <= x", 31, {-450, 400, -1600}, kX, -450, kAbove, true, Row13Near, Before, Before},
    {"row 13: x <= -200", 31, {-200, 400, -1600}, kX, -200, kBelow, true, Row13Far, Before, Before},
    {"row 13: x + 40 while x <= -275", 31, {-275, 400, -1600}, kX, -275, kBelow, true, Row13Near, Row13Far, Before},
    {"rows 13 and 14: y = 330", 31, {-300, 330, -1600}, kY, 330, kAbove, true, Row13Near, Row14Near, Before},
    {"row 14: x <= -200", 31, {-200, 300, -1600}, kX, -200, kBelow, true, Row14Far, Before, Before},
    {"row 14: x + 50 while x <= -262", 31, {-262, 300, -1600}, kX, -262, kBelow, true, Row14Near, Row14Far, Before},
    {"row 15: -590 <= x", 31, {-590, 300, -1600}, kX, -590, kAbove, true, Row15, Before, Before},
    {"row 15: y < 330", 31, {-550, 330, -1600}, kY, 330, kBelow, false, Row15, Before, Before},
    {"row 16: -1560 <= x", 31, {-1560, 400, -1700}, kX, -1560, kAbove, true, Row16, Before, Before},
    {"row 16: x <= -1370", 31, {-1370, 400, -1700}, kX, -1370, kBelow, true, Row16, Before, Before},
    {"row 16: 297 <= y", 31, {-1500, 297, -1700}, kY, 297, kAbove, true, Row16, Before, Before},
    {"row 16: y <= 650", 31, {-1500, 650, -1700}, kY, 650, kBelow, true, Row16, Before, Before},
};

bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST_F(KestrunLockCam, RowBoundsAtTheirExactValues) {
    LoadMod();
    SetPlayerPresent(0, true);
    const float inf = std::numeric_limits<float>::infinity();
    for (const Edge& e : kEdges) {
        const float toIn = e.inside == Inside::Above ? inf : -inf;
        struct Probe {
            const char* where;
            float value;
            Writes expected;
        };
        const Probe probes[] = {
            {"at the bound", e.bound, e.inclusive ? e.in : e.out},
            {"one float inside", std::nextafter(e.bound, toIn), e.in},
            {"one float outside", std::nextafter(e.bound, -toIn), e.out},
            {"NaN", std::numeric_limits<float>::quiet_NaN(), e.nan},
        };
        for (const Probe& pr : probes) {
            SCOPED_TRACE(testing::Message() << e.what << ", " << pr.where);
            Vec p = e.at;
            Vec cam{kCameraBefore.x, e.cameraY, kCameraBefore.z};
            float& probed = e.axis == Axis::X ? p.x : e.axis == Axis::Y ? p.y : e.axis == Axis::Z ? p.z : cam.y;
            probed = pr.value;
            HostRef(host::StageId) = e.stage;
            HostEntityRecord& p1 = HostRef(world::PlayerEntity1);
            p1.action = e.action;
            p1.x = p.x;
            p1.y = p.y;
            p1.z = p.z;
            SetCamera(cam);
            Run();
            const Vec got = Camera(), want = pr.expected(p, cam);
            EXPECT_TRUE(Same(got.x, want.x)) << "camera x " << got.x << ", expected " << want.x;
            EXPECT_TRUE(Same(got.y, want.y)) << "camera y " << got.y << ", expected " << want.y;
            EXPECT_TRUE(Same(got.z, want.z)) << "camera z " << got.z << ", expected " << want.z;
        }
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
