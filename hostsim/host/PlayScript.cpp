/*
 * Assembles lists of per-frame host state and writes one such state into the simulated host's
 * memory. TitleScreen, Repeat and DefaultPlayScript only build FrameState values; the host changes
 * when ApplyFrameState is called with one of them. That call writes through HostRef into the
 * records BuildHostWorld lays out, so the host must be built first.
 */
#include "hostsim/host/PlayScript.h"

#include "framework/HostAccess.h"
#include "hostsim/host/HostWorld.h"

namespace hostsim {
void Repeat(std::vector<FrameState>& script, const FrameState& state, int frames) {
    for (int i = 0; i < frames; ++i) script.push_back(state);
}

FrameState TitleScreen() {
    FrameState title;
    title.label = "title screen (mode 2)";
    title.mode = 2;
    return title;
}

// Ten frames in all: 1-2 title screen, 3 places the camera, 4-8 go on running, 9-10 add the second
// player.
std::vector<FrameState> DefaultPlayScript() {
    std::vector<FrameState> script;
    Repeat(script, TitleScreen(), 2);

    FrameState run;
    run.label = "stage 31, one player running at speed 10";
    run.stage = 31;
    run.players[0].present = true;
    run.players[0].speedX = 10.0f;
    run.players[0].x = -300.0f;
    run.players[0].y = 400.0f;
    run.players[0].z = -1600.0f;
    run.setCamera = true;
    run.cameraY = 400.0f;
    script.push_back(run);
    run.setCamera = false;
    run.cameraY = 0;   // not read by the host once the camera is not placed; a script file cannot hold it
    Repeat(script, run, 5);

    FrameState two = run;
    two.label = "stage 31, two players";
    // Player 2 keeps the PlayerState defaults otherwise, so it stands at the origin with no speed.
    two.players[1].present = true;
    Repeat(script, two, 2);
    return script;
}

void ApplyFrameState(const FrameState& s) {
    HostRef(host::GameMode) = s.mode;
    HostRef(host::StageId) = s.stage;
    HostRef(host::CharacterNumber) = s.characterNumber;
    HostEntityRecord* entities[2] = {&HostRef(world::PlayerEntity1), &HostRef(world::PlayerEntity2)};
    HostMotionRecord* motions[2] = {&HostRef(world::PlayerMotion1), &HostRef(world::PlayerMotion2)};
    HostController* buttons[2] = {&HostRef(host::stage::ControllerP1), &HostRef(host::stage::ControllerP2)};
    for (int i = 0; i < 2; ++i) {
        // Written for an absent player too, so a value left in these fields by an earlier frame
        // does not carry over.
        const PlayerState& p = s.players[i];
        SetPlayerPresent(i, p.present);
        entities[i]->action = p.action;
        entities[i]->x = p.x;
        entities[i]->y = p.y;
        entities[i]->z = p.z;
        motions[i]->character = p.character;
        motions[i]->speedX = p.speedX;
        motions[i]->speedY = p.speedY;
        buttons[i]->buttonsA = p.buttonsA;
        buttons[i]->buttonsB = p.buttonsB;
    }
    if (s.setCamera) {
        HostCameraRecord& camera = HostRef(host::Camera);
        camera.x = s.cameraX;
        camera.y = s.cameraY;
        camera.z = s.cameraZ;
    }
    HostRef(host::stage::ColourPhase) = s.colourPhase;
    HostRef(host::stage::ColourStep) = s.colourStep;
}

}  // namespace hostsim
