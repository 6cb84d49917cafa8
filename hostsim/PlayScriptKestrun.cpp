/*
 * Builds a 32-frame script of stage visits, with a menu frame before each visit so that state kept
 * per play starts afresh. Within a visit one FrameState is changed step by step and appended
 * again, so consecutive frames differ in just the fields under test. The order of frames matters,
 * because the changes between neighbouring frames are what the script exercises.
 */
#include "hostsim/ModProfiles.h"
#include "hostsim/PlayScript.h"

namespace hostsim {
namespace {

// The camera starts 20 above the player, so a height of 200 puts it at 220. It is fixed at this
// point: moving the player in the returned state later does not move the camera.
FrameState OnePlayer(const char* label, int stage, float x, float y, float z) {
    FrameState s;
    s.label = label;
    s.stage = static_cast<int16_t>(stage);
    s.players[0].present = true;
    s.players[0].x = x;
    s.players[0].y = y;
    s.players[0].z = z;
    s.setCamera = true;
    s.cameraX = x;
    s.cameraY = y + 20.0f;
    s.cameraZ = z;
    return s;
}

FrameState Menu() {
    FrameState m;
    m.label = "menu between stages (mode 2): per-play state cleared";
    m.mode = 2;
    return m;
}

}  // namespace

// Several stage visits: light files loaded on state changes, colour words and distance
// records written, the character rules' cues, and the "LockCam" hand-over.
std::vector<FrameState> KestrunPlayScript() {
    std::vector<FrameState> script;
    script.push_back(Menu());

    FrameState s42 = OnePlayer("stage 42: opening colour (five passes) and camera preset", 42, 0, 0, 0);
    Repeat(script, s42, 4);
    script.push_back(Menu());

    FrameState s22 = OnePlayer("stage 22: arriving outside the puzzle area", 22, 0, 0, 0);
    Repeat(script, s22, 2);
    s22.label = "stage 22: walking into the puzzle area";
    s22.players[0].x = -9000.0f;
    s22.players[0].z = -3000.0f;
    Repeat(script, s22, 2);
    // Only x changes here, from -9000 to -8000, while z stays at -3000, so leaving the area is a
    // matter of x alone.
    s22.label = "stage 22: walking out again";
    s22.players[0].x = -8000.0f;
    Repeat(script, s22, 2);
    script.push_back(Menu());

    FrameState s30 = OnePlayer("stage 30: colour cycle", 30, 0, 0, 0);
    Repeat(script, s30, 2);
    s30.label = "stage 30: on a rail (action 71)";
    s30.players[0].action = 71;
    Repeat(script, s30, 2);
    // No menu comes between these steps, so the change from action 71 to 1 happens inside one
    // visit.
    s30.label = "stage 30: off the rail";
    s30.players[0].action = 1;
    Repeat(script, s30, 1);
    script.push_back(Menu());

    FrameState s65 = OnePlayer("stage 65: bio light, floating (action 10, height 200)", 65, 0, 200, 0);
    s65.players[0].action = 10;
    Repeat(script, s65, 3);
    script.push_back(Menu());

    FrameState s5 = OnePlayer("stage 5: phase 2, step -7", 5, 0, 0, 0);
    s5.colourPhase = 2;
    s5.colourStep = -7;
    Repeat(script, s5, 1);
    script.push_back(Menu());

    FrameState c0 = OnePlayer("stage 12: character 0 jumps with button 0x200 (boost cue)", 12, 0, 100, 0);
    c0.characterNumber = 0;
    c0.players[0].action = 6;
    c0.players[0].buttonsA = 0x200;
    Repeat(script, c0, 2);
    // Copied from c0 without a menu in between, so the character changes while action 6 continues.
    FrameState c4 = c0;
    c4.label = "stage 12: character 4 (no LockCam), two boosts per jump";
    c4.characterNumber = 4;
    // Button 0x200 moves from the first word to the second; without clearing buttonsA it would be
    // held in both.
    c4.players[0].buttonsA = 0;
    c4.players[0].buttonsB = 0x200;
    Repeat(script, c4, 3);
    script.push_back(Menu());

    // The state leaves mode at its default, so the 12 in the label does not come from the script.
    // As the last frame, it has no later state to overwrite its result.
    FrameState s31 = OnePlayer("stage 31: inside a region (game mode set to 12)", 31, 0, 100, -500);
    Repeat(script, s31, 1);
    return script;
}

}  // namespace hostsim
