/*
 * Builds play scripts, which are lists with one FrameState for each frame, and copies a state into
 * host memory. PlayScriptFor picks a script by mod name, and a caller then passes its entries to
 * ApplyFrameState one at a time before running the mod's code. The builders touch no host memory,
 * while ApplyFrameState writes to fixed host addresses, so the host world must exist before it is
 * called.
 */
#include "hostsim/PlayScript.h"

#include "framework/HostAddresses.h"
#include "hostsim/HostImage.h"
#include "hostsim/HostWorld.h"

namespace hostsim {
// A count of zero or less appends nothing.
void Repeat(std::vector<FrameState>& script, const FrameState& state, int frames) {
    for (int i = 0; i < frames; ++i) script.push_back(state);
}

FrameState TitleScreen() {
    FrameState title;
    title.label = "title screen (mode 2)";
    title.mode = 2;
    return title;
}

// Ten frames: two of the title, one that places the camera, five of running and two with a second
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
    // After the first running frame the camera is left alone, so a camera height changed by a mod
    // carries over into the next frame.
    run.setCamera = false;
    Repeat(script, run, 5);

    FrameState two = run;
    two.label = "stage 31, two players";
    two.players[1].present = true;
    Repeat(script, two, 2);
    return script;
}

// Each mod's own script lives in PlayScript<Mod>.cpp.
std::vector<FrameState> VelmhavenPlayScript();
std::vector<FrameState> KestrunPlayScript();
std::vector<FrameState> VelmorbPlayScript();

// The match is exact and case-sensitive; any other name gets the default script.
std::vector<FrameState> PlayScriptFor(const std::string& modName) {
    if (modName == "velmhaven") return VelmhavenPlayScript();
    if (modName == "kestrun") return KestrunPlayScript();
    if (modName == "velmorb") return VelmorbPlayScript();
    return DefaultPlayScript();
}

// Apart from the camera, every value here is stored again on each call, so what a mod left in
// these places does not reach the next frame.
void ApplyFrameState(const FrameState& s) {
    Host<int16_t>(host::GameMode) = s.mode;
    Host<int16_t>(host::StageId) = s.stage;
    Host<int32_t>(host::CharacterNumber) = s.characterNumber;
    // The three arrays run in parallel: index i picks the same player in each.
    const HostAddress entities[2] = {world::PlayerEntity1, world::PlayerEntity2};
    const HostAddress motions[2] = {world::PlayerMotion1, world::PlayerMotion2};
    const HostAddress buttons[2] = {host::stage::ControllerP1, host::stage::ControllerP2};
    for (int i = 0; i < 2; ++i) {
        const PlayerState& p = s.players[i];
        // The fields below are written for an absent player too, so nothing stale remains from an
        // earlier frame.
        SetPlayerPresent(i, p.present);
        Host<int8_t>(entities[i] + host::entity::Action) = p.action;
        Host<float>(entities[i] + host::entity::X) = p.x;
        Host<float>(entities[i] + host::entity::Y) = p.y;
        Host<float>(entities[i] + host::entity::Z) = p.z;
        Host<int8_t>(motions[i] + host::motion::Character) = p.character;
        Host<float>(motions[i] + host::motion::SpeedX) = p.speedX;
        Host<float>(motions[i] + host::motion::SpeedY) = p.speedY;
        Host<uint32_t>(buttons[i]) = p.buttonsA;
        // The second button word lies 8 bytes after the first.
        Host<uint32_t>(buttons[i] + 8) = p.buttonsB;
    }
    if (s.setCamera) {
        Host<float>(host::Camera + host::camera::X) = s.cameraX;
        Host<float>(host::Camera + host::camera::Y) = s.cameraY;
        Host<float>(host::Camera + host::camera::Z) = s.cameraZ;
    }
    Host<int8_t>(host::stage::ColourPhase) = s.colourPhase;
    Host<int8_t>(host::stage::ColourStep) = s.colourStep;
}

}  // namespace hostsim
