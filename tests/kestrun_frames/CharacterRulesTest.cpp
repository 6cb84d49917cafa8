#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "hostsim/host/HostImage.h"
#include "tests/kestrun_frames/Scenario.h"

using namespace frames;
using hostsim::Host;

namespace {

constexpr uint32_t kBoostCue = 0x2001, kDashCue = 0x2009;

int16_t& Field04(int player) {
    return HostRef(player == 0 ? hostsim::world::PlayerEntity1 : hostsim::world::PlayerEntity2).field04;
}
int32_t& Field0C(int player) {
    return HostRef(player == 0 ? hostsim::world::PlayerEntity1 : hostsim::world::PlayerEntity2).field0C;
}

// A stage with no stage block, so only the character rules move the player.
constexpr int kPlainStage = 50;

void Character(Scenario& s, int character) {
    OnePlayer(s, kPlainStage, 0, 100, 0);
    s.state.characterNumber = character;
}

float D(double v) { return static_cast<float>(v); }
// A NaN for the comparisons that must all fail. It is a signalling one: a rule that stores
// v + k back would store it quieted, so even a sum that is NaN again shows as a write.
const float kNaN = std::numeric_limits<float>::signaling_NaN();

TEST(CharacterRules, Character4GivesTwoBoostsPerJump) {
    {
    Scenario s;
    Character(s, 4);
    s.p1().action = 6;
    s.p1().buttonsB = 0x200;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        s.p1().speedY = 0;
        const FrameLog l = s.Frame();
        const bool boost = i < 2;
        EXPECT_EQ(s.p1().speedY, boost ? 3.0f : 0.0f);
        ASSERT_EQ(l.cues.size(), boost ? 1u : 0u);
        if (boost) {
            EXPECT_EQ(l.cues[0].cue, kBoostCue);
            EXPECT_TRUE(l.cues[0].stackAsSaid);
        }
    }
    s.p1().action = 1;   // landing clears the count
    s.Frame();
    s.p1().action = 6;
    EXPECT_EQ(s.Frame().cues.size(), 1u);
    }
    // Button word A does not boost character 4.
    Scenario a;
    Character(a, 4);
    a.p1().action = 6;
    a.p1().buttonsA = 0x200;
    EXPECT_TRUE(a.Frame().cues.empty());
}

// Two boosts used up, then one pass with another action: a third boost comes only if that
// pass cleared the count. The action is a signed byte; the count clears without a motion record too.
TEST(CharacterRules, Character4BoostCountClearsAtOrBelowAction1AndAt69) {
    struct Row {
        int8_t action;
        bool motionMissing;
        bool clears;
    };
    const Row rows[] = {
        {-128, false, true}, {-1, false, true}, {0, false, true},  {1, false, true},  {2, false, false},
        {68, false, false},  {69, false, true}, {70, false, false}, {127, false, false}, {6, false, false},
        {-1, true, true},    {1, true, true},   {2, true, false},  {69, true, true},  {70, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "action " << int(r.action) << (r.motionMissing ? " without motion record" : ""));
        Scenario s;
        Character(s, 4);
        s.p1().action = 6;
        s.p1().buttonsB = 0x200;
        ASSERT_EQ(s.Frames(2).back().cues.size(), 1u);
        s.p1().action = r.action;
        s.motionMissing[0] = r.motionMissing;
        EXPECT_TRUE(s.Frame().cues.empty());
        s.p1().action = 6;
        s.motionMissing[0] = false;
        EXPECT_EQ(s.Frame().cues.size(), r.clears ? 1u : 0u);
    }
}

TEST(CharacterRules, Character5LiftsFor300HeldFramesThenStops) {
    Scenario s;
    Character(s, 5);
    s.p1().y = 100.75f;   // saved as 100
    s.p1().action = 59;
    s.p1().buttonsA = 0x200;
    for (int n = 1; n <= 400; ++n) {
        s.Frame();
        const int held = n < 300 ? n : 300;
        ASSERT_EQ(s.p1().y, D(held / 1.25 + 100.0)) << "frame " << n;
    }
    // Leaving 59 and 6 starts a new stretch from the height reached.
    s.p1().action = 0;
    s.Frame();
    s.p1().action = 59;
    s.Frame();
    EXPECT_EQ(s.p1().y, D(1 / 1.25 + 340.0));
}

// A pass of action 6 between two stretches of 59 clears the hold count and the saved height:
// the second lift starts from one step above the height reached, not from the first count.
TEST(CharacterRules, Character5Action6ClearsTheHoldBetweenTwoLifts) {
    for (bool heldIn6 : {true, false}) {
        SCOPED_TRACE(heldIn6 ? "button held in action 6" : "button released in action 6");
        Scenario s;
        Character(s, 5);
        s.p1().y = 100.75f;   // saved as 100
        s.p1().action = 59;
        s.p1().buttonsA = 0x200;
        s.Frames(3);
        ASSERT_EQ(s.p1().y, D(3 / 1.25 + 100.0));
        s.p1().action = 6;
        s.p1().buttonsA = heldIn6 ? 0x200 : 0;
        s.Frame();
        EXPECT_EQ(s.p1().y, D(3 / 1.25 + 100.0));
        s.p1().action = 59;
        s.p1().buttonsA = 0x200;
        s.Frame();
        EXPECT_EQ(s.p1().y, D(1 / 1.25 + 102.0));   // saved again: 102.4 truncated
    }
}

TEST(CharacterRules, Character5Action80HoldsTheSavedHeight) {
    {
        Scenario s;
        Character(s, 5);
        s.p1().y = 123.75f;
        s.p1().action = 80;
        for (int i = 0; i < 3; ++i) {
            s.Frame();
            EXPECT_EQ(s.p1().y, 123.0f);
            EXPECT_EQ(s.p1().speedX, 1.2f);
            s.p1().y = 150.0f;   // the host moves it; the rule puts it back
        }
    }
    Scenario s;
    Character(s, 5);
    s.p1().y = 200.5f;
    s.p1().action = 59;   // no button held: the height stays at the saved 200
    s.Frame();
    EXPECT_EQ(s.p1().y, 200.0f);
    s.p1().action = 80;
    s.p1().y = 260.0f;
    s.Frame();
    EXPECT_EQ(s.p1().y, 200.0f);
}

TEST(CharacterRules, Character5KicksAfterAction61AndOnFiveAction73Passes) {
    Scenario s;
    Character(s, 5);
    s.p1().action = 61;
    s.Frame();
    s.p1().action = 6;
    s.Frame();
    EXPECT_EQ(s.p1().speedY, 5.0f);
    s.p1().speedY = 0;
    s.Frame();
    EXPECT_EQ(s.p1().speedY, 0.0f);
    s.p1().action = 73;
    for (int i = 0; i < 6; ++i) {
        s.p1().speedY = 0;
        s.Frame();
        EXPECT_EQ(s.p1().speedY, i < 5 ? 3.65f : 0.0f) << i;
    }
}

TEST(CharacterRules, Character1Action63RestoresTheSavedField) {
    Scenario s;
    Character(s, 1);
    s.p1().speedX = 3.0f;
    hostsim::ApplyFrameState(s.state);
    Field0C(0) = 0x1234;
    s.Frame();   // speed below 4: saved
    Field0C(0) = 0x9999;
    s.p1().speedX = 5.0f;
    s.p1().action = 63;
    s.Frame();
    EXPECT_EQ(s.p1().speedX, 15.95f);
    EXPECT_EQ(Field0C(0), 0x1234);
}

TEST(CharacterRules, Character1Action10RunStepsUntil12) {
    Scenario s;
    Character(s, 1);
    s.p1().action = 10;
    s.p1().speedX = 8.0f;
    s.Frame();
    EXPECT_EQ(s.p1().speedY, -1.0f);
    EXPECT_EQ(s.p1().speedX, D(8.0 + 0.05));
    float vx = s.p1().speedX;
    int frames = 1;
    while (vx < 12.0f) {
        s.Frame();
        ++frames;
        ASSERT_EQ(s.p1().speedY, D(static_cast<double>(vx) * -0.125));
        ASSERT_EQ(s.p1().speedX, D(static_cast<double>(vx) + 0.05));
        vx = s.p1().speedX;
    }
    EXPECT_EQ(frames, 80);
    const float vy = s.p1().speedY;
    s.Frame();
    EXPECT_EQ(s.p1().speedX, vx);
    EXPECT_EQ(s.p1().speedY, vy);
}

TEST(CharacterRules, Character1DashIsGivenOncePerStretchOfAction6) {
    Scenario s;
    Character(s, 1);
    s.p1().action = 6;
    s.p1().buttonsA = 0x200;
    hostsim::ApplyFrameState(s.state);
    Field04(0) = 0;
    FrameLog l = s.Frame();
    ASSERT_EQ(l.cues.size(), 1u);
    EXPECT_EQ(l.cues[0].cue, kDashCue);
    EXPECT_TRUE(l.cues[0].stackAsSaid);
    EXPECT_EQ(s.p1().speedX, 14.5f);
    EXPECT_EQ(Field04(0), 8);
    EXPECT_TRUE(s.Frame().cues.empty());
    s.p1().action = 2;
    s.Frame();
    s.p1().action = 6;
    EXPECT_EQ(s.Frame().cues.size(), 1u);
}

TEST(CharacterRules, Character1RailLatchKicksTheNextJumpOnce) {
    Scenario s;
    Character(s, 1);
    s.p1().action = 71;
    s.Frame();
    s.p1().action = 2;   // the latch survives other actions until a jump uses it
    s.Frame();
    s.p1().action = 6;
    s.p1().speedY = 0;
    s.Frame();
    EXPECT_EQ(s.p1().speedY, 3.0f);
    s.p1().speedY = 0;
    s.Frame();
    EXPECT_EQ(s.p1().speedY, 0.0f);
}

// Action 13 sets speed x to 9.5 in its first two passes only; from the third on, speed x falls
// by 0.08 a pass while it is above 7.5. Speed y falls by 0.15 in every pass of the action.
TEST(CharacterRules, Character1Action13SetsSpeedForTwoPassesThenLetsItFall) {
    struct Step {
        int8_t action;
        float vx, wantVx;
    };
    const Step steps[] = {
        {13, 3.0f, 9.5f},     {13, 3.0f, 9.5f},     // set outright, whatever speed x was
        {13, 9.5f, 9.42f},    {13, 9.42f, 9.34f},   // third pass on: the fall
        {13, 3.0f, 3.0f},     {13, 7.58f, 7.5f},    {13, 7.5f, 7.5f},     // not below 7.5
        {13, 7.56f, 7.48f},   {13, 7.48f, 7.48f},
        {2, 3.0f, 3.0f},                            // another action starts the count again
        {13, 3.0f, 9.5f},     {13, 3.0f, 9.5f},     {13, 3.0f, 3.0f},
    };
    Scenario s;
    Character(s, 1);
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "pass " << ++i << ", action " << int(step.action) << ", vx " << step.vx);
        s.p1().action = step.action;
        s.p1().speedX = step.vx;
        s.p1().speedY = 0;
        s.Frame();
        EXPECT_EQ(s.p1().speedX, step.wantVx);
        EXPECT_EQ(s.p1().speedY, step.action == 13 ? -0.15f : 0.0f);
    }
}

// Stage 30, 5880 < x < 5930, 15890 < z < 15940 and action 71, each needed: entity +0x0C = 0x4300.
TEST(CharacterRules, Character0RailCornerWindow) {
    struct Row {
        const char* what;
        int stage;
        float x, z;
        int8_t action;
        bool set;
    };
    const Row rows[] = {
        {"inside", 30, 5900, 15900, 71, true},
        {"just inside the low corner", 30, Up(5880), Up(15890), 71, true},
        {"just inside the high corner", 30, Down(5930), Down(15940), 71, true},
        {"x below", 30, 5800, 15900, 71, false},
        {"x at 5880", 30, 5880, 15900, 71, false},
        {"x at 5930", 30, 5930, 15900, 71, false},
        {"x above", 30, 6000, 15900, 71, false},
        {"x NaN", 30, std::numeric_limits<float>::quiet_NaN(), 15900, 71, false},
        {"z at 15890", 30, 5900, 15890, 71, false},
        {"z at 15940", 30, 5900, 15940, 71, false},
        {"z above", 30, 5900, 16000, 71, false},
        {"z far below", 30, 5900, 0, 71, false},
        {"x and z outside", 30, 0, 0, 71, false},
        {"action 70", 30, 5900, 15900, 70, false},
        {"action 72", 30, 5900, 15900, 72, false},
        {"stage 29", 29, 5900, 15900, 71, false},
        {"stage 31", 31, 5900, 15900, 71, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scenario s;
        OnePlayer(s, r.stage, r.x, 100, r.z);
        s.state.characterNumber = 0;
        s.p1().action = r.action;
        hostsim::ApplyFrameState(s.state);
        Field0C(0) = 0x1111;
        s.Frame();
        EXPECT_EQ(Field0C(0), r.set ? 0x4300 : 0x1111);
    }
}

TEST(CharacterRules, Character0BoostIsGivenOncePerJump) {
    Scenario s;
    Character(s, 0);
    s.p1().action = 6;
    s.p1().buttonsA = 0x200;
    FrameLog l = s.Frame();
    ASSERT_EQ(l.cues.size(), 1u);
    EXPECT_EQ(l.cues[0].cue, kBoostCue);
    EXPECT_EQ(s.p1().speedY, 3.0f);
    EXPECT_EQ(Field04(0), 8);
    EXPECT_TRUE(s.Frame().cues.empty());
}

TEST(CharacterRules, Character6And2KeepTheStageConstants) {
    struct Row {
        int character, stage;
        float vy;
    };
    const Row rows[] = {{6, 43, 0.9f}, {6, 10, 0.3f}, {2, 43, 1.05f}, {2, 10, 0.45f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.character << " in " << r.stage);
        Scenario s;
        Character(s, r.character);
        s.state.stage = static_cast<int16_t>(r.stage);
        s.p1().action = 6;
        s.Frame();
        s.p1().action = r.character == 6 ? 60 : 59;
        s.p1().buttonsA = 0x4;
        s.p1().speedY = 0;
        s.Frame();
        EXPECT_EQ(s.p1().speedY, r.vy);
    }
}

// Characters 6, 2 and 7 arm a latch in action 6; each latched pass of their boost action (60
// for 6 and 7, 59 for 2; with button bit 0x4) counts. Latch and count clear together once the
// count has passed its limit (120, 150, 15), or in a pass with action 0 or 1. Character 6's boost
// sets vy to 0.3, character 2's to 0.45 (without the latch its action-59 rule gives -0.75), and
// character 7's adds 0.18. A row may boost before the passes between arming and the judged ones:
// a count that was not cleared then runs out early.
TEST(CharacterRules, LatchAndCountClearPastTheLimitOrOnAction0Or1) {
    struct Row {
        int character;
        bool armed;
        int before;                    // boost passes right after arming
        std::vector<int8_t> between;   // the actions of the passes that follow them
        int passes;                    // boost passes; the last one is judged
        bool boosts;
    };
    const Row rows[] = {
        {6, true, 0, {}, 121, true},     {6, true, 0, {}, 122, false},   {6, true, 0, {0}, 1, false},
        {6, true, 0, {1}, 1, false},     {6, true, 0, {2}, 1, true},
        {2, true, 0, {}, 151, true},     {2, true, 0, {}, 152, false},   {2, false, 0, {}, 1, false},
        {2, true, 0, {0}, 1, false},     {2, true, 0, {1}, 1, false},    {2, true, 0, {2}, 1, true},
        {2, true, 100, {1, 6}, 52, true},
        {7, true, 0, {}, 16, true},      {7, true, 0, {}, 17, false},    {7, false, 0, {}, 1, false},
        {7, true, 0, {0}, 1, false},     {7, true, 0, {1}, 1, false},    {7, true, 0, {2}, 1, true},
        {7, true, 0, {-1}, 1, true},     {7, true, 10, {0, 6}, 7, true}, {7, true, 10, {1, 6}, 7, true},
        {7, true, 10, {2}, 7, false},
    };
    for (const Row& r : rows) {
        std::string between;
        for (int8_t a : r.between) between += " " + std::to_string(a);
        SCOPED_TRACE(testing::Message() << "character " << r.character << (r.armed ? " armed" : " not armed") << ", "
                                        << r.before << " boosts, then" << between << ", pass " << r.passes);
        Scenario s;
        Character(s, r.character);
        const int8_t boostAction = r.character == 2 ? 59 : 60;
        const auto boostPass = [&] {
            s.p1().action = boostAction;
            s.p1().buttonsA = 0x4;
            s.p1().speedY = 1.5f;
            s.Frame();
        };
        if (r.armed) {
            s.p1().action = 6;
            s.Frame();
        }
        for (int i = 0; i < r.before; ++i) boostPass();
        for (int8_t a : r.between) {
            s.p1().action = a;
            s.p1().buttonsA = 0;
            s.Frame();
        }
        for (int i = 0; i < r.passes; ++i) boostPass();
        const float boosted = r.character == 6 ? 0.3f : r.character == 2 ? 0.45f : 1.68f;
        const float plain = r.character == 2 ? -0.75f : 1.5f;
        EXPECT_EQ(s.p1().speedY, r.boosts ? boosted : plain);
    }
}

// Speed bands at their ends: the exact bound, the floats on either side, and NaN. Comparisons
// against 0.4 and -3.35 (and 0.6, 1.2) are made in double precision, the others in single; sums
// are formed in double. Inputs where single- and double-precision arithmetic differ are included.
// Rows bound to a stage or a button name them; the others run in a stage with no rule of its own.
TEST(CharacterRules, SpeedBandsAtTheirEnds) {
    struct Row {
        const char* what;
        int character;
        int8_t action;
        float vx, vy;
        float wantVx, wantVy;
        uint32_t buttonsA = 0;
        int stage = kPlainStage;
    };
    const Row rows[] = {
        {"char 1: 0.6 < vx in double", 1, 3, 0.6f, 0, D(0.6f + 0.3), 0},
        {"char 2: 1.2 < vx in double", 2, 3, 1.2f, 0, D(1.2f + 0.07), 0},
        {"char 4: -3.35 < vy in double", 4, 81, 0, -3.35f, 0, D(-3.35f - 0.08)},
        {"char 4: 0.4 < vy in double", 4, 79, 0, 0.4f, 0, D(0.4f + 0.1)},
        {"char 0: vx > 0.6 in double", 0, 70, 0.6f, 1.0f, 8.0f, -3.0f},
        {"char 7: vy + 0.18 formed in double", 7, 60, 0, 0.9704115390777588f, 0, D(0.9704115390777588f + 0.18)},
        {"char 4: -10 < vy < -5 single", 4, 2, 0, -5.0f, 0, -5.0f},
        // Character 4, action 79: 0.4 < vy < 2.25. 0.4f lies above the double 0.4, the float below it under.
        {"char 4: vy just below the double 0.4", 4, 79, 0, Down(0.4f), 0, Down(0.4f)},
        {"char 4: vy at 2.25", 4, 79, 0, 2.25f, 0, 2.25f},
        {"char 4: vy just below 2.25", 4, 79, 0, Down(2.25f), 0, D(Down(2.25f) + 0.1)},
        {"char 4: vy just above 2.25", 4, 79, 0, Up(2.25f), 0, Up(2.25f)},
        {"char 4: vy NaN in action 79", 4, 79, 0, kNaN, 0, kNaN},
        // Character 1, action 10: 7.0 < vx < 12.0 steps the run.
        {"char 1: vx at 7", 1, 10, 7.0f, 0, 7.0f, 0},
        {"char 1: vx just above 7", 1, 10, Up(7.0f), 0, D(Up(7.0f) + 0.05), D(Up(7.0f) * -0.125)},
        {"char 1: vx just below 7", 1, 10, Down(7.0f), 0, Down(7.0f), 0},
        {"char 1: vx at 12", 1, 10, 12.0f, 0, 12.0f, 0},
        {"char 1: vx just below 12", 1, 10, Down(12.0f), 0, D(Down(12.0f) + 0.05), D(Down(12.0f) * -0.125)},
        {"char 1: vx just above 12", 1, 10, Up(12.0f), 0, Up(12.0f), 0},
        {"char 1: vx NaN in action 10", 1, 10, kNaN, 0, kNaN, 0},
        // Character 0, action 69: -10.5 < vy < -5.0 falls faster.
        {"char 0: vy at -10.5", 0, 69, 0, -10.5f, 0, -10.5f},
        {"char 0: vy just above -10.5", 0, 69, 0, Up(-10.5f), 0, D(Up(-10.5f) - 0.15)},
        {"char 0: vy just below -10.5", 0, 69, 0, Down(-10.5f), 0, Down(-10.5f)},
        {"char 0: vy at -5", 0, 69, 0, -5.0f, 0, -5.0f},
        {"char 0: vy just below -5", 0, 69, 0, Down(-5.0f), 0, D(Down(-5.0f) - 0.15)},
        {"char 0: vy NaN in action 69", 0, 69, 0, kNaN, 0, kNaN},
        // Character 7 in stage 43: action 18 raises a speed x below 5.0 to 5.0.
        {"char 7: 18 in 43, vx 4", 7, 18, 4.0f, 0, 5.0f, 0, 0, 43},
        {"char 7: 18 in 43, vx just below 5", 7, 18, Down(5.0f), 0, 5.0f, 0, 0, 43},
        {"char 7: 18 in 43, vx at 5", 7, 18, 5.0f, 0, 5.0f, 0, 0, 43},
        {"char 7: 18 in 43, vx 6", 7, 18, 6.0f, 0, 6.0f, 0, 0, 43},
        {"char 7: 18 in 43, vx NaN", 7, 18, kNaN, 0, kNaN, 0, 0, 43},
        {"char 7: 17 in 43", 7, 17, 4.0f, 0, 4.0f, 0, 0, 43},
        {"char 7: 19 in 43", 7, 19, 4.0f, 0, 4.0f, 0, 0, 43},
        {"char 7: 18 in 42", 7, 18, 4.0f, 0, 4.0f, 0, 0, 42},
        {"char 7: 18 in 44", 7, 18, 4.0f, 0, 4.0f, 0, 0, 44},
        // Character 1: vy >= -9.0, action 10 or 6 and button bit 0x400 or 0x2 set vy to -3.25.
        {"char 1: 10 with 0x400", 1, 10, 0, 0, 0, -3.25f, 0x400},
        {"char 1: 6 with 0x2", 1, 6, 0, 0, 0, -3.25f, 0x2},
        {"char 1: 6 with 0x402, vy at -9", 1, 6, 0, -9.0f, 0, -3.25f, 0x402},
        {"char 1: 6 with 0x402, vy just below -9", 1, 6, 0, Down(-9.0f), 0, Down(-9.0f), 0x402},
        {"char 1: 10 with 0x402, vy NaN", 1, 10, 0, kNaN, 0, kNaN, 0x402},
        {"char 1: 6 with other buttons", 1, 6, 0, 0, 0, 0, 0x1 | 0x4 | 0x800},
        {"char 1: 5 with 0x402", 1, 5, 0, 0, 0, 0, 0x402},
        {"char 1: 7 with 0x402", 1, 7, 0, 0, 0, 0, 0x402},
        {"char 1: 11 with 0x402", 1, 11, 0, 0, 0, 0, 0x402},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scenario s;
        Character(s, r.character);
        if (r.character == 7) {   // arm the latch first
            s.p1().action = 6;
            s.Frame();
        }
        s.state.stage = static_cast<int16_t>(r.stage);
        s.p1().action = r.action;
        s.p1().buttonsA = r.buttonsA;
        s.p1().speedX = r.vx;
        s.p1().speedY = r.vy;
        s.Frame();
        EXPECT_EQ(FloatBits(s.p1().speedX), FloatBits(r.wantVx));
        EXPECT_EQ(FloatBits(s.p1().speedY), FloatBits(r.wantVy));
    }
    // The char-7 input really separates the two: single precision would give another float.
    EXPECT_NE(FloatBits(0.9704115390777588f + 0.18f), FloatBits(D(0.9704115390777588f + 0.18)));
}

TEST(CharacterRules, Player2WithCharacter2GetsNoRule) {
    Scenario s;
    OnePlayer(s, kPlainStage, 0, 100, 0);
    s.state.characterNumber = 3;   // player 1 has no rules
    s.p2().present = true;
    s.p2().character = 2;
    s.p2().action = 59;
    s.p2().speedX = 2.0f;
    s.p2().speedY = 1.0f;
    s.Frame();
    EXPECT_EQ(s.p2().speedX, 2.0f);
    EXPECT_EQ(s.p2().speedY, 1.0f);
}

TEST(CharacterRules, PlayersWithDifferentCharactersInOneFrame) {
    Scenario s;
    OnePlayer(s, kPlainStage, 0, 100, 0);
    s.state.characterNumber = 4;
    s.p1().character = 0;   // player 1's rules come from the host variable, not its motion record
    s.p1().action = 76;
    s.p2().present = true;
    s.p2().character = 0;
    s.p2().action = 71;
    s.p2().speedX = 1.0f;
    s.Frame();
    EXPECT_EQ(s.p1().speedX, 5.8f);
    EXPECT_EQ(s.p2().speedX, D(1.0 + 0.08));

    // Same character, separate state and buttons: each boost is its own.
    s.state.characterNumber = 0;
    s.p1().action = 6;
    s.p2().action = 6;
    s.p1().buttonsA = 0x200;
    s.p2().buttonsA = 0;
    EXPECT_EQ(s.Frame().cues.size(), 1u);   // player 1 only
    s.p2().buttonsA = 0x200;
    const FrameLog l = s.Frame();   // player 1 already boosted in this jump
    EXPECT_EQ(l.cues.size(), 1u);
    EXPECT_EQ(s.p2().speedY, 3.0f);
}

TEST(CharacterRules, ResetKeepsOnlyPlayer1SavedField) {
    Scenario s;
    OnePlayer(s, kPlainStage, 0, 100, 0);
    s.state.characterNumber = 1;
    s.p2().present = true;
    s.p2().character = 1;
    s.p1().speedX = 3.0f;
    s.p2().speedX = 3.0f;
    hostsim::ApplyFrameState(s.state);
    Field0C(0) = 0x77;
    Field0C(1) = 0x88;
    s.Frame();
    s.state.mode = 2;   // outside play: reset
    s.Frame();
    s.state.mode = 16;
    s.p1().action = 63;
    s.p2().action = 63;
    s.p1().speedX = 5.0f;
    s.p2().speedX = 5.0f;
    hostsim::ApplyFrameState(s.state);
    Field0C(0) = 0;
    Field0C(1) = 0x55;
    s.Frame();
    EXPECT_EQ(Field0C(0), 0x77);
    EXPECT_EQ(Field0C(1), 0);
}

TEST(CharacterRules, Character5AndTheStageCycleKeepSeparateState) {
    // Player 1 as character 5 lifting in stage 30: the colour cycle runs as it does for anyone.
    std::vector<int32_t> colours[2];
    for (int character : {0, 5}) {
        Scenario s;
        OnePlayer(s, 30, 0, 100, 0);
        s.state.characterNumber = character;
        s.p1().action = 59;
        s.p1().buttonsA = 0x200;
        for (int i = 0; i < 20; ++i) {
            const FrameLog l = s.Frame();
            for (const watch::Store& st : l.recordStores)
                if (st.address == Record1 + kColour) colours[character == 5].push_back(static_cast<int32_t>(st.value));
        }
        if (character == 5) {
            EXPECT_EQ(s.p1().y, D(20 / 1.25 + 100.0));
        }
    }
    EXPECT_EQ(colours[0], colours[1]);
    EXPECT_EQ(colours[0].size(), 20u);
}

}  // namespace
