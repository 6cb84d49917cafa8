// Runs velmorb's OnFrame in the simulated host over stage 31 at every speed band and the
// states where the lift stops, and prints nanoseconds and heap allocations per frame. The
// mod calls no host routine, so the figure is its own work and the guard around it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench/AllocCount.h"
#include "bench/FrameRun.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/PlayScript.h"

namespace {

using namespace bench;

hostsim::FrameState State(int16_t mode, int16_t stage, float speed, bool twoPlayers) {
    hostsim::FrameState s;
    s.mode = mode;
    s.stage = stage;
    s.players[0].present = true;
    s.players[0].speedX = speed;
    s.players[1].present = twoPlayers;
    s.players[1].speedX = speed;
    return s;
}

// Mostly single-player play in stage 31 (where the mod works), over every band and edge;
// then two players, another stage and a menu, where it returns early.
std::vector<hostsim::FrameState> Mix() {
    const float speeds[] = {0.5f, 1.0f, 4.0f, 8.0f, 8.5f, 12.0f, 13.0f, 20.0f, -6.0f,
                            std::numeric_limits<float>::quiet_NaN()};
    std::vector<hostsim::FrameState> out;
    for (float speed : speeds) {
        hostsim::FrameState s = State(16, 31, speed, false);
        s.setCamera = true;   // the lift starts from the same height at each stretch
        s.cameraY = 400.0f;
        out.push_back(s);
        s.setCamera = false;
        for (int i = 0; i < 59; ++i) out.push_back(s);
    }
    for (int i = 0; i < 60; ++i) out.push_back(State(16, 31, 10.0f, true));
    for (int i = 0; i < 60; ++i) out.push_back(State(16, 30, 10.0f, false));
    for (int i = 0; i < 60; ++i) out.push_back(State(2, 31, 10.0f, false));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // velmorb_onframe_bench [--rows] [frames]
    const BenchArgs args = ParseArgs(argc, argv);
    const int frames = args.frames;
    int modSlots = 0;
    long selfCheck = 0;
    auto run = StartBench(VELMORB_DIST, modSlots, selfCheck);
    if (!run) return 1;

    const std::vector<hostsim::FrameState> mix = Mix();
    const Figures f = Measure(run->session, mix, frames);
    if (args.rows) {
        PrintFrameRow("velmorb OnFrame", frames, f);
        return 0;
    }
    std::printf("velmorb OnFrame, %d frames over %zu scripted states (stage 31 at every speed band, two players, "
                "stage 30, a menu)\n",
                frames, mix.size());
    std::printf("  allocation imports of the mod redirected to counters: %d; counter self-check: %ld of 1\n", modSlots,
                selfCheck);
    std::printf("  %8.1f ns/frame, mod heap allocations/frame %.4f, host side %.4f\n", f.nsPerFrame,
                f.modAllocsPerFrame, f.hostAllocsPerFrame);
    std::printf("  of which the session's work around OnFrame: %5.1f ns/frame (the guard alone %.1f ns)\n",
                SessionCost(run->session, mix, frames), GuardCost(frames));
    return 0;
}
