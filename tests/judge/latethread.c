/* A mod whose Init starts a thread that ends the process a little after Init has returned,
 * while the host goes on with its frames. */
#include "../foreign/ForeignMod.h"
#include "NtEnd.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static DWORD WINAPI Later(void* unused) {
    (void)unused;
    Sleep(1500);
    EndProcessPastImports(9);
    return 0;
}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    CloseHandle(CreateThread(NULL, 0, Later, NULL, 0, NULL));
}

/* Frames keep the worker busy until the thread ends it. */
FOREIGN_EXPORT void __cdecl OnFrame(void) { Sleep(40); }
