// The hooks of the three detoured host routines, called as the host calls those routines.
#include <cmath>
#include <limits>
#include <optional>

#include "KestrunFixture.h"

using namespace hostsim;
using namespace kestrun_test;

namespace {

// An object record O that points at a positioned record P and a state record S.
constexpr HostAddress kObject = kScratch + 0x100;
// The hook must hand this address to the positioned cue routine as its first argument, and this
// address plus 0x14 in ESI, which PositionedCues() checks on every recorded call.
constexpr HostAddress kPositioned = kScratch + 0x200;
// PlaceObject() decides which of the two state records the object points at. Both can be filled in
// one test, to show what the hook keeps per index and not per record.
constexpr HostAddress kState = kScratch + 0x400;
constexpr HostAddress kOtherState = kScratch + 0x800;

HostCueState& State(HostAddress s) { return HostRef<HostCueState>(s); }

// Stores a real pointer in the object, so a later change to the state record is seen by the next
// hook call without placing the object again. Call it again only to switch to the other record.
void PlaceObject(HostAddress state) {
    HostCueObject& o = HostRef<HostCueObject>(kObject);
    o.positioned = kPositioned;
    o.state = &State(state);
}

// S as the cue window hook reads it.
void SetWindowState(HostAddress s, int8_t index, int8_t selector, int16_t number, float x) {
    State(s).flagIndex = index;
    State(s).selector = selector;
    State(s).number = number;
    State(s).windowValue = x;
}
// Moves the value alone and leaves index, selector and number as they were, so two calls in a row
// test one row and one flag.
void SetWindowValue(HostAddress s, float x) { State(s).windowValue = x; }

// Each test starts with a new host image and a newly loaded DLL, so the window flags begin at
// their load-time values.
class KestrunHooks : public KestrunTest {
protected:
    void SetUp() override {
        // The base builds the host world, so it has to come before LoadMod(), which patches that
        // world, and before PlaceObject(), which writes into it.
        KestrunTest::SetUp();
        LoadMod();
        PlaceObject(kState);
    }

    // The host calls the routine with O on the stack; the hook must give back what a
    // routine gives back and keep the caller's registers.
    RunResult CallRoutine(HostAddress routine, HostAddress object = kObject) {
        // Empties the call log, so CallsTo() and PositionedCues() describe just the latest call. A
        // test that cares about an earlier call must check it before calling again.
        ClearCalls();
        const CpuRegs in = SentinelRegs();
        const RunResult r = HostCallRoutine(routine, {object}, in);
        ExpectCalleeSavedKept(r, in);
        // The 4 bytes are the return address popped by the return itself. A result of 8 would mean
        // that the hook had also removed the argument, which the caller removes a second time.
        EXPECT_EQ(r.EspDelta(), 4) << "returns to the caller, which removes the argument";
        return r;
    }

    // The cues the last call made (EDI of each positioned cue); also checks how it was called.
    std::vector<uint32_t> PositionedCues() const {
        // Cues are kept in call order and with repeats, so comparing with a one-element list also
        // proves that the cue was made once.
        std::vector<uint32_t> cues;
        for (const HostCall& c : CallsTo(host::stage::PositionedCueRoutine)) {
            EXPECT_EQ(c.regs.esi, kPositioned + 0x14);
            EXPECT_EQ(c.args[0], kPositioned);
            EXPECT_EQ(c.args[1], 0u);
            EXPECT_EQ(c.args[2], 0u);
            cues.push_back(c.regs.edi);
        }
        return cues;
    }

    // The flags lie in the loaded DLL and not in the host image: cueWindowFlags is an absolute
    // address there, one byte per index. The index is not checked, so pass 0 to 7.
    uint8_t Flag(int i) const { return HostRef<uint8_t>(cueWindowFlags + i); }

    RunResult CueWindow(HostAddress object = kObject) { return CallRoutine(host::stage::CueWindowStart, object); }
};

using Cues = std::vector<uint32_t>;

// The hook has to be invisible here. Registers, stack pointer and return address inside the host
// routine must equal those at the call, so the hook can leave no frame of its own behind and has
// to hand over with a jump, not a call.
TEST_F(KestrunHooks, PassThroughRunsTheHostRoutineWithTheCallersStackAndRegisters) {
    SetReturn(host::stage::PassThroughStart, 0x600DF00D);
    const CpuRegs in = SentinelRegs();
    // The second argument is there to show that stack words beyond the first one also arrive
    // unmoved.
    const RunResult r = HostCallRoutine(host::stage::PassThroughStart, {kObject, 0x2222}, in);
    EXPECT_EQ(r.out.eax, 0x600DF00Du);
    EXPECT_EQ(r.EspDelta(), 4);
    ExpectCalleeSavedKept(r, in);

    const auto calls = CallsTo(host::stage::PassThroughStart);
    ASSERT_EQ(calls.size(), 1u);
    const CpuRegs& body = calls[0].regs;
    EXPECT_EQ(body.eax, in.eax);
    EXPECT_EQ(body.ebx, in.ebx);
    EXPECT_EQ(body.ecx, in.ecx);
    EXPECT_EQ(body.edx, in.edx);
    EXPECT_EQ(body.esi, in.esi);
    EXPECT_EQ(body.edi, in.edi);
    EXPECT_EQ(body.ebp, in.ebp);
    // Equal to the stack pointer at entry, so nothing extra was pushed between the caller and the
    // host routine.
    EXPECT_EQ(body.esp, r.entryEsp);
    EXPECT_EQ(calls[0].returnAddress, LandingAddress()) << "returns straight to the host caller";
    EXPECT_EQ(calls[0].args[0], kObject);
    EXPECT_EQ(calls[0].args[1], 0x2222u);
}

// Walks one record through row 8, whose window is 2.0 to 10.0: 1.0 is outside and gives no cue,
// 5.0 enters with 0x201E and sets the flag, 12.0 leaves with 0x201F and clears it.
TEST_F(KestrunHooks, CueWindowRunsTheHostRoutineFirstThenEntersAndLeaves) {
    SetWindowState(kState, 3, 1, 8, 1.0f);
    CueWindow();
    const auto body = CallsTo(host::stage::CueWindowStart);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].args[0], kObject);
    // Being outside is not enough for an exit cue: the flag has to be set first.
    EXPECT_EQ(PositionedCues(), Cues{});

    SetWindowValue(kState, 5.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{0x201E});
    ASSERT_EQ(CallsTo(host::stage::CueWindowStart).size(), 1u);
    // Sequence numbers order calls across different routines, which the separate CallsTo() lists
    // cannot show on their own.
    EXPECT_LT(CallsTo(host::stage::CueWindowStart)[0].sequence,
              CallsTo(host::stage::PositionedCueRoutine)[0].sequence);
    EXPECT_EQ(Flag(3), 1);

    SetWindowValue(kState, 12.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{0x201F});
    EXPECT_EQ(Flag(3), 0);

    // Back inside: the flag was cleared, so it enters again.
    SetWindowValue(kState, 5.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{0x201E});
}

TEST_F(KestrunHooks, CueWindowBoundsAreStrictAndNaNNeitherEntersNorLeaves) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool inside;   // the flag is 1 before the call
        float x;
        std::optional<uint32_t> cue;
        uint8_t flagAfter;
    };
    // Row 8: selector 1, state number 8, window (2.0, 10.0), cues 0x201E / 0x201F.
    const Case cases[] = {
        {false, 2.0f, {}, 0},
        {false, 10.0f, {}, 0},
        {false, nan, {}, 0},
        {false, std::nextafter(2.0f, 3.0f), 0x201E, 1},
        {false, std::nextafter(10.0f, 9.0f), 0x201E, 1},
        {true, 10.0f, {}, 1},
        {true, 2.0f, {}, 1},
        {true, nan, {}, 1},
        {true, std::nextafter(10.0f, 11.0f), 0x201F, 0},
        {true, std::nextafter(2.0f, 1.0f), 0x201F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << (c.inside ? " from inside" : " from outside"));
        // The flag survives from the case before, so it is driven to its start value through the
        // hook: 5.0 sets it if it is clear, and 0.0, below 2.0, clears it if it is set.
        SetWindowState(kState, 4, 1, 8, c.inside ? 5.0f : 0.0f);
        CueWindow();   // puts the flag where the case starts
        // A wrong starting flag would make the rest of the case meaningless, so the test stops
        // here.
        ASSERT_EQ(Flag(4), c.inside ? 1 : 0);
        SetWindowValue(kState, c.x);
        CueWindow();
        EXPECT_EQ(PositionedCues(), c.cue ? Cues{*c.cue} : Cues{});
        EXPECT_EQ(Flag(4), c.flagAfter);
    }
}

// The hook picks the row from selector and state number but the flag from the record's index. A
// record can therefore enter by one row and leave by another, and two records with one index act
// as one.
TEST_F(KestrunHooks, CueWindowFlagBelongsToTheRecordIndexNotToTheRow) {
    // Inside row 8, then the state number changes to 9 (window 11..43) while the flag is set.
    SetWindowState(kState, 2, 1, 8, 5.0f);
    CueWindow();
    ASSERT_EQ(PositionedCues(), Cues{0x201E});
    // 20.0 would be outside row 8 but is inside 11 to 43, so it is the new row that gets tested
    // against the old flag.
    SetWindowState(kState, 2, 1, 9, 20.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{}) << "inside the new row's window: no cue";
    EXPECT_EQ(Flag(2), 1);
    SetWindowState(kState, 2, 1, 10, 30.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{0x201F}) << "outside the new row's window: its exit cue";
    EXPECT_EQ(Flag(2), 0);

    // Selector 0 rows use 0x201D both ways.
    SetWindowState(kState, 2, 0, 6, 20.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{0x201D});
    // Both directions give the same cue number here, so only the flag tells an entry from an exit.
    SetWindowValue(kState, 30.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{0x201D});

    // A second record with another index keeps its own flag; one with the same index shares it.
    SetWindowState(kState, 2, 1, 8, 5.0f);
    CueWindow();
    ASSERT_EQ(PositionedCues(), Cues{0x201E});
    SetWindowState(kOtherState, 6, 1, 8, 5.0f);
    PlaceObject(kOtherState);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{0x201E});
    // The other record has never entered with index 2, but the first record set that flag, so 6.0
    // counts as still inside.
    SetWindowState(kOtherState, 2, 1, 8, 6.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{}) << "index 2 is already inside";
    EXPECT_EQ(Flag(2), 1);
    EXPECT_EQ(Flag(6), 1);

    // No row for this selector and state number: nothing happens.
    SetWindowState(kOtherState, 2, 1, 11, 500.0f);
    CueWindow();
    EXPECT_EQ(PositionedCues(), Cues{});
    // The flag is still set although 500.0 is far away: without a row there is no window to leave.
    EXPECT_EQ(Flag(2), 1);
}

// Checks all eight flags after each entry and each exit, so a write to a neighbour's flag would
// show. Each round ends with every flag at 0, which the next round relies on.
TEST_F(KestrunHooks, CueWindowEveryIndexInRangeHasItsOwnFlag) {
    for (int8_t index = 0; index < 8; ++index) {
        SCOPED_TRACE(testing::Message() << "index " << int(index));
        SetWindowState(kState, index, 1, 8, 5.0f);
        CueWindow();
        EXPECT_EQ(PositionedCues(), Cues{0x201E});
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Flag(i), i == index ? 1 : 0) << "flag " << i;
        SetWindowValue(kState, 12.0f);
        CueWindow();
        EXPECT_EQ(PositionedCues(), Cues{0x201F});
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Flag(i), 0) << "flag " << i;
    }
}

TEST_F(KestrunHooks, CueWindowIndexWithoutAFlagWritesNothingAndCuesNothing) {
    // The flags and the bytes around them, as far as an int8 index could reach.
    const uint8_t* flags = &HostRef<uint8_t>(cueWindowFlags);
    // Covers index -128 up to 135, which holds every offset an int8 can give, from -128 to 127.
    // The copy is taken before the first hook call.
    const std::vector<uint8_t> around(flags - 128, flags + 136);
    // 8 is the first index past the eight flags and -1 the last before them; 127 and -128 are the
    // ends of the type.
    for (int8_t index : {int8_t{8}, int8_t{9}, int8_t{127}, int8_t{-1}, int8_t{-128}}) {
        SCOPED_TRACE(testing::Message() << "index " << int(index));
        SetWindowState(kState, index, 1, 8, 5.0f);
        CueWindow();
        SetWindowValue(kState, 12.0f);
        CueWindow();
        // Sees the second call alone, yet an entry wrongly accepted by the first would show here
        // as the exit cue 0x201F for 12.0.
        EXPECT_EQ(PositionedCues(), Cues{});
        EXPECT_EQ(CallsTo(host::stage::CueWindowStart).size(), 1u) << "the host routine still runs";
        EXPECT_EQ(std::vector<uint8_t>(flags - 128, flags + 136), around);
    }
}

// The hook has to test the state pointer before it reads index, selector or number through it.
TEST_F(KestrunHooks, CueWindowWithoutAStateRecordOnlyRunsTheHostRoutine) {
    HostRef<HostCueObject>(kObject).state = nullptr;
    CueWindow();
    EXPECT_EQ(CallsTo(host::stage::CueWindowStart).size(), 1u);
    EXPECT_EQ(PositionedCues(), Cues{});
}

// The cue number is 2459 for character 8 or 2464 for character 12, minus the signed offset v: 2459
// - 3 = 2456, and 2459 + 128 = 2587 for v = -128. Reading v as unsigned would break the rows with
// negative values.
TEST_F(KestrunHooks, PlayerCueCuesByCharacterThenRunsTheHostRoutineAndReturnsItsResult) {
    struct Case {
        const char* what;
        int16_t stage;
        uint8_t kind;
        int32_t event;
        int8_t player;
        bool present;
        int8_t character, field03, v;
        std::optional<uint32_t> cue;
    };
    // The last four rows each take the first row and change one condition, so each shows that this
    // condition alone stops the cue.
    const Case cases[] = {
        {"character 8", 5, 15, 34, 0, true, 8, 0, 0, 2459},
        {"+0x03 is 8", 5, 15, 34, 0, true, 0, 8, 0, 2459},
        {"character 12", 5, 15, 34, 0, true, 12, 0, 0, 2464},
        {"+0x03 is 12", 5, 15, 34, 0, true, 3, 12, 0, 2464},
        {"8 is tested before 12", 5, 15, 34, 0, true, 12, 8, 0, 2459},
        {"v subtracted", 5, 15, 34, 0, true, 8, 0, 3, 2456},
        {"v is signed", 5, 15, 34, 0, true, 12, 0, -2, 2466},
        {"v = -128", 5, 15, 34, 0, true, 8, 0, -128, 2587},
        {"player 2", 5, 15, 34, 1, true, 12, 0, 1, 2463},
        {"other characters", 5, 15, 34, 0, true, 7, 11, 0, {}},
        {"stage 70", 70, 15, 34, 0, true, 8, 0, 0, {}},
        {"kind not 15", 5, 14, 34, 0, true, 8, 0, 0, {}},
        {"event not 34", 5, 15, 35, 0, true, 8, 0, 0, {}},
        {"no motion record", 5, 15, 34, 0, false, 8, 0, 0, {}},
    };
    uint32_t result = 0xBEEF0000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both players are cleared, so a record left from the case before cannot supply the
        // character when the hook looks at the wrong player.
        SetPlayerPresent(0, false);
        SetPlayerPresent(1, false);
        HostRef(host::StageId) = c.stage;
        State(kState).kind = c.kind;
        State(kState).playerNumber = c.player;
        State(kState).event = c.event;
        HostRef(host::stage::CueOffset) = c.v;
        SetPlayerPresent(c.player, c.present);
        // The fields are filled in even for the case without a record, so what stops the cue there
        // is the missing presence and not an unfit character.
        HostMotionRecord& motion = HostRef(c.player == 0 ? world::PlayerMotion1 : world::PlayerMotion2);
        motion.character = c.character;
        motion.field03 = c.field03;
        // A new value for each case, from 0xBEEF0001 on, so a result left over from an earlier
        // call cannot pass.
        SetReturn(host::stage::PlayerCueStart, ++result);

        const RunResult r = CallRoutine(host::stage::PlayerCueStart);
        EXPECT_EQ(r.out.eax, result);
        const auto body = CallsTo(host::stage::PlayerCueStart);
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(body[0].args[0], kObject);
        const auto cues = CallsTo(host::stage::IndexedCueRoutine);
        // An assertion, because the checks below read the first element.
        ASSERT_EQ(cues.size(), c.cue ? 1u : 0u);
        if (c.cue) {
            EXPECT_EQ(cues[0].args[0], *c.cue);
            EXPECT_EQ(cues[0].regs.edx, 2u);
            EXPECT_LT(cues[0].sequence, body[0].sequence) << "the cue comes before the host routine";
        }
    }
}

}  // namespace
