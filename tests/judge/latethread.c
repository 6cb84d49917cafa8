/* A mod whose Init starts a thread that ends the process once the mod has seen 20 frames:
 * only a run longer than the generic script's 10 frames, the combined run, gets there, and
 * then it ends while the host goes on with its frames. */
#include "../foreign/ForeignMod.h"
#include "NtEnd.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static HANDLE twentieth;

static DWORD WINAPI Later(void* unused) {
    (void)unused;
    WaitForSingleObject(twentieth, INFINITE);
    EndProcessPastImports(9);
    return 0;
}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    twentieth = CreateEventW(NULL, TRUE, FALSE, NULL);
    CloseHandle(CreateThread(NULL, 0, Later, NULL, 0, NULL));
}

FOREIGN_EXPORT void __cdecl OnFrame(void) {
    static int frames;
    if (++frames != 20) return;
    SetEvent(twentieth);
    Sleep(10000);   /* the thread ends the process meanwhile */
}
