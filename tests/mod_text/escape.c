/* A foreign mod whose texts hold a terminal escape sequence that hides what follows it: the
   name of a file it opens in Init and both paths it hands the loader's file substitution.
   Its mod.ini, written by the test, holds more. */
#include <stdio.h>
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

typedef void(__cdecl* SubstituteFn)(const char* gameFile, const char* replacement);

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s\\\x1b[8mhidden.bin", folder);
    FILE* f = fopen(path, "rb");
    if (f) fclose(f);
    /* The loader's file substitution, at byte 52 of its services table. */
    ((const SubstituteFn*)services)[13]("resource\\gd_PC\\\x1b[8mgame.bin", "\x1b[8mmine.bin");
}
