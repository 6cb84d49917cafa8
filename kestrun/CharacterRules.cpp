/*
 * Changes the speed, height and a few record fields of a player's character according to its
 * number, current action, button bits and stage. CharacterRules gathers pointers into the host's
 * records into a Player and passes it to the one function for that character, which writes
 * straight into host memory. What has to last between calls sits in cells, one set per player.
 * Inside a function the order of the rules counts: later ones see, and may overwrite, the speeds
 * set by earlier ones.
 */
#include <xmmintrin.h>

#include "framework/HostAccess.h"
#include "kestrun/HostCalls.h"
#include "kestrun/PerFrame.h"

namespace {

// Ten cells per player; a cell serves different characters in different roles, and only one
// character's rules run for a player.
struct PlayerCells {
    // In Character5 a 1 means a speed kick is waiting; in Character0 and Character1 it means the
    // action-6 press is already spent.
    int32_t armed;
    int32_t holdFrames;
    int32_t holdCount;
    int32_t pinned;
    int32_t pinnedHeight;
    // A 0/1 flag in Character1, 2, 6 and 7; Character5 counts to 5 in it.
    int32_t latch;
    int32_t counter;
    int32_t boostCount;
    int32_t runCount;
    int32_t savedField;
};

PlayerCells cells[2];

constexpr uint32_t kCueBoost = 0x2001;
constexpr uint32_t kCueDash = 0x2009;

// The values one call works on. Speed rules need the motion record; the others do not.
struct Player {
    HostEntityRecord* entity;
    HostMotionRecord* motion;   // may be null
    uint32_t buttonsA, buttonsB;
    int32_t stage;
    PlayerCells& c;

    int8_t A() const { return entity->action; }
    float& Y() const { return entity->y; }
    float X() const { return entity->x; }
    float Z() const { return entity->z; }
    // Vx and Vy dereference motion, so every use needs Moves() checked first.
    float& Vx() const { return motion->speedX; }
    float& Vy() const { return motion->speedY; }
    bool Moves() const { return motion != nullptr; }
};

// Sums and products with a constant are formed in double precision and stored as floats.
inline float Add(float v, double k) { return static_cast<float>(static_cast<double>(v) + k); }

// Truncation toward zero as the processor does it; out-of-range heights give INT32_MIN
// instead of undefined behaviour.
inline int32_t Truncate(float v) { return _mm_cvtt_ss2si(_mm_set_ss(v)); }

bool Bits402(uint32_t w) { return (w & 0x402u) != 0; }

void Character5(const Player& p) {
    PlayerCells& c = p.c;
    if (p.A() == 61) c.armed = 1;
    if (p.A() == 6 && c.armed == 1 && p.Moves()) {
        p.Vy() = 5.0f;
        c.armed = 0;
    }
    // holdFrames limits the lift to 300 counted calls and keeps its total through action 6, while
    // holdCount starts again there; leaving both actions clears the two.
    if ((p.A() == 59 || p.A() == 6) && c.holdFrames < 300) {
        if (p.buttonsA & 0x200u) {
            ++c.holdCount;
            ++c.holdFrames;
        }
        if (c.pinned == 0) {
            c.pinnedHeight = Truncate(p.Y());
            c.pinned = 1;
        }
        // Each counted call lifts by 0.8: pinned at 100 with holdCount 10, y becomes 108.
        if (p.A() == 59)
            p.Y() = static_cast<float>(static_cast<double>(c.holdCount) / 1.25 + static_cast<double>(c.pinnedHeight));
        if (p.A() == 6) {
            c.pinned = 0;
            c.holdCount = 0;
        }
    }
    if (p.A() != 59 && p.A() != 6) {
        c.holdCount = 0;
        c.holdFrames = 0;
    }
    // Actions 59 and 80 share the pin, so a direct change from one to the other keeps the height
    // taken first.
    if (p.A() != 59 && p.A() != 80) c.pinned = 0;
    if (p.A() == 80) {
        if (c.pinned == 0) {
            c.pinnedHeight = Truncate(p.Y());
            c.pinned = 1;
        }
        p.Y() = static_cast<float>(c.pinnedHeight);
        if (p.Moves()) p.Vx() = 1.2f;
    }
    if (p.A() == 73 && c.latch < 5 && p.Moves()) {
        p.Vy() = 3.65f;
        ++c.latch;
    }
    if (p.A() != 73) c.latch = 0;
}

void Character4(const Player& p) {
    PlayerCells& c = p.c;
    if (!p.Moves()) {
        if (p.A() <= 1 || p.A() == 69) c.boostCount = 0;
        return;
    }
    // Allows two boosts, at counts 0 and 1, until action 69 or an action of at most 1 (negative
    // ones too) clears the count. A bit still set on the next call spends the second.
    if (p.A() == 6 && c.boostCount <= 1 && (p.buttonsB & 0x200u)) {
        p.Vy() = 3.0f;
        CallCue(kCueBoost);
        ++c.boostCount;
    }
    if (p.A() <= 1 || p.A() == 69) c.boostCount = 0;
    // The band stops the extra pull from piling up: -9.9 becomes -10.05, which no longer
    // qualifies.
    if (-10.0f < p.Vy() && p.Vy() < -5.0f) p.Vy() = Add(p.Vy(), -0.15);
    if (p.A() == 76) p.Vx() = 5.8f;
    if (p.A() == 81 && -3.35 < static_cast<double>(p.Vy()) && p.Vy() < -0.5f) p.Vy() = Add(p.Vy(), -0.08);
    if (p.A() == 79 && 0.4 < static_cast<double>(p.Vy()) && p.Vy() < 2.25f) p.Vy() = Add(p.Vy(), 0.1);
    if (p.A() == 80) p.Vx() = 1.6f;
}

void Character7(const Player& p) {
    PlayerCells& c = p.c;
    if (p.Moves() && p.stage == 43 && p.A() == 18 && p.Vx() < 5.0f) p.Vx() = 5.0f;
    // Action 60 gets up to 16 passes of +0.18; the next call finds 16 and clears the latch, and
    // the lift stays off until action 6 sets it again.
    if (c.counter > 15 || p.A() == 0 || p.A() == 1) {
        c.latch = 0;
        c.counter = 0;
    }
    if (p.A() == 6) c.latch = 1;
    if (p.A() == 60 && c.latch == 1 && p.Moves()) {
        ++c.counter;
        p.Vy() = Add(p.Vy(), 0.18);
    }
    if (p.Moves() && -8.0f < p.Vy() && p.Vy() < -2.0f) p.Vy() = Add(p.Vy(), -0.15);
}

void Character6(const Player& p) {
    PlayerCells& c = p.c;
    if (c.counter > 120 || p.A() == 0 || p.A() == 1) {
        c.latch = 0;
        c.counter = 0;
    }
    if (p.A() == 6) c.latch = 1;
    if (p.A() == 60 && c.latch == 1 && (p.buttonsA & 0x4u) && p.Moves()) {
        ++c.counter;
        p.Vy() = p.stage == 43 ? 0.9f : 0.3f;
        if (0.8 < static_cast<double>(p.Vx()) && p.Vx() < 2.0f) p.Vx() = Add(p.Vx(), p.stage == 43 ? 0.105 : 0.07);
    }
}

void Character2(const Player& p) {
    PlayerCells& c = p.c;
    if (c.counter > 150 || p.A() == 0 || p.A() == 1) {
        c.latch = 0;
        c.counter = 0;
    }
    // Also takes over once the 151 passes below are used up: counter is back at 0 and the latch
    // off, so action 59 sinks at a fixed speed until action 6 comes again.
    if (p.Moves() && c.counter == 0 && p.A() == 59) p.Vy() = Bits402(p.buttonsA) ? -2.5f : -0.75f;
    if (p.Moves() && 1.2 < static_cast<double>(p.Vx()) && p.Vx() < 5.0f && p.A() != 60)
        p.Vx() = Add(p.Vx(), p.stage == 43 ? 0.105 : 0.07);
    if (p.A() == 6) c.latch = 1;
    if (p.A() == 59 && c.latch == 1 && p.Moves()) {
        ++c.counter;
        if ((p.buttonsA & 0x4u) && !Bits402(p.buttonsA)) p.Vy() = p.stage == 43 ? 1.05f : 0.45f;
        if (Bits402(p.buttonsA)) p.Vy() = -2.5f;
    }
}

void Character1(const Player& p) {
    PlayerCells& c = p.c;
    const auto runBand = [&] { return 0.6 < static_cast<double>(p.Vx()) && p.Vx() < 9.0f; };
    if (p.Moves() && p.A() == 3 && runBand()) p.Vx() = Add(p.Vx(), 0.3);
    if (p.Moves() && p.A() == 4 && runBand()) p.Vx() = Add(p.Vx(), 0.45);
    // The rail latch is kept until an action-6 pass uses it (see the vy = 3.0 rule below).
    if (p.A() == 71) c.latch = 1;
    // armed is cleared at the end of the function, so the first action-10 call straight after a
    // dash skips this rule. At speed 8 vy becomes -1; after 180 calls vy is left alone but vx
    // still grows.
    if (p.Moves() && p.A() == 10 && 7.0f < p.Vx() && p.Vx() < 12.0f && c.armed == 0) {
        if (c.runCount < 180) {
            ++c.runCount;
            p.Vy() = static_cast<float>(static_cast<double>(p.Vx()) * -0.125);
        }
        p.Vx() = Add(p.Vx(), 0.05);
    }
    if (p.A() != 10 && p.A() != 63 && p.A() != 68) c.runCount = 0;
    if (p.Moves() && p.Vx() < 4.0f) c.savedField = p.entity->field0C;
    if (p.Moves() && (p.A() == 63 || p.A() == 68)) {
        p.entity->field0C = c.savedField;
        // Leaves 80 of the 180 downward passes for a following action 10, as runCount survives
        // actions 63 and 68.
        c.runCount = 100;
        p.Vx() = Add(p.Vx(), 10.95);
    }
    if (p.Moves() && p.Vy() >= -9.0f && (p.A() == 10 || p.A() == 6) && Bits402(p.buttonsA)) p.Vy() = -3.25f;
    if (p.Moves() && p.A() == 13) {
        ++c.counter;
        if (c.counter <= 2) p.Vx() = 9.5f;
        if (c.counter > 2 && static_cast<double>(p.Vx()) > 7.5) p.Vx() = Add(p.Vx(), -0.08);
        p.Vy() = Add(p.Vy(), -0.15);
    }
    if (p.A() != 13) c.counter = 0;
    // Comes after the -3.25 rule, so a stored latch wins over it in the same call.
    if (p.A() == 6 && c.latch == 1 && p.Moves()) {
        p.Vy() = 3.0f;
        c.latch = 0;
    }
    if (p.A() == 6 && (p.buttonsA & 0x200u) && c.armed == 0 && p.Moves()) {
        CallCue(kCueDash);
        p.Vx() = 14.5f;
        p.entity->field04 = 8;
        c.armed = 1;
    }
    if (p.A() != 6) c.armed = 0;
}

void Character0(const Player& p) {
    PlayerCells& c = p.c;
    if (p.Moves()) {
        if (p.A() == 71 && p.Vx() < 8.0f) p.Vx() = Add(p.Vx(), 0.08);
        // Setting -3 ends the condition itself, so the rule acts again only when vy has risen
        // above 0.5 anew.
        if (p.A() == 70 && p.Vy() > 0.5f) {
            p.Vy() = -3.0f;
            if (static_cast<double>(p.Vx()) > 0.6) p.Vx() = 8.0f;
        }
        if (p.A() == 69 && -10.5f < p.Vy() && p.Vy() < -5.0f) p.Vy() = Add(p.Vy(), -0.15);
        if (p.A() == 6 && (p.buttonsA & 0x200u) && c.armed == 0) {
            p.Vy() = 3.0f;
            p.entity->field04 = 8;
            CallCue(kCueBoost);
            c.armed = 1;
        }
    }
    if (p.A() != 6) c.armed = 0;
    if (p.stage == 30 && 5880.0f < p.X() && p.X() < 5930.0f && 15890.0f < p.Z() && p.Z() < 15940.0f &&
        p.A() == 71)
        p.entity->field0C = 0x4300;
}

}  // namespace

void CharacterRules(int player) {
    const int i = player == 2 ? 1 : 0;
    HostEntityRecord* entity = HostRef(host::PlayerEntity)[i];
    if (!entity) return;
    HostMotionRecord* motion = HostRef(host::PlayerMotion)[i];
    int32_t character;
    if (i == 0) {
        character = HostRef(host::CharacterNumber);
    } else {
        if (!motion) return;   // player 2's character comes from its motion record
        character = motion->character;
    }
    const HostController& buttons = HostRef(i == 0 ? host::stage::ControllerP1 : host::stage::ControllerP2);
    const Player p{entity, motion, buttons.buttonsA, buttons.buttonsB, HostRef(host::StageId), cells[i]};
    switch (character) {
    case 0: Character0(p); break;
    case 1: Character1(p); break;
    case 2:
        if (i == 0) Character2(p);
        break;
    case 4: Character4(p); break;
    case 5: Character5(p); break;
    case 6: Character6(p); break;
    case 7: Character7(p); break;
    default: break;
    }
}

void ResetCharacterRules() {
    // Player 1's saved field0C outlives the reset, as Character1 may write it back before a slow
    // pass refreshes it; player 2's is cleared.
    const int32_t kept = cells[0].savedField;
    cells[0] = PlayerCells{};
    cells[1] = PlayerCells{};
    cells[0].savedField = kept;
}

// Character1 alone counts here, so under another character the last value stays until a reset.
int RunCountOfPlayer1() { return cells[0].runCount; }
