/*
 * Plays extra cues around two detoured host routines and supplies the routine that moves the
 * camera with player 1 in stages 10, 12 and 31. CueWindowHook lets the saved host code run first
 * and then judges the state it left behind; PlayerCueHook plays its cue first and returns the
 * saved code's result. CueWindowFlags carries "inside the window" from one call to the next, so a
 * cue sounds on the change and not on every call.
 */
#include "kestrun/Hooks.h"

#include "framework/CodeDetour.h"
#include "framework/HostAccess.h"
#include "kestrun/HostCalls.h"

CodeDetour* PassThroughDetour = nullptr;
CodeDetour* CueWindowDetour = nullptr;
uint8_t CueWindowFlags[kCueWindowFlagCount];

namespace {

// Host memory can change under us (the cue routines are host code): every read goes to memory.
using CueObject = volatile HostCueObject;
using CueState = volatile HostCueState;

// The detoured routines take the object record on the stack; the caller removes it.
uint32_t RunSavedCode(const CodeDetour& detour, uint32_t object) {
    using Routine = uint32_t(__cdecl*)(uint32_t);
    return reinterpret_cast<Routine>(detour.savedCode)(object);
}

struct CueWindow {
    int8_t selector;
    uint32_t enterCue, exitCue;
    int16_t stateNumber;
    float low, high;
};

// No two rows share both selector and stateNumber, so a state that stays the same during the loop
// matches one row at most.
constexpr CueWindow kCueWindows[] = {
    {0, 0x201D, 0x201D, 6, 12.0f, 28.0f},  {0, 0x201D, 0x201D, 7, 25.0f, 55.0f},
    {0, 0x201D, 0x201D, 8, 20.0f, 46.0f},  {0, 0x201D, 0x201D, 9, 9.0f, 27.0f},
    {0, 0x201D, 0x201D, 10, 6.0f, 17.0f},  {1, 0x201D, 0x201D, 6, 16.0f, 35.0f},
    {1, 0x201D, 0x201D, 7, 30.0f, 69.0f},  {1, 0x201E, 0x201F, 8, 2.0f, 10.0f},
    {1, 0x201E, 0x201F, 9, 11.0f, 43.0f},  {1, 0x201E, 0x201F, 10, 7.0f, 27.0f},
};

// The index comes from host memory as a signed byte, so negative values must be refused as well as
// 8 and above.
bool IsFlagIndex(int8_t i) { return i >= 0 && i < kCueWindowFlagCount; }

// The index is read again for the store; an index with no flag gets no store.
void SetCueWindowFlag(CueState* s, uint8_t value) {
    const int8_t i = s->flagIndex;
    if (IsFlagIndex(i)) CueWindowFlags[i] = value;
}

}  // namespace

// Plays a row's enter cue when the value moves strictly inside its limits and the exit cue when it
// moves strictly outside. With selector 1 and number 8, a value of 5 plays 0x201E and sets the
// flag; a later 12 plays 0x201F and clears it. A value of exactly 2 or 10 does neither. The flag
// belongs to the index and not to the row, so after a change of state number the new row's limits
// decide when it clears.
void __cdecl CueWindowHook(uint32_t object) {
    RunSavedCode(*CueWindowDetour, object);
    if (object == 0) return;
    CueObject& o = HostRef<CueObject>(object);
    const uint32_t positioned = o.positioned;
    CueState* s = o.state;
    if (s == nullptr) return;

    for (const CueWindow& w : kCueWindows) {
        if (s->selector != w.selector || s->number != w.stateNumber) continue;
        float x = s->windowValue;
        const int8_t i = s->flagIndex;
        // A record index without a flag cannot remember its window: leave the row alone.
        if (!IsFlagIndex(i)) continue;
        // NaN fails every comparison, so it neither enters nor leaves.
        if (w.low < x && x < w.high && CueWindowFlags[i] != 1) {
            CallPositionedCue(w.enterCue, positioned);
            SetCueWindowFlag(s, 1);
            // The cue routine is host code and may have moved the value, so the exit test below
            // uses a fresh one.
            x = s->windowValue;
        }
        if ((x < w.low || x > w.high) && CueWindowFlags[i] != 0) {
            CallPositionedCue(w.exitCue, positioned);
            SetCueWindowFlag(s, 0);
        }
    }
}

// The saved code runs on every path, with or without a cue, and its result goes back to the host
// caller.
uint32_t __cdecl PlayerCueHook(uint32_t object) {
    CueState* s = object ? HostRef<CueObject>(object).state : nullptr;
    if (s != nullptr && s->kind == 15 && s->event == 34 && HostVolatileRef(host::StageId) != 70) {
        const int8_t n = s->playerNumber;
        volatile HostMotionRecord* motion = HostVolatileRef(host::PlayerMotion[static_cast<uint32_t>(n)]);
        const int32_t v = HostVolatileRef(host::stage::CueOffset);
        // No motion record, no player to cue for.
        if (motion != nullptr) {
            const int8_t character = motion->character;
            const int8_t other = motion->field03;
            // Number 8 in either field wins over 12 in the other. With an offset of 10 the cues
            // are 2449 and 2454.
            if (character == 8 || other == 8) CallIndexedCue(static_cast<uint32_t>(2459 - v));
            else if (character == 12 || other == 12) CallIndexedCue(static_cast<uint32_t>(2464 - v));
        }
    }
    return RunSavedCode(PlayerCueDetour, object);
}

namespace {

// Player 1's entity fields, read afresh on every use.
struct Player1 {
    volatile HostEntityRecord* entity;
    float X() const { return entity->x; }
    float Y() const { return entity->y; }
    float Z() const { return entity->z; }
    int8_t Action() const { return entity->action; }
};

volatile HostCameraRecord& Camera() { return HostVolatileRef(host::Camera); }
float CamY() { return Camera().y; }
void SetCamX(float v) { Camera().x = v; }
void SetCamY(float v) { Camera().y = v; }
void SetCamZ(float v) { Camera().z = v; }

// Both ends count as inside, so areas that share an edge overlap there and the later block has the
// last word. NaN is never inside.
bool Within(float v, float low, float high) { return low <= v && v <= high; }

void LockStage10(const Player1& p) {
    if (p.Z() <= -2500.0f && p.X() <= 1620.0f) {
        SetCamX(p.X() + 40.0f);
        SetCamZ(p.Z() + 80.0f);
    }
}

void LockStage12(const Player1& p) {
    if (Within(p.Z(), -8912.5f, -8500.0f) && p.Action() != 6) SetCamY(p.Y() + 70.0f);
    if (Within(p.Z(), -8912.5f, -8500.0f) && p.Action() == 6) SetCamY(p.Y() + 40.0f);
}

// The blocks run in order and each overwrites what earlier ones stored, so their order is part of
// the result. Where no block applies, the camera keeps its values.
void LockStage31(const Player1& p) {
    if (p.X() >= -160.0f) SetCamZ(p.Z());
    // Fixed view for this part of the area: only Z follows the player.
    if (p.X() >= -160.0f && Within(p.Z(), -1635.0f, -1460.0f) && p.Y() <= 875.0f &&
        (p.Y() <= 800.0f || p.Z() >= -1545.0f)) {
        SetCamX(12.0f);
        SetCamY(785.0f);
        SetCamZ(p.Z());
    }
    // On an edge shared with the fixed view, such as Z = -1460, this block runs second and wins.
    // With Y between 800 and 825 and Z between -1635 and -1545 neither block applies, and only the
    // Z store above takes effect.
    if (p.X() >= -160.0f && (p.Z() >= -1460.0f || (p.Y() >= 825.0f && p.Z() <= -1545.0f) || p.Y() >= 875.0f ||
                             p.Z() <= -1635.0f)) {
        SetCamX(p.X() + 100.0f);
        SetCamY(p.Y() + 25.0f);
        SetCamZ(p.Z());
    }
    if (Within(p.X(), -1975.0f, -1565.0f) && Within(p.Z(), -3190.0f, -1940.0f)) {
        SetCamZ(p.Z());
        SetCamX(p.X() + 100.0f);
        SetCamY(p.Y() + 25.0f);
    }
    if (-1975.0f <= p.X() && p.X() < -1748.0f && p.Z() > -1940.0f) {
        SetCamZ(p.Z());
        SetCamX(p.X() + 60.0f);
        SetCamY(p.Y() + 15.0f);
    }
    // X from -1748 to -1660 lies between this block and the one before, and neither moves the
    // camera there.
    if (-1660.0f < p.X() && p.X() <= -1565.0f && p.Z() > -1940.0f) {
        SetCamZ(p.Z());
        SetCamX(p.X() + 40.0f);
        SetCamY(670.0f);
    }

    // Every area below needs this Z range, so it is tested once here.
    if (!Within(p.Z(), -2100.0f, -1540.0f)) return;

    if (Within(p.X(), -1400.0f, -980.0f) && p.Y() >= 625.0f) {
        SetCamZ(p.Z());
        SetCamX(p.X() + 50.0f);
        if (p.Action() == 6) SetCamY(p.Y() + 25.0f);
        else SetCamY(static_cast<float>(static_cast<double>(p.Y()) + 62.5));
    }
    if (Within(p.X(), -1250.0f, -1165.0f) && 500.0f <= p.Y() && p.Y() < 625.0f) {
        SetCamZ(p.Z());
        SetCamX(-1260.0f);
        SetCamY(525.0f);
    }
    // A lower limit only: a camera already above 550 is left where it is.
    if (-1100.0f < p.X() && p.X() <= -200.0f && 510.0f <= p.Y() && p.Y() < 550.0f && CamY() <= 550.0f)
        SetCamY(550.0f);
    if (Within(p.X(), -450.0f, -200.0f) && 330.0f <= p.Y() && p.Y() < 510.0f) {
        SetCamZ(p.Z());
        // The two branches meet without a jump: -275 + 40 = -235. The next block does the same at
        // -262 + 50 = -212.
        SetCamX(p.X() <= -275.0f ? p.X() + 40.0f : -235.0f);
        SetCamY(p.Y() + 65.0f);
    }
    if (Within(p.X(), -510.0f, -200.0f) && p.Y() < 330.0f) {
        SetCamZ(p.Z());
        SetCamX(p.X() <= -262.0f ? p.X() + 50.0f : -212.0f);
        SetCamY(270.0f);
    }
    if (Within(p.X(), -590.0f, -510.0f) && p.Y() < 330.0f) {
        SetCamZ(p.Z());
        SetCamX(p.X() + 50.0f);
        SetCamY(270.0f);
    }
    // Overlaps the block for X from -1400 and Y from 625. At X = -1380, Y = 640 that one stores
    // camera X -1330, and this one replaces it with -1380 and fixes Z.
    if (Within(p.X(), -1560.0f, -1370.0f) && Within(p.Y(), 297.0f, 650.0f)) {
        SetCamZ(-1924.5f);
        SetCamX(p.X());
        SetCamY(p.Y() + 15.0f);
    }
}

}  // namespace

// PlayAdjustments hands this to the host by name. The stage is looked up on each run, so in other
// stages it does nothing.
void LockCamRoutine() {
    // The host may keep the routine after player 1 is gone: then there is nothing to follow.
    const Player1 p{HostVolatileRef(host::PlayerEntity)[0]};
    if (p.entity == nullptr) return;
    switch (HostVolatileRef(host::StageId)) {
    case 10: LockStage10(p); break;
    case 12: LockStage12(p); break;
    case 31: LockStage31(p); break;
    default: break;
    }
}
