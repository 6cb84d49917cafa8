// A test-only mod that patches a host call site another mod patches too.
#include "framework/HostAccess.h"
#include "framework/ModLoader.h"
#include "framework/Patch.h"

MOD_EXPORT const ModDescriptor SA2ModInfo = {7, {}};

MOD_EXPORT void __cdecl Init(const char*, const LoaderServices*) {
    PatchCall(0x54CF9D, 0x6FE000);
}

MOD_EXPORT void __cdecl OnFrame() {}
