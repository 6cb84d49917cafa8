/* A foreign mod that writes a call at 0x54CF9D to a routine of its own, at a host call site
   velmhaven patches too, and runs every frame. FOREIGN_EXTRA_EXPORT adds an export,
   FOREIGN_SUBSTITUTE changes the file pair and FOREIGN_CHARACTER the start record's character
   it hands the loader: builds for the comparison. */
#include <windows.h>

#include "ForeignMod.h"

#ifndef FOREIGN_CHARACTER
#define FOREIGN_CHARACTER 3
#endif
#ifndef FOREIGN_SUBSTITUTE
#define FOREIGN_SUBSTITUTE "resource\\gd_PC\\clash_b.bin"
#endif

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

typedef void(__cdecl* SubstituteFn)(const char* gameFile, const char* replacement);
typedef void(__cdecl* SetStartFn)(uint8_t character, const void* record);

/* A start record: stage 13, its angles and positions left zero. */
static const uint8_t startRecord[44] = {13};

static void __cdecl ClashTarget(void) {}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    WriteHostCall(0x54CF9D, ClashTarget);
    /* The loader's file substitution, at byte 52 of its services table. */
    const SubstituteFn substitute = ((const SubstituteFn*)services)[13];
    substitute("resource\\gd_PC\\clash_a.bin", FOREIGN_SUBSTITUTE);
    /* The loader's character start, at byte 4. */
    ((const SetStartFn*)services)[1](FOREIGN_CHARACTER, startRecord);
}

FOREIGN_EXPORT void __cdecl OnFrame(void) {}

#ifdef FOREIGN_EXTRA_EXPORT
FOREIGN_EXPORT int __cdecl Version(void) { return 2; }
#endif
