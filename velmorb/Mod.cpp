// velmorb: per-character physics from config.ini, stage-31 start records, and a camera lift
// that grows with player 1's speed.
#include <windows.h>

#include <string>

#include "framework/HostAccess.h"
#include "framework/HostAddresses.h"
#include "framework/ModLoader.h"
#include "velmorb/ConfigFile.h"
#include "velmorb/PhysicsSource.h"
#include "velmorb/StartRecords.h"

namespace {

HMODULE thisModule = nullptr;

// The embedded table, or null with size 0 when the resource is missing.
const uint8_t* EmbeddedPhysicsTable(size_t& size) {
    size = 0;
    HRSRC found = FindResourceW(thisModule, MAKEINTRESOURCEW(kPhysicsResourceId), kPhysicsResourceType);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(thisModule, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    size = SizeofResource(thisModule, found);
    return static_cast<const uint8_t*>(bytes);
}

// Lift per frame by player 1's speed; the sum is formed in double and stored as a float.
void Lift(float& y, double amount) { y = static_cast<float>(static_cast<double>(y) + amount); }

// The slowest band's lift. A test build sets another one to show that the comparison of two
// builds in the simulated host finds the difference (tests/compare).
#ifndef VELMORB_SLOW_BAND_LIFT
#define VELMORB_SLOW_BAND_LIFT 0.7
#endif

float Player1Speed() { return HostRef(host::PlayerMotion)[0]->speedX; }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) thisModule = instance;
    return TRUE;
}

MOD_EXPORT const ModDescriptor SA2ModInfo = {7, {}};

MOD_EXPORT void __cdecl Init(const char* modFolderPath, const LoaderServices* services) {
    // A second Init would read config.ini again and register the start records again.
    static bool called = false;
    if (called) return;
    called = true;
    FillPhysicsSourceIndex();
    size_t tableSize = 0;
    const uint8_t* table = EmbeddedPhysicsTable(tableSize);

    {
        // A file that cannot be opened or read into memory leaves the document empty: then no
        // character's physics changes.
        IniDocument config;
        LoadConfigFile(std::string(modFolderPath) + "\\config.ini", config);
        ApplyPhysicsPlan(PlanPhysicsSources(config), table, tableSize,
                         reinterpret_cast<uint8_t*>(HostRef(host::physics::Table)));
        config.Clear();
    }

    for (int c = 0; c < kStartCharacters; ++c) {
        services->SetCharacterStart(static_cast<uint8_t>(c), &kCharacterStart);
        services->SetCharacterAltStart(static_cast<uint8_t>(c), &kAltStart);
    }
}

MOD_EXPORT void __cdecl OnFrame() {
    if (HostRef(host::GameMode) != 16) return;
    if (HostRef(host::StageId) != 31) return;
    if (!HostRef(host::PlayerMotion)[0]) return;
    if (HostRef(host::PlayerMotion)[1]) return;

    float& cameraY = HostRef(host::Camera).y;
    // Each band reads the speed again; the bands do not overlap.
    if (const float s = Player1Speed(); s >= 1.0f && s <= 8.0f) Lift(cameraY, VELMORB_SLOW_BAND_LIFT);
    if (const float s = Player1Speed(); s > 8.0f && s <= 13.0f) Lift(cameraY, 1.9);
    if (const float s = Player1Speed(); s > 13.0f) Lift(cameraY, 2.7);
}
