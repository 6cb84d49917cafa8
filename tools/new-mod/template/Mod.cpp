// @MOD@: say here in a line or two what the mod changes in the game.
//
// One example of each kind of change the framework offers, each off until its switch below is
// true; with all of them off the mod loads, runs every frame and changes nothing in the host.
#include <windows.h>

#include <cstdint>

#include "framework/CodeDetour.h"
#include "framework/HostAccess.h"
#include "framework/HostAddresses.h"
#include "framework/ModLoader.h"
#include "framework/Patch.h"

// The switches of the examples.
constexpr bool kCallExample = false;     // a host call sent to a routine of ours
constexpr bool kJumpExample = false;     // a host routine's start sent to a routine of ours
constexpr bool kDetourExample = false;   // a host routine detoured through a hook of ours
constexpr bool kStoreExample = false;    // a host pointer pointed at records of ours
constexpr bool kFrameExample = false;    // the camera kept above player 1, every frame of play

MOD_EXPORT const ModDescriptor SA2ModInfo = {7, {}};

namespace {

uint32_t CodeAddress(const void* code) { return AddressOf(code); }

// The call example: the host's call at this site now calls RelayStandIn in place of the
// routine it called. A stand-in must do that routine's work; this one only counts.
int relayCalls = 0;
void __cdecl RelayStandIn() { ++relayCalls; }

// The jump example: every call of the host routine at PassThroughStart now runs
// PassThroughStandIn, which takes the routine's one stack argument and does nothing with it.
int passThroughCalls = 0;
void __cdecl PassThroughStandIn(uint32_t /*object*/) { ++passThroughCalls; }

// The detour example: the host routine at CueWindowStart runs through CueWindowHook, which
// runs the host's own instructions (the detour's saved code) and then looks at the record.
CodeDetour* cueWindowDetour = nullptr;
int cueWindowCalls = 0;

void __cdecl CueWindowHook(uint32_t object) {
    using Routine = void(__cdecl*)(uint32_t);
    reinterpret_cast<Routine>(cueWindowDetour->savedCode)(object);
    if (object == 0) return;
    const volatile HostCueObject& record = HostRef<volatile HostCueObject>(object);
    if (record.state != nullptr) ++cueWindowCalls;
}

// The store example: the host's distance-colour pointer points at two records of ours, copies
// of the host's with another colour in the first. StoreHost remembers the old pointer, so
// that the unload puts it back.
HostDistanceColourRecord ourColours[2];

void PointHostAtOurColours() {
    HostDistanceColourRecord* hostColours = HostRef(host::stage::DistanceColour);
    if (hostColours != nullptr) {
        ourColours[0] = hostColours[0];
        ourColours[1] = hostColours[1];
    }
    ourColours[0].colour = 0x00FF8000;
    StoreHost(HostRef(host::stage::DistanceColour), &ourColours[0]);
}

// The frame example: in play, the camera's height 20 above player 1's position.
void KeepCameraAbovePlayer() {
    if (HostVolatileRef(host::GameMode) != 16) return;
    volatile HostEntityRecord* player = HostVolatileRef(host::PlayerEntity[0]);
    if (player == nullptr) return;
    HostVolatileRef(host::Camera).y = player->y + 20.0f;
}

}  // namespace

MOD_EXPORT void __cdecl Init(const char* /*modFolderPath*/, const LoaderServices* /*services*/) {
    // A loader that calls Init twice gets nothing from the second call: the patches would be
    // written over themselves and the detour would detour its own jump.
    static bool called = false;
    if (called) return;
    called = true;
    if (kCallExample) PatchCall(host::garden::RelayCallSite, CodeAddress(reinterpret_cast<const void*>(&RelayStandIn)));
    if (kJumpExample)
        PatchJump(host::stage::PassThroughStart, CodeAddress(reinterpret_cast<const void*>(&PassThroughStandIn)));
    if (kDetourExample)
        cueWindowDetour = new CodeDetour(host::stage::CueWindowStart, host::stage::CueWindowEnd,
                                         reinterpret_cast<const void*>(&CueWindowHook), true);
    if (kStoreExample) PointHostAtOurColours();
}

MOD_EXPORT void __cdecl OnFrame() {
    if (kFrameExample) KeepCameraAbovePlayer();
}

// Unloaded while the game goes on (FreeLibrary: reserved is null), the mod takes its code and
// its addresses out of the host: the detour puts its range back, UndoHostChanges the call, the
// jump and the stored pointer. At process exit nothing needs undoing.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        delete cueWindowDetour;
        cueWindowDetour = nullptr;
        UndoHostChanges();
    }
    return TRUE;
}
