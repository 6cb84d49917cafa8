// A stretch of play for the stage campaign's per-frame steps: the test sets host state, each
// Frame() runs OnFrame once through the session's frame routine (without the host's own code,
// so that the log holds the mod's OnFrame alone) and returns what the mod did in that frame. Host values the mod
// changed (positions, speeds, camera) stay as it left them for the next frame, as if the host
// itself did not move anything, unless the test sets them again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/PlayScript.h"
#include "hostsim/worker/Session.h"
#include "tests/kestrun_frames/WriteWatch.h"

namespace frames {

// The two distance colour records and the fields the stage lighting writes.
inline constexpr HostAddress Record0 = hostsim::world::DistanceRecords[0].address;
inline constexpr HostAddress Record1 = hostsim::world::DistanceRecords[1].address;
inline constexpr uint32_t kColour = offsetof(HostDistanceColourRecord, colour);
inline constexpr uint32_t kFar = offsetof(HostDistanceColourRecord, farDistance);
inline constexpr uint32_t kNear = offsetof(HostDistanceColourRecord, nearDistance);

struct CueCall {
    uint32_t cue;
    bool stackAsSaid;   // three zero slots
};

struct FrameLog {
    std::vector<std::string> lightFiles;     // names handed to HostLoadLightFile, in order
    std::vector<uint32_t> colourWords;       // every store to HostColourWord, in order
    std::vector<watch::Store> colourWordStores;
    std::vector<watch::Store> recordStores;  // every store to the watched record fields
    std::vector<uint16_t> modeStores;        // every store to HostGameMode
    std::vector<CueCall> cues;               // HostCueRoutine calls
    int lockCamCalls = 0;                    // "LockCam" hand-overs made as described
    int badLockCamCalls = 0;                 // HostNamedRoutine calls with other registers
    std::vector<hostsim::HostCall> calls;    // everything in order

    int RecordStores(HostAddress record, uint32_t field) const;
};

class Scenario {
public:
    // Fresh host, the mod freshly loaded from dist/kestrun (its state at zero), Init run.
    Scenario();
    ~Scenario();

    FrameLog Frame();
    // Runs n frames; returns their logs.
    std::vector<FrameLog> Frames(int n);

    hostsim::FrameState state;   // applied before each frame
    bool motionMissing[2] = {};  // the player's entity is there, its motion record pointer null
    hostsim::PlayerState& p1() { return state.players[0]; }
    hostsim::PlayerState& p2() { return state.players[1]; }
    std::string loadError;
    uint32_t modStart = 0, modEnd = 0;

private:
    std::unique_ptr<hostsim::RecordedSession> run;
    hostsim::SessionMod* mod = nullptr;
    int frame = 0;
};

// Sets one player in single-player play in the given stage at a position.
void OnePlayer(Scenario& s, int stage, float x, float y, float z);

float HostFloat(HostAddress a);
int32_t HostInt(HostAddress a);
uint32_t FloatBits(float f);
// The floats next to a bound, for tables of edge values.
float Up(float f);
float Down(float f);

}  // namespace frames
