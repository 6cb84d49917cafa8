/* A mod whose Init starts a thread that ends the process through the C runtime a little
 * after Init has returned, while the host goes on with its frames. */
#include <stdlib.h>

#include "../foreign/ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static DWORD WINAPI Later(void* unused) {
    (void)unused;
    Sleep(300);
    exit(9);
}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    CloseHandle(CreateThread(NULL, 0, Later, NULL, 0, NULL));
}

/* Frames keep the worker busy until the thread ends it. */
FOREIGN_EXPORT void __cdecl OnFrame(void) { Sleep(20); }
