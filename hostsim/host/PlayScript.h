// Scripted stretches of play: the host state the simulated host sets before each frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

struct PlayerState {
    bool present = false;
    int8_t action = 0;
    float x = 0, y = 0, z = 0;
    float speedX = 0, speedY = 0;
    int8_t character = 0;        // motion record +0x01
    uint32_t buttonsA = 0, buttonsB = 0;
};

struct FrameState {
    std::string label;           // shown in the report when it changes
    int16_t mode = 16;
    int16_t stage = 0;
    int32_t characterNumber = 0; // player 1's character (host variable)
    PlayerState players[2];
    bool setCamera = false;      // otherwise the camera keeps what earlier frames left
    float cameraX = 0, cameraY = 0, cameraZ = 0;
    int8_t colourPhase = 0, colourStep = 0;
};

// The stretch of play the main job runs for a mod without a script of its own (each mod's
// script lives in its folder under hostsim/mods/).
std::vector<FrameState> DefaultPlayScript();

// A frame outside play: the title screen (mode 2).
FrameState TitleScreen();

// Appends frames copies of state to script.
void Repeat(std::vector<FrameState>& script, const FrameState& state, int frames);

// Writes the frame's state into the host.
void ApplyFrameState(const FrameState& state);

}  // namespace hostsim
