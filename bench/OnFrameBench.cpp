// Runs kestrun's OnFrame in the simulated host over a mix of stages and player states and
// prints nanoseconds and heap allocations per frame.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/AllocCount.h"
#include "bench/FrameRun.h"
#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/PlayScript.h"

namespace {

using namespace bench;

hostsim::FrameState Player(const char* label, int stage, int character, int8_t action, float x, float y, float z,
                           float vx, uint32_t buttons = 0, bool two = false) {
    hostsim::FrameState s;
    s.label = label;
    s.stage = static_cast<int16_t>(stage);
    s.characterNumber = character;
    s.players[0] = {true, action, x, y, z, vx, -1.0f, static_cast<int8_t>(character), buttons, buttons};
    if (two) s.players[1] = {true, 6, x, y, z, vx, 0.5f, 0, buttons, 0};
    s.setCamera = true;
    s.cameraX = x + 20;
    s.cameraY = y + 40;
    s.cameraZ = z;
    s.colourPhase = static_cast<int8_t>(stage % 8);
    s.colourStep = -7;
    return s;
}

// A mix of stages and player states; each row repeats for a stretch of frames so that the
// per-visit rules see both their first passes and their steady state.
std::vector<hostsim::FrameState> Mix() {
    const hostsim::FrameState rows[] = {
        Player("stage 42 opening", 42, 0, 0, 0, 0, 0, 3),
        Player("stage 22 puzzle", 22, 1, 10, -9000, 0, -3000, 9),
        Player("stage 22 outside", 22, 1, 6, 0, 0, 0, 5, 0x402),
        Player("stage 30 rail", 30, 0, 71, 5900, 0, 15900, 6),
        Player("stage 30 two players", 30, 2, 59, 0, 0, 0, 2, 0x4, true),
        Player("stage 31 regions", 31, 4, 6, -1300, 800, -1000, 4, 0x200),
        Player("stage 31 placements", 31, 5, 59, 500, 100, 0, 1, 0x200),
        Player("stage 65", 65, 6, 10, 0, 200, 0, 1, 0x4),
        Player("stage 70", 70, 7, 60, 0, 0, 0, 4),
        Player("stage 5", 5, 0, 70, 0, 0, 0, 1, 0, true),
        Player("stage 16", 16, 1, 13, 0, 600, 0, 8),
        Player("stage 28", 28, 1, 63, 0, 0, -11000, 5),
        Player("stage 10", 10, 0, 6, 1000, 0, -3000, 2, 0x200),
        Player("stage 40", 40, 4, 76, 0, 0, 0, 2),
        Player("stage 9 clamps", 9, 0, 8, 0, 100, 0, 2),
        Player("stage 71", 71, 0, 0, 0, 0, 0, 0),
    };
    std::vector<hostsim::FrameState> out;
    for (const hostsim::FrameState& r : rows) {
        for (int i = 0; i < 60; ++i) out.push_back(r);
        hostsim::FrameState menu = r;   // between visits: outside play, so the state resets
        menu.mode = 2;
        out.push_back(menu);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // kestrun_onframe_bench [--rows] [frames]
    const BenchArgs args = ParseArgs(argc, argv);
    const int frames = args.frames;
    int modSlots = 0;
    long selfCheck = 0;
    auto run = StartBench(KESTRUN_DIST, modSlots, selfCheck);
    if (!run) return 1;

    const std::vector<hostsim::FrameState> mix = Mix();
    const Figures recorded = Measure(run->session, mix, frames);

    // The same frames with the host routines reduced to a bare return (the caller removes
    // the arguments), so that the figure is the mod's own work and the guard.
    for (HostAddress r : {host::stage::LoadLightFile, host::stage::CueRoutine, host::stage::NamedRoutine})
        hostsim::WriteHost(r, {0xC3});
    const Figures bare = Measure(run->session, mix, frames);

    if (args.rows) {
        PrintFrameRow("kestrun OnFrame", frames, bare);
        return 0;
    }
    std::printf("kestrun OnFrame, %d frames over %zu scripted states (16 stages, characters 0-7, 1 and 2 players)\n",
                frames, mix.size());
    std::printf("  allocation imports of the mod redirected to counters: %d; counter self-check: %ld of 1\n",
                modSlots, selfCheck);
    std::printf("  with recording host routines: %8.1f ns/frame, mod heap allocations/frame %.4f, "
                "host side %.4f\n",
                recorded.nsPerFrame, recorded.modAllocsPerFrame, recorded.hostAllocsPerFrame);
    std::printf("  with bare host routines:      %8.1f ns/frame, mod heap allocations/frame %.4f, "
                "host side %.4f\n",
                bare.nsPerFrame, bare.modAllocsPerFrame, bare.hostAllocsPerFrame);
    std::printf("  of which the session's work around OnFrame: %5.1f ns/frame (the guard alone %.1f ns)\n",
                SessionCost(run->session, mix, frames), GuardCost(frames));
    return 0;
}
