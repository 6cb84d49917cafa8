/*
 * Builds a 20-frame script that steps the speed of player 1 through a table of values in stage 31,
 * then changes one condition at a time: a second player, another stage, the title screen. Stage31
 * makes the state and its label from the speed.
 */
#include <cmath>
#include <cstdio>
#include <limits>

#include "hostsim/ModProfiles.h"
#include "hostsim/PlayScript.h"

namespace hostsim {
namespace {

FrameState Stage31(float speed, bool twoPlayers = false) {
    FrameState s;
    s.stage = 31;
    s.players[0].present = true;
    s.players[0].speedX = speed;
    s.players[1].present = twoPlayers;
    s.players[1].speedX = speed;
    char label[96];
    // NaN gets its own text because what %g prints for it depends on the C library.
    if (std::isnan(speed)) std::snprintf(label, sizeof label, "stage 31, player 1 speed NaN");
    else std::snprintf(label, sizeof label, "stage 31, player 1 speed %g%s", speed, twoPlayers ? ", two players" : "");
    s.label = label;
    return s;
}

}  // namespace

// Player 1 through every speed band and its edges, then the cases where the lift stops.
std::vector<FrameState> VelmorbPlayScript() {
    std::vector<FrameState> script;
    const FrameState title = TitleScreen();
    Repeat(script, title, 2);

    // The camera is placed at height 400 once; the later states do not ask for it.
    FrameState first = Stage31(0.5f);
    first.setCamera = true;
    first.cameraY = 400.0f;
    script.push_back(first);
    const struct {
        float speed;
        int frames;
    } steps[] = {{0.5f, 1}, {1.0f, 1}, {5.0f, 2}, {8.0f, 1}, {8.5f, 2}, {13.0f, 1}, {20.0f, 3},
                 {std::numeric_limits<float>::quiet_NaN(), 1}, {-6.0f, 1}};
    for (const auto& step : steps) Repeat(script, Stage31(step.speed), step.frames);
    Repeat(script, Stage31(20.0f, true), 2);

    // Same speed as before, so the stage is the one difference; the label must be replaced because
    // Stage31 wrote its own stage into it.
    FrameState other = Stage31(20.0f);
    other.stage = 30;
    other.label = "stage 30, player 1 speed 20";
    Repeat(script, other, 1);
    Repeat(script, title, 1);
    return script;
}

}  // namespace hostsim
