// Runs kestrun's OnFrame in the simulated host over a mix of stages and player states and
// prints nanoseconds and heap allocations per frame.
//
// Allocations are counted at both heaps that could serve the mod: every allocation import of
// the mod DLL (the C runtime's malloc family and kernel32's heap and virtual memory calls) is
// redirected to a counting wrapper, and this program's own imports of the same calls (which
// operator new reaches through malloc) are counted the same way, since the simulated host
// runs in this process.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/HostCode.h"
#include "hostsim/HostImage.h"
#include "hostsim/HostWorld.h"
#include "hostsim/ModLoader.h"
#include "hostsim/PlayScript.h"

namespace {

volatile bool counting = false;
long modAllocations = 0, hostAllocations = 0;

void* (__cdecl* realMalloc)(size_t) = nullptr;
void* (__cdecl* realCalloc)(size_t, size_t) = nullptr;
void* (__cdecl* realRealloc)(void*, size_t) = nullptr;
LPVOID(WINAPI* realHeapAlloc)(HANDLE, DWORD, SIZE_T) = nullptr;
LPVOID(WINAPI* realHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;
LPVOID(WINAPI* realVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD) = nullptr;
HLOCAL(WINAPI* realLocalAlloc)(UINT, SIZE_T) = nullptr;
HGLOBAL(WINAPI* realGlobalAlloc)(UINT, SIZE_T) = nullptr;

// The wrappers serve the mod and this program alike; the caller's module decides the count.
HMODULE modModule = nullptr;
void Count(void* returnAddress) {
    if (!counting) return;
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &m);
    (m == modModule ? modAllocations : hostAllocations)++;
}

void* __cdecl CountingMalloc(size_t n) { Count(__builtin_return_address(0)); return realMalloc(n); }
void* __cdecl CountingCalloc(size_t a, size_t b) { Count(__builtin_return_address(0)); return realCalloc(a, b); }
void* __cdecl CountingRealloc(void* p, size_t n) { Count(__builtin_return_address(0)); return realRealloc(p, n); }
LPVOID WINAPI CountingHeapAlloc(HANDLE h, DWORD f, SIZE_T n) {
    Count(__builtin_return_address(0));
    return realHeapAlloc(h, f, n);
}
LPVOID WINAPI CountingHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
    Count(__builtin_return_address(0));
    return realHeapReAlloc(h, f, p, n);
}
LPVOID WINAPI CountingVirtualAlloc(LPVOID a, SIZE_T n, DWORD t, DWORD p) {
    Count(__builtin_return_address(0));
    return realVirtualAlloc(a, n, t, p);
}
HLOCAL WINAPI CountingLocalAlloc(UINT f, SIZE_T n) { Count(__builtin_return_address(0)); return realLocalAlloc(f, n); }
HGLOBAL WINAPI CountingGlobalAlloc(UINT f, SIZE_T n) { Count(__builtin_return_address(0)); return realGlobalAlloc(f, n); }

// Points every import of `function` (from any DLL) in `module` at `replacement`; returns how
// many slots were changed and the original target in `original`.
int Redirect(HMODULE module, const char* function, void* replacement, void** original) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int changed = 0;
    if (dir.VirtualAddress == 0) return 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* iat = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++iat) {
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            if (iat->u1.Function == AddressOf(replacement)) continue;
            if (original && !*original) *original = reinterpret_cast<void*>(static_cast<uintptr_t>(iat->u1.Function));
            DWORD old = 0;
            VirtualProtect(&iat->u1.Function, 4, PAGE_READWRITE, &old);
            iat->u1.Function = AddressOf(replacement);
            VirtualProtect(&iat->u1.Function, 4, old, &old);
            ++changed;
        }
    }
    return changed;
}

int CountAllocationsOf(HMODULE module) {
    int n = 0;
    n += Redirect(module, "malloc", reinterpret_cast<void*>(&CountingMalloc), reinterpret_cast<void**>(&realMalloc));
    n += Redirect(module, "calloc", reinterpret_cast<void*>(&CountingCalloc), reinterpret_cast<void**>(&realCalloc));
    n += Redirect(module, "realloc", reinterpret_cast<void*>(&CountingRealloc), reinterpret_cast<void**>(&realRealloc));
    n += Redirect(module, "HeapAlloc", reinterpret_cast<void*>(&CountingHeapAlloc),
                  reinterpret_cast<void**>(&realHeapAlloc));
    n += Redirect(module, "HeapReAlloc", reinterpret_cast<void*>(&CountingHeapReAlloc),
                  reinterpret_cast<void**>(&realHeapReAlloc));
    n += Redirect(module, "VirtualAlloc", reinterpret_cast<void*>(&CountingVirtualAlloc),
                  reinterpret_cast<void**>(&realVirtualAlloc));
    n += Redirect(module, "LocalAlloc", reinterpret_cast<void*>(&CountingLocalAlloc),
                  reinterpret_cast<void**>(&realLocalAlloc));
    n += Redirect(module, "GlobalAlloc", reinterpret_cast<void*>(&CountingGlobalAlloc),
                  reinterpret_cast<void**>(&realGlobalAlloc));
    return n;
}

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

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

struct Figures {
    double nsPerFrame;
    double modAllocsPerFrame, hostAllocsPerFrame;
};

Figures Run(hostsim::LoadedMod& mod, const std::vector<hostsim::FrameState>& mix, int frames) {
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
    for (int i = 0; i < frames; ++i) {
        hostsim::ApplyFrameState(mix[static_cast<size_t>(i) % mix.size()]);
        if (i % 1024 == 0) hostsim::ClearCalls();
        mod.Frame();
    }
    QueryPerformanceCounter(&t3);
    counting = false;
    Figures r;
    r.nsPerFrame = (Seconds(t2, t3, f) - Seconds(t0, t1, f)) * 1e9 / frames;
    r.modAllocsPerFrame = static_cast<double>(modAllocations) / frames;
    r.hostAllocsPerFrame = static_cast<double>(hostAllocations) / frames;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 400000;
    std::string error;
    if (!hostsim::PrepareImage(error) || !hostsim::LoadDataModule(error)) {
        std::fprintf(stderr, "simulated host: %s\n", error.c_str());
        return 1;
    }
    hostsim::BuildHostWorld();
    auto mod = hostsim::LoadedMod::Load(KESTRUN_DIST, error);
    if (!mod) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    mod->Init();
    modModule = mod->module;
    const int modSlots = CountAllocationsOf(mod->module);
    CountAllocationsOf(GetModuleHandleW(nullptr));

    // The counters themselves: one allocation of this program while counting must show.
    counting = true;
    delete new int(1);
    counting = false;
    const long selfCheck = hostAllocations;
    hostAllocations = 0;

    const std::vector<hostsim::FrameState> mix = Mix();
    Run(*mod, mix, 20000);   // warm up
    const Figures recorded = Run(*mod, mix, frames);

    // The same frames with the host routines reduced to a bare return (the caller removes
    // the arguments), so that the figure is the mod's own work.
    for (HostAddress r : {host::stage::LoadLightFile, host::stage::CueRoutine, host::stage::NamedRoutine})
        hostsim::WriteHost(r, {0xC3});
    Run(*mod, mix, 20000);
    const Figures bare = Run(*mod, mix, frames);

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
    return 0;
}
