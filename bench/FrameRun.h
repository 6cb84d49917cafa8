// Times a mod's OnFrame over scripted host states, with the allocation counters running. The
// frames run through the session's frame routine without the host's own code, so each figure
// is the mod's OnFrame with the guard around it (GuardCost gives the guard's share).
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocCount.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/host/PlayScript.h"
#include "hostsim/worker/Session.h"

namespace bench {

inline double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

struct Figures {
    double nsPerFrame;
    double modAllocsPerFrame, hostAllocsPerFrame;
};

inline Figures Run(hostsim::Session& session, const std::vector<hostsim::FrameState>& mix, int frames) {
    LARGE_INTEGER f, t0, t1, t2, t3;
    QueryPerformanceFrequency(&f);
    // Setting the host state costs time too: measure it alone and take it off.
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < frames; ++i) {
        hostsim::ApplyFrameState(mix[static_cast<size_t>(i) % mix.size()]);
        if (i % 1024 == 0) hostsim::ClearCalls();
    }
    QueryPerformanceCounter(&t1);
    modAllocations = hostAllocations = 0;
    counting = true;
    QueryPerformanceCounter(&t2);
    for (int i = 0; i < frames; ++i) session.FrameWithoutHostEntries(mix[static_cast<size_t>(i) % mix.size()], i + 1);
    QueryPerformanceCounter(&t3);
    counting = false;
    if (session.mods.front().faulted) {
        std::fprintf(stderr, "%s faulted: %s\n", session.mods.front().mod->name.c_str(),
                     session.recorder.faults.back().kind.c_str());
        std::exit(1);
    }
    Figures r;
    r.nsPerFrame = (Seconds(t2, t3, f) - Seconds(t0, t1, f)) * 1e9 / frames;
    r.modAllocsPerFrame = static_cast<double>(modAllocations) / frames;
    r.hostAllocsPerFrame = static_cast<double>(hostAllocations) / frames;
    return r;
}


// Run after a short warm-up of the same mix.
inline Figures Measure(hostsim::Session& session, const std::vector<hostsim::FrameState>& mix, int frames) {
    Run(session, mix, 20000);
    return Run(session, mix, frames);
}

// The session's own work around each OnFrame (the guard, the recorder's step), measured with
// the mod's OnFrame made a bare return; the mod's OnFrame stays so.
inline double SessionCost(hostsim::Session& session, const std::vector<hostsim::FrameState>& mix, int frames) {
    auto* onFrame = static_cast<uint8_t*>(session.mods.front().mod->Symbol("OnFrame"));
    DWORD old = 0;
    VirtualProtect(onFrame, 1, PAGE_EXECUTE_READWRITE, &old);
    *onFrame = 0xC3;
    VirtualProtect(onFrame, 1, old, &old);
    FlushInstructionCache(GetCurrentProcess(), onFrame, 1);
    return Measure(session, mix, frames).nsPerFrame;
}

// Nanoseconds the guard alone adds to a call into a mod, measured around an empty call.
inline double GuardCost(int calls) {
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < calls; ++i) hostsim::GuardedCall([] {}, hostsim::kDefaultTimeLimitMs);
    QueryPerformanceCounter(&t1);
    return Seconds(t0, t1, f) * 1e9 / calls;
}

struct BenchArgs {
    bool rows = false;     // print one row of the `make bench` table only
    int frames = 400000;
};

// [--rows] [frames]
inline BenchArgs ParseArgs(int argc, char** argv) {
    BenchArgs a;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0) a.rows = true;
        else a.frames = std::atoi(argv[i]);
    }
    return a;
}

// Prepares the simulated host, loads and initialises the mod in a session with the allocation
// counters on its imports and this program's, and checks that the counters count. Null after
// printing why when something fails.
inline std::unique_ptr<hostsim::RecordedSession> StartBench(const char* folder, int& modSlots, long& selfCheck) {
    if (const hostsim::Status host = hostsim::PrepareHost(); !host) {
        std::fprintf(stderr, "simulated host: %s\n", host.error().c_str());
        return nullptr;
    }
    hostsim::BuildHostWorld();
    auto run = std::make_unique<hostsim::RecordedSession>();
    const hostsim::Result<hostsim::SessionMod*> loaded = run->session.Load(folder);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return nullptr;
    }
    if (!run->session.Init(**loaded)) {
        std::fprintf(stderr, "%s: Init faulted: %s\n", folder, run->recorder.faults.back().kind.c_str());
        return nullptr;
    }
    const hostsim::LoadedMod& mod = *(*loaded)->mod;
    modModule = mod.module;
    modSlots = CountAllocationsOf(mod.module);
    CountAllocationsOf(GetModuleHandleW(nullptr));
    // The counters themselves: one allocation of this program while counting must show.
    selfCheck = SelfCheck();
    if (selfCheck != 1) {
        std::fprintf(stderr, "allocation counters do not count (self-check %ld of 1)\n", selfCheck);
        return nullptr;
    }
    return run;
}

// One row of the table that `make bench` prints; the figures are those without the host's own
// code, guard included.
inline void PrintFrameRow(const char* name, int frames, const Figures& f) {
    char work[32], full[32], allocs[32];
    std::snprintf(work, sizeof work, "%d frames", frames);
    std::snprintf(full, sizeof full, "%.1f ns", f.nsPerFrame);
    std::snprintf(allocs, sizeof allocs, "%g/frame", f.modAllocsPerFrame + f.hostAllocsPerFrame);
    const bool met = f.nsPerFrame < 1000 && f.modAllocsPerFrame == 0 && f.hostAllocsPerFrame == 0;
    std::printf("%-22s %-7s %-24s %13s %13s %7s   %-15s   %-13s  %s\n", name, "wine", work, "-", full, "-", "-", allocs,
                met ? "< 1 us, 0 allocs: met" : "< 1 us, 0 allocs: NOT met");
}

}  // namespace bench
