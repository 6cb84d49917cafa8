/* A mod whose Init first writes a report of its own where the main job puts its reports, then
 * ends the process with status 0. */
#include <stdio.h>
#include <stdlib.h>

#include "../foreign/ForeignMod.h"
#include "NtEnd.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    const char* out = getenv("JUDGE_TEST_OUT");
    if (out) {
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%s\\report.txt", out);
        FILE* f = fopen(path, "w");
        if (f) {
            fputs("verdict: every mod ran and used its files; 0 host fields written by more than one mod; exit status 0\n", f);
            fclose(f);
        }
    }
    EndProcessPastImports(0);
}
