#include <windows.h>

#include <initializer_list>

#include "framework/CodeDetour.h"
#include "framework/HostAccess.h"
#include "framework/ModLoader.h"
#include "framework/Patch.h"
#include "kestrun/Hooks.h"
#include "kestrun/PerFrame.h"
#include "kestrun/StageTables.h"

MOD_EXPORT const ModDescriptor SA2ModInfo = {8, {}};

// Installed when the DLL is loaded and put back byte for byte when it is unloaded.
CodeDetour PlayerCueDetour(host::stage::PlayerCueStart, host::stage::PlayerCueEnd,
                           reinterpret_cast<const void*>(&PlayerCueHook), true);

namespace {

uint32_t CodeAddress(void (*code)()) { return AddressOf(reinterpret_cast<const void*>(code)); }

struct SkipJump {
    HostAddress site;
    void (*stub)();
};

// The seven jumps after the detours, in the order they are written.
const SkipJump kLaterSkipJumps[] = {
    {host::stage::SkipSite2, &SkipStub2}, {host::stage::SkipSite3, &SkipStub3},
    {host::stage::SkipSite4, &SkipStub4}, {host::stage::SkipSite5, &SkipStub5},
    {host::stage::SkipSite6, &SkipStub6}, {host::stage::SkipSite7, &SkipStub7},
    {host::stage::SkipSite8, &SkipStub8},
};

bool OutsidePlay(int16_t mode) { return mode <= 3 || (mode >= 8 && mode <= 14) || mode >= 19; }

}  // namespace

MOD_EXPORT void __cdecl Init(const char* /*modFolderPath*/, const LoaderServices* /*services*/) {
    // A second Init would detour the detoured ranges again: their new saved code would jump
    // into the first hooks, which call it back, until the stack runs out.
    static bool called = false;
    if (called) return;
    called = true;
    using namespace host::stage;
    PatchJump(SkipSite1, CodeAddress(&SkipStub1));
    WriteEnemyRoster();
    WriteSequenceStores();
    // Kept until the library is unloaded (DllMain): the host reaches these ranges until then.
    PassThroughDetour = new CodeDetour(PassThroughStart, PassThroughEnd,
                                       reinterpret_cast<const void*>(&PassThroughHook), false);
    CueWindowDetour = new CodeDetour(CueWindowStart, CueWindowEnd,
                                     reinterpret_cast<const void*>(&CueWindowHook), false);
    for (const SkipJump& j : kLaterSkipJumps) PatchJump(j.site, CodeAddress(j.stub));
    PatchNops(NopSite, 3);
}

MOD_EXPORT void __cdecl OnFrame() {
    const int16_t mode = HostVolatileRef(host::GameMode);
    const int16_t stage = HostVolatileRef(host::StageId);
    if (mode == 16 && stage <= 71) {
        StageLighting();
        PlayAdjustments();
    }
    // The steps may change the mode (PlayAdjustments does): read it again.
    if (OutsidePlay(HostVolatileRef(host::GameMode))) {
        ResetStageLighting();
        ResetPlayAdjustments();
        ResetCharacterRules();
    }
}

// Unloaded while the process goes on (FreeLibrary: reserved is null), the library takes its
// code and its addresses out of the host: the two detours of Init put their ranges back and
// release their blocks, the skip jumps and NOPs are undone, the roster entries and sequence
// records get the host's values back (StageTables.cpp), and the static detour restores itself
// when it is destroyed right after. At process exit everything stays as it is.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        for (CodeDetour** detour : {&PassThroughDetour, &CueWindowDetour}) {
            if (!*detour) continue;
            (*detour)->restoreOnDestroy = true;
            delete *detour;
            *detour = nullptr;
        }
        UndoHostChanges();
    }
    return TRUE;
}
