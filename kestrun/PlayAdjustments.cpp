/*
 * Applies the per-frame corrections to player 1, the camera and the game mode during play.
 * PlayAdjustments first sets camera presets and caps speed, then runs the character rules, then
 * moves player 1 and tests the ending areas in stage 31, and clamps the camera last. It finishes
 * by handing LockCamRoutine to the host. The single piece of state kept here is the stage-31
 * counter, which must be reset between visits.
 */
#include "framework/HostAccess.h"
#include "kestrun/Hooks.h"
#include "kestrun/HostCalls.h"
#include "kestrun/PerFrame.h"

namespace {

// Frames spent in the two stage-31 placement windows; each placement happens once a visit.
int32_t stage31Placement;

const char kLockCamName[] = "LockCam";

int32_t& CameraField() { return HostRef(host::Camera).field00; }
float& CameraX() { return HostRef(host::Camera).x; }
float& CameraY() { return HostRef(host::Camera).y; }
float& CameraZ() { return HostRef(host::Camera).z; }

struct Player1 {
    HostEntityRecord* entity;
    HostMotionRecord* motion;
    int8_t Action() const { return entity->action; }
    float& X() const { return entity->x; }
    float& Y() const { return entity->y; }
    float& Z() const { return entity->z; }
    float& Vx() const { return motion->speedX; }
    float& Vy() const { return motion->speedY; }
};

Player1 ReadPlayer1() { return {HostRef(host::PlayerEntity)[0], HostRef(host::PlayerMotion)[0]}; }

void PresetsAndCorrections(int stage, const Player1& p) {
    // The stage-wide presets come before the null check, so they hold even without player 1.
    if (stage == 42 || stage == 66) CameraField() = 32000;
    if (stage == 31) CameraField() = 24000;
    if (!p.entity) return;
    if (stage == 40 && p.motion) {
        const int8_t a = p.Action();
        const bool fields = p.entity->field08 >= 10 || p.entity->field10 >= 10;
        // The new Vy of -0.25 fails the -0.1 test, so the correction does not repeat until Vy
        // rises again.
        if ((a == 10 || a == 13) && fields && static_cast<double>(p.Vy()) >= -0.1 && p.Vx() >= 1.25f) {
            p.Vx() = 1.25f;
            p.Vy() = -0.25f;
        }
    }
    if (stage == 3 && p.X() >= 9820.0f) CameraField() = 33000;
    if (stage == 10) {
        if (770.0f <= p.X() && p.X() <= 1050.0f) {
            CameraField() = 30000;
            CameraX() = p.X() - 130.0f;
        }
        // Runs after the block above and wins where both apply: at X = 900, Z = -2600 camera X
        // becomes 770 and then 940.
        if (p.Z() <= -2500.0f && p.X() <= 1620.0f) {
            CameraX() = p.X() + 40.0f;
            CameraZ() = p.Z() + 80.0f;
        }
    }
    if (stage == 13) {
        if (p.X() <= 7675.0f && p.Z() <= 5435.0f && -15700.0f <= p.Y() && p.Y() <= -11700.0f) CameraField() = 35000;
        if (p.X() >= 5095.0f && p.Z() >= 9750.0f && p.Y() <= -15900.0f) CameraField() = 33000;
    }
}

void Stage31Placements(const Player1& p) {
    // Both windows share this counter. In the first, frame one raises it to 1 and frame two places
    // the player and makes it 2. The second window places at 3, so coming from 2 it acts on its
    // second frame. Once the counter reaches 3 the first window is closed.
    int32_t& k = stage31Placement;
    if (p.Y() < 300.0f && p.Y() > -1000.0f && p.Z() > -20.0f && k <= 2) {
        if (k == 1) {
            p.X() = -50.0f;
            p.Y() = 819.5f;
            p.entity->field0C = 0xC000;
            p.Z() = 0.0f;
        }
        ++k;
    }
    if (p.Y() < -1000.0f && k <= 4) {
        if (k == 3) {
            p.X() = -1825.0f;
            p.Y() = 766.2f;
            p.entity->field0C = 0x6000;
            p.Z() = -3190.0f;
        }
        ++k;
    }
}

void Stage31Regions(const Player1& p) {
    const float x = p.X(), y = p.Y(), z = p.Z();
    // Written as a negation so that a NaN coordinate also returns.
    if (!(z <= -20.0f && y >= 10.0f)) return;
    const double dx = x, dy = y;
    const bool outsideBand = z <= -2100.0f || z >= -1540.0f;
    // Mode 12 counts as outside play in OnFrame, which then runs the resets in the same frame.
    int16_t& mode = HostRef(host::GameMode);
    if (y <= 155.0f) mode = 12;
    if (-730.0f <= x && x <= -130.0f && y <= (x + 140.0f) / 10.0f + 200.0f) mode = 12;
    if (x <= -1670.0f && y <= 650.0f) mode = 12;
    // A sloping limit: 960 at X = -1580, falling to about 737.8 at X = -980.
    if (outsideBand && -1580.0f <= x && x <= -980.0f && dy <= 960.0 - (dx + 1580.0) / 2.7) mode = 12;
    if (outsideBand && -1595.0f <= x && x < -1565.0f && dy <= 930.0 - (dx + 1595.0) * 2.67) mode = 12;
    if (700.0f <= y && y <= 725.0f && x > -1015.0f) mode = 12;
}

// Pulls the camera back to the nearest limit around the player: with the player at X = 100, a
// camera at 250 goes to 180.
void CameraClamps(const Player1& p) {
    const int8_t a = p.Action();
    const float x = p.X(), y = p.Y(), z = p.Z();
    if (a == 6) {
        if (CameraY() >= y + 25.0f) CameraY() = y + 25.0f;
        if (y + 10.0f >= CameraY()) CameraY() = y + 10.0f;
    }
    // Must come before the limits for action 8, which would otherwise be overrun by this addition.
    if (a != 6 && p.motion) CameraY() = CameraY() + p.Vx() / 5.0f;
    if (a == 8) {
        if (y - 5.0f >= CameraY()) CameraY() = y - 5.0f;
        if (CameraY() >= y + 12.0f) CameraY() = y + 12.0f;
    }
    if (CameraX() >= x + 80.0f) CameraX() = x + 80.0f;
    if (x - 80.0f >= CameraX()) CameraX() = x - 80.0f;
    if (CameraZ() >= z + 80.0f) CameraZ() = z + 80.0f;
    if (z - 80.0f >= CameraZ()) CameraZ() = z - 80.0f;
}

}  // namespace

void PlayAdjustments() {
    const int stage = HostRef(host::StageId);
    PresetsAndCorrections(stage, ReadPlayer1());
    if (stage != 71) {
        CharacterRules(1);
        CharacterRules(2);
        const bool clampStage = stage == 9 || stage == 12 || stage == 21 || stage == 31 || stage == 32;
        // Read again because CharacterRules has run since the first read.
        const Player1 p = ReadPlayer1();
        if (clampStage && RunCountOfPlayer1() == 0 && p.entity) {
            if (stage == 31) {
                Stage31Placements(p);
                Stage31Regions(p);
            }
            CameraClamps(p);
        }
    }
    const int32_t character = HostRef(host::CharacterNumber);
    // The routine is handed over on every call, in stage 71 too, except for character numbers 4
    // and 5.
    if (character != 4 && character != 5) CallNamedRoutine(kLockCamName, reinterpret_cast<const void*>(&LockCamRoutine));
}

void ResetPlayAdjustments() { stage31Placement = 0; }
