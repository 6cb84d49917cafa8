// Play scripts as text: the printed form, reading it back bit for bit, and every kind of bad
// line named with its line number.
#include "hostsim/host/ScriptText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

#include "tests/script/ExpectSameFrames.h"

namespace hostsim {
namespace {

// A state with every field away from a fresh one's, at the edges of its type where it has any.
FrameState EveryField() {
    FrameState s;
    // The # stands inside the quotes, where it must not start a comment. The space after \x01 ends
    // that escape: c, a and f are hex digits and would otherwise be taken into it.
    s.label = "say \"hi\" \\ #not a comment\ttab \x01 caf\xC3\xA9";
    s.mode = -32768;
    s.stage = 32767;
    // The lowest 32-bit int, written as a subtraction because 2147483648 on its own does not fit
    // an int.
    s.characterNumber = -2147483647 - 1;
    // The values are positional and follow PlayerState's member order, so reordering its members
    // changes what is tested here. The floats are the awkward ones: negative zero, the smallest
    // subnormal (1e-45f rounds to it), the largest finite float and a NaN.
    s.players[0] = {true, -128, -0.0f, 1e-45f, 3.40282347e38f, std::numeric_limits<float>::quiet_NaN(), -6.5f, 127,
                    0xFFFFFFFFu, 0x200};
    s.players[1] = {true, 71, 0.1f, -300.25f, std::numeric_limits<float>::infinity(), 1.74f,
                    -std::numeric_limits<float>::infinity(), -4, 1, 0};
    s.setCamera = true;
    // A third has no exact decimal form, so the text must carry enough digits to round back to the
    // same bits.
    s.cameraX = 1.0f / 3;
    s.cameraY = 420.0f;
    // Below the smallest normal float (about 1.18e-38), so this is a negative subnormal.
    s.cameraZ = -1e-38f;
    s.colourPhase = 2;
    s.colourStep = -7;
    return s;
}

TEST(ScriptText, EveryFieldReadsBackBitForBit) {
    FrameState fresh, title;
    title.label = "title";
    title.mode = 2;
    FrameState cameraAtZero;
    cameraAtZero.setCamera = true;   // placed at 0,0,0 is not the same as not placed
    // Equal neighbours at both ends check that repeated frames come back in their full number. The
    // fresh frame stands next to cameraAtZero because the two differ in setCamera alone: if the
    // text lost that flag, they would read back the same.
    const std::vector<FrameState> script = {title, title, EveryField(), fresh, cameraAtZero, EveryField(), EveryField()};
    // The heading has a line break, so its second line needs its own # as well; without one,
    // ParseScript would refuse it as a line that does not begin with "frame N:".
    const std::string text = PrintScript(script, "a heading\nof two lines");
    const Result<std::vector<FrameState>> back = ParseScript(text);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    ExpectSameFrames(script, *back);
    // Printed again, the same text: one form for one script.
    EXPECT_EQ(PrintScript(*back, "a heading\nof two lines"), text);
}

// Any float but a NaN with a payload of its own, any value of each integer, any label bytes.
TEST(ScriptText, RandomStatesReadBackBitForBit) {
    // The seed is fixed and the standard defines this generator's output, so a failure comes back
    // on the next run with the same draws.
    std::mt19937 random(26);
    auto anyFloat = [&] {
        const uint32_t bits = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // ExpectSameFrames compares bits, so a NaN's payload would have to survive the text. Every
        // NaN is therefore swapped for the one quiet NaN: 0x7F800001 is replaced, while
        // 0x7F800000, infinity, is kept.
        return std::isnan(f) ? std::numeric_limits<float>::quiet_NaN() : f;
    };
    // The cast keeps the low bits that fit the field, so small types reach their whole range: a
    // draw of 0x00018000 gives a 16-bit field -32768. decltype(v) is a reference here, which has
    // to be removed before casting to it.
    auto any = [&](auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(random()); };
    std::vector<FrameState> script(2000);
    for (FrameState& s : script) {
        // Adds 0 to 11 bytes of any value, so labels can hold NULs, line breaks, quotes and bytes
        // that are not valid UTF-8. The count is drawn once, before the loop.
        for (int n = static_cast<int>(random() % 12); n > 0; --n) s.label += static_cast<char>(random() % 256);
        any(s.mode), any(s.stage), any(s.characterNumber), any(s.colourPhase), any(s.colourStep);
        for (PlayerState& p : s.players) {
            p.present = random() % 2;
            any(p.action), any(p.character), any(p.buttonsA), any(p.buttonsB);
            p.x = anyFloat(), p.y = anyFloat(), p.z = anyFloat(), p.speedX = anyFloat(), p.speedY = anyFloat();
        }
        s.setCamera = random() % 2;
        // Coordinates are drawn only for a placed camera. A frame without one prints no camera
        // field, so its values would be lost in the text and the comparison, which looks at them
        // regardless, would fail.
        if (s.setCamera) s.cameraX = anyFloat(), s.cameraY = anyFloat(), s.cameraZ = anyFloat();
    }
    const Result<std::vector<FrameState>> back = ParseScript(PrintScript(script));
    ASSERT_TRUE(back) << back.error();
    ExpectSameFrames(script, *back);
}

TEST(ScriptText, PrintsOneLinePerStretchWithTheFieldsThatDiffer) {
    FrameState title;
    title.label = "title screen (mode 2)";
    title.mode = 2;
    FrameState run;
    run.label = "stage 31";
    run.stage = 31;
    run.players[0].present = true;
    run.players[0].x = -300;
    run.players[0].speedX = 10;
    run.players[0].buttonsA = 0x200;
    run.setCamera = true;
    run.cameraY = 400;
    FrameState two = run;
    // One field of the second player is enough to end the stretch. The new line then repeats every
    // field that differs from a fresh frame, not just what changed since the line before.
    two.players[1].present = true;
    two.players[1].speedY = 0.5f;
    // Seven frames give four lines: 1-2, 3-5, 6 and 7. A field group is printed whole when one
    // part differs, so cameraY alone gives camera=0,400,0. The fresh frame still prints label="",
    // since a line without a label reads back with a made-up one.
    EXPECT_EQ(PrintScript({title, title, run, run, run, two, FrameState()}, "generic"),
              "# generic\n"
              "frames 1-2: label=\"title screen (mode 2)\" mode=2\n"
              "frames 3-5: label=\"stage 31\" stage=31 present=yes pos=-300,0,0 speed=10 buttons.a=0x200 camera=0,400,0\n"
              "frame 6: label=\"stage 31\" stage=31 present=yes pos=-300,0,0 speed=10 buttons.a=0x200 p2.present=yes "
              "p2.speed.y=0.5 camera=0,400,0\n"
              "frame 7: label=\"\"\n");
}

TEST(ScriptText, ReadsWhatAModderWrites) {
    // The text mixes a byte-order mark, both kinds of line end, a blank line, a trailing comment,
    // indentation, a tab between fields, decimal and hex buttons, and a last line with no line
    // end.
    const Result<std::vector<FrameState>> script = ParseScript(
        "\xEF\xBB\xBF# my script\r\n"
        "\r\n"
        "frames 1-2: mode=2   # the title\r\n"
        "  frame 3:\tstage=-5 speed=-1.5e2 buttons.b=512 p2.buttons.a=0x10 colour.step=-7\r\n"
        "frames 4-4: label=\"\" motion.character=3 present=no\n"
        "frames 5-6: label=\"a \\\"b\\\" \\\\ \\x7F\" camera=1,2,3");
    ASSERT_TRUE(script) << script.error();
    ASSERT_EQ(script->size(), 6u);
    EXPECT_EQ((*script)[0].label, "script line 3");   // no label: the line the frames come from
    EXPECT_EQ((*script)[2].label, "script line 4");
    EXPECT_EQ((*script)[0].mode, 2);
    EXPECT_EQ((*script)[1].mode, 2);
    EXPECT_EQ((*script)[2].mode, 16);   // a fresh frame's, not the line before's
    EXPECT_EQ((*script)[2].stage, -5);
    EXPECT_EQ((*script)[2].players[0].speedX, -150.0f);
    EXPECT_EQ((*script)[2].players[0].buttonsB, 512u);
    EXPECT_EQ((*script)[2].players[1].buttonsA, 0x10u);
    EXPECT_EQ((*script)[2].colourStep, -7);
    EXPECT_EQ((*script)[3].players[0].character, 3);
    EXPECT_FALSE((*script)[3].players[0].present);
    EXPECT_EQ((*script)[4].label, "a \"b\" \\ \x7F");
    EXPECT_TRUE((*script)[5].setCamera);
    EXPECT_EQ((*script)[5].cameraZ, 3.0f);
}

TEST(ScriptText, ABadLineIsNamedWithWhatIsWrong) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        // unknown fields, with the nearest name when there is one
        {"frame 1:\nframe 2:\nframe 3:\nframe 4: stage=31 spede=10", "line 4: unknown field \"spede\"; did you mean \"speed\"?"},
        {"frame 1: p2.pso=1,2,3", "line 1: unknown field \"p2.pso\"; did you mean \"p2.pos\"?"},
        {"frame 1: p1.speed=3", "line 1: unknown field \"p1.speed\"; did you mean \"speed\"?"},
        {"frame 1: weather=rain",
         "line 1: unknown field \"weather\" (the fields: label, mode, stage, character, present, action, pos, speed, speed.y, "
         "motion.character, buttons.a, buttons.b, p2.present, p2.action, p2.pos, p2.speed, p2.speed.y, p2.motion.character, "
         "p2.buttons.a, p2.buttons.b, camera, colour.phase, colour.step)"},
        // values missing or not numbers, numbers out of range
        {"frame 1: speed", "line 1: speed: no value (write speed=VALUE)"},
        {"frame 1: stage= mode=2", "line 1: stage: no value (write stage=VALUE)"},
        {"frame 1: speed=1o", "line 1: speed: \"1o\" is not a number"},
        {"frame 1: speed=+3", "line 1: speed: \"+3\" is not a number"},
        {"frame 1: speed=1e99", "line 1: speed: 1e99 is out of range for a float"},
        {"frame 1: stage=3.5", "line 1: stage: \"3.5\" is not a whole number"},
        {"frame 1: stage=40000", "line 1: stage: 40000 is out of range (-32768 to 32767)"},
        {"frame 1: action=-129", "line 1: action: -129 is out of range (-128 to 127)"},
        {"frame 1: buttons.a=0x100000000", "line 1: buttons.a: 0x100000000 is out of range (0 to 4294967295)"},
        {"frame 1: buttons.a=-1", "line 1: buttons.a: -1 is out of range (0 to 4294967295)"},
        {"frame 1: pos=1,2", "line 1: pos: \"1,2\" is not three numbers X,Y,Z"},
        {"frame 1: camera=1,2,3,4", "line 1: camera: \"1,2,3,4\" is not three numbers X,Y,Z"},
        {"frame 1: camera=1,,3", "line 1: camera: \"\" is not a number"},
        {"frame 1: present=1", "line 1: present: \"1\" is not yes or no"},
        {"frame 1: speed=1 speed=2", "line 1: speed given twice"},
        // labels
        {"frame 1: label=title", "line 1: label: write the text in quotes: label=\"...\""},
        {"frame 1: label=\"title", "line 1: label: the closing quote is missing"},
        {"frame 1: label=\"a\"b", "line 1: label: text right after the closing quote"},
        {"frame 1: label=\"a\\qb\"", "line 1: label: unknown escape \"\\q\" (write \\\\ for a backslash, \\\" for a quote)"},
        {"frame 1: stage=\"3\"", "line 1: stage: only a label is written in quotes"},
        {"frame 1: =3", "line 1: \"=3\" names no field"},
        // the frames a line is for
        {"stage=31", "line 1: expected \"frame N:\" or \"frames FIRST-LAST:\" at the start of the line"},
        {"fram 1: stage=31", "line 1: expected \"frame N:\" or \"frames FIRST-LAST:\" before the colon, not \"fram 1\""},
        {"frames 1 2: stage=31", "line 1: expected \"frame N:\" or \"frames FIRST-LAST:\" before the colon, not \"frames 1 2\""},
        {"frames 8-3:", "line 1: bad frame range \"8-3\": the last frame comes before the first"},
        {"frames 0-3:", "line 1: bad frame range \"0-3\": frames are numbered from 1"},
        {"frames 1-x:", "line 1: bad frame range \"1-x\": frames are numbered 1, 2, ..."},
        {"frames -3:", "line 1: bad frame range \"-3\": frames are numbered 1, 2, ..."},
        {"frames 1-99999999999999999999999:", "line 1: bad frame range \"1-99999999999999999999999\": frames are numbered 1, 2, ..."},
        {"frames 1-100001:", "line 1: frames 1-100001: a script holds at most 100000 frames"},
        // frames out of order, overlapping, left out
        {"# mine\nframes 1-6:\nframes 3-4:", "line 3: frames 3-4: the frames above already end at frame 6 (frames go in order, each once)"},
        {"frames 1-6:\nframe 6:", "line 2: frame 6: the frames above already end at frame 6 (frames go in order, each once)"},
        {"frames 1-6:\nframes 9-10:", "line 2: frames 9-10: no line for frames 7-8 (the frames above end at frame 6)"},
        {"frame 2:", "line 1: frame 2: no line for frame 1 (a script starts at frame 1)"},
        // nothing to play
        {"# only a comment\n\n", "no frames: a script has lines \"frame N: ...\" or \"frames FIRST-LAST: ...\""},
    };
    for (const auto& c : cases) {
        const Result<std::vector<FrameState>> script = ParseScript(c.text);
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the text
        // is added to the failure to tell which row it was.
        EXPECT_FALSE(script) << c.text;
        EXPECT_EQ(script.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace hostsim
