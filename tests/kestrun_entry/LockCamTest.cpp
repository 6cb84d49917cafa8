// The camera-lock routine the host calls on its own: player 1's position -> camera.
#include "KestrunFixture.h"

#include <cmath>
#include <limits>

using namespace hostsim;
using namespace kestrun_test;

namespace {

// Each test writes a stage number, player 1's action and position and a starting camera straight
// into host memory, calls the camera-lock routine and reads the camera back. One table pairs
// chosen positions with the camera they should give; a second describes single bounds, which its
// test expands into four probes each. The last test takes player 1 away and expects the camera to
// stay put. The host memory outlives a call, so the inputs and the camera are written again before
// each one.
struct Vec {
    float x, y, z;
};

// The starting camera differs on each axis and matches none of the values the rows compute. A
// component that was never stored therefore still shows its own number here, and a store to the
// wrong axis shows up too.
constexpr Vec kCameraBefore{1111.0f, 2222.0f, 3333.0f};

// One call and its complete result: cameraAfter states all three components, so a row also fails
// if the routine stores to an axis it should have left alone.
struct LockCase {
    const char* what;
    int16_t stage;
    Vec player;
    int8_t action;
    Vec cameraAfter;
    // Just the two row 12 cases override this, because that row looks at the camera's own height:
    // 500 is raised to 550, while 600 stays. The default of 2222 is already above 550, so row 12
    // would leave no trace with it.
    float cameraYBefore = kCameraBefore.y;
};

// Where several rows match one position, the later one's stores are what remains. At (-1380, 640,
// -1800) row 10 alone would leave (-1330, 702.5, -1800), but row 16 follows and leaves (-1380,
// 655, -1924.5). The gate passes z from -2100 to -1540, both included; at z = -2200 row 13 is
// never reached, so the camera keeps its starting value.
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
    // Calls the routine with sentinel register values and checks the calling convention on top of
    // the camera result: the callee-saved registers must survive, and ESP must end 4 bytes higher,
    // as when a plain return pops just its return address. These are non-fatal checks, so the
    // caller still goes on to compare the camera.
    RunResult Run() {
        const CpuRegs in = SentinelRegs();
        const RunResult r = HostCallRoutine(lockCamRoutine, {}, in);
        ExpectCalleeSavedKept(r, in);
        EXPECT_EQ(r.EspDelta(), 4);
        return r;
    }
    // Must come before Run in each pass. Otherwise the camera left by the previous row would stand
    // in for a component that the current row does not write.
    void SetCamera(Vec c) {
        HostRef(host::Camera).x = c.x;
        HostRef(host::Camera).y = c.y;
        HostRef(host::Camera).z = c.z;
    }
    // Returns a copy, so the values being compared do not change if host memory is written
    // afterwards.
    Vec Camera() const { return {HostRef(host::Camera).x, HostRef(host::Camera).y, HostRef(host::Camera).z}; }
};

// The mod is loaded and player 1 made present once, ahead of the loop. Whatever differs between
// rows (stage, action, position, camera height) is set inside it, so a row does not depend on the
// one before.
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
        // Only the height can vary by row; x and z start from the common values that the expected
        // vectors refer to.
        SetCamera({kCameraBefore.x, c.cameraYBefore, kCameraBefore.z});
        Run();
        const Vec got = Camera();
        // Exact equality is intended, with no tolerance: the row 10 rounding case depends on
        // getting 30000062 and not a neighbouring float. None of these rows expects NaN, which
        // would never compare equal here.
        EXPECT_EQ(got.x, c.cameraAfter.x);
        EXPECT_EQ(got.y, c.cameraAfter.y);
        EXPECT_EQ(got.z, c.cameraAfter.z);
    }
}

// Names the one float a probe replaces. The first three are player coordinates; CameraY is the
// camera's height before the call, needed for the row 12 condition that reads it.
enum class Axis { X, Y, Z, CameraY };
// The side of the bound on which the row applies: Below for x <= 1620, Above for x >= -160. It
// does not tell whether the bound itself belongs to the row; onBound shows that. For the strict x
// < -1748 of row 8, onBound equals justOut.
enum class Inside { Below, Above };

// Next float towards plus infinity, so for negative numbers the magnitude shrinks: Up(-1635) is
// -1635 + 2^-13.
float Up(float f) { return std::nextafter(f, std::numeric_limits<float>::infinity()); }
// Next float towards minus infinity. With x = 1620 - 2^-13, x + 40 is 1660 - 2^-13, which is
// Down(1660) because floats between 1024 and 2048 are 2^-13 apart.
float Down(float f) { return std::nextafter(f, -std::numeric_limits<float>::infinity()); }

// One bound of one row: the player at `at` with the tested coordinate set to the bound, to the
// floats on either side of it and to NaN, and the camera each of the four calls leaves. Where
// two rows share a bound the entry shows both sides of it. Row 14's x >= -510 and row 15's
// x <= -510 have no entry: the two rows write the same on either side.
struct Edge {
    const char* what;
    int16_t stage;
    // The coordinate named by axis is overwritten in each probe; the other two must keep the
    // player inside the tested row, or the bound would make no difference.
    Vec at;
    Axis axis;
    float bound;
    Inside inside;
    // A comparison such as <= or >= with NaN is false, so a row that tests the NaN coordinate
    // drops out, while rows that do not test it still store. With z = NaN at (0, 700), rows 5 and
    // 6 both fail but row 4 still copies z, so the expected camera is (bx, by, NaN). Where two
    // rows meet at the bound, justOut is the neighbouring row's result.
    Vec onBound, justIn, justOut, ifNaN;
    // Action 6 selects row 3 over row 2 for the same position: at y = 100 the camera height is 140
    // instead of 170.
    int8_t action = 0;
    // Row 12 entries start from 500 so that the raise to 550 is visible. When the axis is CameraY,
    // the probe's value replaces this one.
    float cameraY = kCameraBefore.y;
};

constexpr Inside kBelow = Inside::Below, kAbove = Inside::Above;
constexpr Axis kX = Axis::X, kY = Axis::Y, kZ = Axis::Z;
// In an expected vector these mark the components the row must not store, next to the numbers it
// must.
constexpr float bx = kCameraBefore.x, by = kCameraBefore.y, bz = kCameraBefore.z;
constexpr Vec B = kCameraBefore;   // nothing written
// Usable as an expected value only through Same, since NaN is unequal to itself under ==.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A player coordinate one float off a bound moves a camera value that follows it (x + 40.0 and
// the like) by the same amount, which is one float of the result too where bound and result
// lie between the same powers of two; the others are written out.
const Edge kEdges[] = {
    {"row 1: x <= 1620", 10, {1620, 5, -3000}, kX, 1620, kBelow,
     {1660, by, -2920}, {Down(1660), by, -2920}, B, B},
    {"row 1: z <= -2500", 10, {1000, 5, -2500}, kZ, -2500, kBelow,
     {1040, by, -2420}, {1040, by, Down(-2420)}, B, B},
    {"row 2: -8912.5 <= z", 12, {3, 100, -8912.5f}, kZ, -8912.5f, kAbove,
     {bx, 170, bz}, {bx, 170, bz}, B, B},
    {"row 2: z <= -8500", 12, {3, 100, -8500}, kZ, -8500, kBelow,
     {bx, 170, bz}, {bx, 170, bz}, B, B},
    {"row 3: -8912.5 <= z", 12, {3, 100, -8912.5f}, kZ, -8912.5f, kAbove,
     {bx, 140, bz}, {bx, 140, bz}, B, B, 6},
    {"row 3: z <= -8500", 12, {3, 100, -8500}, kZ, -8500, kBelow,
     {bx, 140, bz}, {bx, 140, bz}, B, B, 6},
    {"row 4: x >= -160", 31, {-160, 810, -1600}, kX, -160, kAbove,
     {bx, by, -1600}, {bx, by, -1600}, B, B},
    {"row 5: x >= -160", 31, {-160, 700, -1600}, kX, -160, kAbove,
     {12, 785, -1600}, {12, 785, -1600}, B, B},
    // -160 + 2^-16 + 100 = -60 + 2^-16, exact (the floats near 60 are 2^-18 apart).
    {"row 6: x >= -160", 31, {-160, 900, -1500}, kX, -160, kAbove,
     {-60, 925, -1500}, {-59.9999847412109375f, 925, -1500}, B, B},
    // Row 6 takes over from row 5 at its z and y bounds; without x, z or y only row 4 is left.
    {"rows 5 and 6: z = -1635", 31, {0, 700, -1635}, kZ, -1635, kBelow,
     {100, 725, -1635}, {100, 725, Down(-1635)}, {12, 785, Up(-1635)}, {bx, by, kNaN}},
    {"rows 5 and 6: z = -1460", 31, {0, 700, -1460}, kZ, -1460, kAbove,
     {100, 725, -1460}, {100, 725, Up(-1460)}, {12, 785, Down(-1460)}, {bx, by, kNaN}},
    {"rows 5 and 6: y = 875", 31, {0, 875, -1500}, kY, 875, kAbove,
     {100, 900, -1500}, {100, Up(900), -1500}, {12, 785, -1500}, {bx, by, -1500}},
    {"row 6: z <= -1545 with y >= 825", 31, {0, 850, -1545}, kZ, -1545, kBelow,
     {100, 875, -1545}, {100, 875, Down(-1545)}, {12, 785, Up(-1545)}, {bx, by, kNaN}},
    {"row 6: y >= 825 with z <= -1545", 31, {0, 825, -1600}, kY, 825, kAbove,
     {100, 850, -1600}, {100, Up(850), -1600}, {bx, by, -1600}, {bx, by, -1600}},
    {"row 5: y <= 800", 31, {0, 800, -1600}, kY, 800, kBelow,
     {12, 785, -1600}, {12, 785, -1600}, {bx, by, -1600}, {bx, by, -1600}},
    {"row 5: z >= -1545", 31, {0, 810, -1545}, kZ, -1545, kAbove,
     {12, 785, -1545}, {12, 785, Up(-1545)}, {bx, by, Down(-1545)}, {bx, by, kNaN}},
    {"row 7: -1975 <= x", 31, {-1975, 100, -2000}, kX, -1975, kAbove,
     {-1875, 125, -2000}, {Up(-1875), 125, -2000}, B, B},
    {"row 7: x <= -1565", 31, {-1565, 100, -2000}, kX, -1565, kBelow,
     {-1465, 125, -2000}, {Down(-1465), 125, -2000}, B, B},
    {"row 7: -3190 <= z", 31, {-1700, 100, -3190}, kZ, -3190, kAbove,
     {-1600, 125, -3190}, {-1600, 125, Up(-3190)}, B, B},
    {"rows 7 and 8: z = -1940", 31, {-1800, 100, -1940}, kZ, -1940, kBelow,
     {-1700, 125, -1940}, {-1700, 125, Down(-1940)}, {-1740, 115, Up(-1940)}, B},
    {"rows 7 and 9: z = -1940", 31, {-1600, 100, -1940}, kZ, -1940, kBelow,
     {-1500, 125, -1940}, {-1500, 125, Down(-1940)}, {-1560, 670, Up(-1940)}, B},
    {"row 8: -1975 <= x", 31, {-1975, 100, -1900}, kX, -1975, kAbove,
     {-1915, 115, -1900}, {Up(-1915), 115, -1900}, B, B},
    {"row 8: x < -1748", 31, {-1748, 100, -1900}, kX, -1748, kBelow,
     B, {Down(-1688), 115, -1900}, B, B},
    {"row 9: -1660 < x", 31, {-1660, 100, -1900}, kX, -1660, kAbove,
     B, {Up(-1620), 670, -1900}, B, B},
    {"row 9: x <= -1565", 31, {-1565, 100, -1900}, kX, -1565, kBelow,
     {-1525, 670, -1900}, {Down(-1525), 670, -1900}, B, B},
    {"gate: -2100 <= z", 31, {-300, 400, -2100}, kZ, -2100, kAbove,
     {-260, 465, -2100}, {-260, 465, Up(-2100)}, B, B},
    {"gate: z <= -1540", 31, {-300, 400, -1540}, kZ, -1540, kBelow,
     {-260, 465, -1540}, {-260, 465, Down(-1540)}, B, B},
    {"row 10: -1400 <= x", 31, {-1400, 700, -1800}, kX, -1400, kAbove,
     {-1350, 762.5f, -1800}, {Up(-1350), 762.5f, -1800}, B, B},
    {"row 10: x <= -980", 31, {-980, 700, -1800}, kX, -980, kBelow,
     {-930, 762.5f, -1800}, {Down(-930), 762.5f, -1800}, B, B},
    {"rows 10 and 11: y = 625", 31, {-1200, 625, -1800}, kY, 625, kAbove,
     {-1150, 687.5f, -1800}, {-1150, Up(687.5f), -1800}, {-1260, 525, -1800}, B},
    {"row 11: -1250 <= x", 31, {-1250, 600, -1800}, kX, -1250, kAbove,
     {-1260, 525, -1800}, {-1260, 525, -1800}, B, B},
    {"row 11: x <= -1165", 31, {-1165, 600, -1800}, kX, -1165, kBelow,
     {-1260, 525, -1800}, {-1260, 525, -1800}, B, B},
    {"row 11: 500 <= y", 31, {-1200, 500, -1800}, kY, 500, kAbove,
     {-1260, 525, -1800}, {-1260, 525, -1800}, B, B},
    {"row 12: -1100 < x", 31, {-1100, 520, -1800}, kX, -1100, kAbove,
     {bx, 500, bz}, {bx, 550, bz}, {bx, 500, bz}, {bx, 500, bz}, 0, 500},
    {"row 12: x <= -200", 31, {-200, 520, -1800}, kX, -200, kBelow,
     {bx, 550, bz}, {bx, 550, bz}, {bx, 500, bz}, {bx, 500, bz}, 0, 500},
    // One float below 510 is 510 - 2^-15; + 65 falls halfway between the floats 575 - 2^-14
    // and 575 and rounds to the even one, 575.
    {"rows 12 and 13: y = 510", 31, {-300, 510, -1800}, kY, 510, kAbove,
     {bx, 550, bz}, {bx, 550, bz}, {-260, 575, -1800}, {bx, 500, bz}, 0, 500},
    {"row 12: y < 550", 31, {-1000, 550, -1800}, kY, 550, kBelow,
     {bx, 500, bz}, {bx, 550, bz}, {bx, 500, bz}, {bx, 500, bz}, 0, 500},
    // The probed value is the camera height: at the bound the store leaves it as it was, so the
    // floats beside it tell.
    {"row 12: camera y <= 550", 31, {-1000, 520, -1800}, Axis::CameraY, 550, kBelow,
     {bx, 550, bz}, {bx, 550, bz}, {bx, Up(550), bz}, {bx, kNaN, bz}},
    {"row 13: -450 <= x", 31, {-450, 400, -1600}, kX, -450, kAbove,
     {-410, 465, -1600}, {Up(-410), 465, -1600}, B, B},
    {"row 13: x <= -200", 31, {-200, 400, -1600}, kX, -200, kBelow,
     {-235, 465, -1600}, {-235, 465, -1600}, B, B},
    // -275 - 2^-15 + 40 = -235 - 2^-15, exact (the floats near 235 are 2^-16 apart).
    {"row 13: x + 40 while x <= -275", 31, {-275, 400, -1600}, kX, -275, kBelow,
     {-235, 465, -1600}, {-235.000030517578125f, 465, -1600}, {-235, 465, -1600}, B},
    {"rows 13 and 14: y = 330", 31, {-300, 330, -1600}, kY, 330, kAbove,
     {-260, 395, -1600}, {-260, Up(395), -1600}, {-250, 270, -1600}, B},
    {"row 14: x <= -200", 31, {-200, 300, -1600}, kX, -200, kBelow,
     {-212, 270, -1600}, {-212, 270, -1600}, B, B},
    // -262 - 2^-15 + 50 = -212 - 2^-15, exact.
    {"row 14: x + 50 while x <= -262", 31, {-262, 300, -1600}, kX, -262, kBelow,
     {-212, 270, -1600}, {-212.000030517578125f, 270, -1600}, {-212, 270, -1600}, B},
    {"row 15: -590 <= x", 31, {-590, 300, -1600}, kX, -590, kAbove,
     {-540, 270, -1600}, {Up(-540), 270, -1600}, B, B},
    {"row 15: y < 330", 31, {-550, 330, -1600}, kY, 330, kBelow,
     B, {-500, 270, -1600}, B, B},
    {"row 16: -1560 <= x", 31, {-1560, 400, -1700}, kX, -1560, kAbove,
     {-1560, 415, -1924.5f}, {Up(-1560), 415, -1924.5f}, B, B},
    {"row 16: x <= -1370", 31, {-1370, 400, -1700}, kX, -1370, kBelow,
     {-1370, 415, -1924.5f}, {Down(-1370), 415, -1924.5f}, B, B},
    {"row 16: 297 <= y", 31, {-1500, 297, -1700}, kY, 297, kAbove,
     {-1500, 312, -1924.5f}, {-1500, Up(312), -1924.5f}, B, B},
    {"row 16: y <= 650", 31, {-1500, 650, -1700}, kY, 650, kBelow,
     {-1500, 665, -1924.5f}, {-1500, Down(665), -1924.5f}, B, B},
};

// Lets an expected NaN match a NaN camera component, whatever its bits; other values must be
// exactly equal, except that == takes 0 and -0 as the same.
bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Expands each entry into four calls. The neighbouring floats catch a bound that is off by the
// smallest step, or a < used in place of <=, which positions well inside a row would miss.
TEST_F(KestrunLockCam, RowBoundsAtTheirExactValues) {
    LoadMod();
    SetPlayerPresent(0, true);
    const float inf = std::numeric_limits<float>::infinity();
    for (const Edge& e : kEdges) {
        // Direction from the bound into the row; its negation leads out. For row 13's -450 <= x,
        // the inside probe is Up(-450) and the outside one Down(-450).
        const float toIn = e.inside == Inside::Above ? inf : -inf;
        struct Probe {
            const char* where;
            float value;
            Vec expected;
        };
        const Probe probes[] = {
            {"at the bound", e.bound, e.onBound},
            {"one float inside", std::nextafter(e.bound, toIn), e.justIn},
            {"one float outside", std::nextafter(e.bound, -toIn), e.justOut},
            {"NaN", std::numeric_limits<float>::quiet_NaN(), e.ifNaN},
        };
        for (const Probe& pr : probes) {
            SCOPED_TRACE(testing::Message() << e.what << ", " << pr.where);
            // Fresh copies for each probe, so that a NaN or a shifted coordinate does not carry
            // over into the next one.
            Vec p = e.at;
            Vec cam{kCameraBefore.x, e.cameraY, kCameraBefore.z};
            // Binds to one float of the local copies, with the camera height as the remaining
            // case. The assignment through it has to come before the copies go to host memory, or
            // the call would run with the unprobed value.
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
            const Vec got = Camera(), want = pr.expected;
            // Same yields only true or false, so the message supplies the two values a failure
            // needs.
            EXPECT_TRUE(Same(got.x, want.x)) << "camera x " << got.x << ", expected " << want.x;
            EXPECT_TRUE(Same(got.y, want.y)) << "camera y " << got.y << ", expected " << want.y;
            EXPECT_TRUE(Same(got.z, want.z)) << "camera z " << got.z << ", expected " << want.z;
        }
    }
}

// Covers the three stages in which the tables above expect stores. The camera is set again for
// each stage, so a store made in one cannot show up as a failure in the next.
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
