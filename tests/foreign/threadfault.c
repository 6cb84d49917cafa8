/* A foreign mod whose Init starts a thread that writes through a null pointer 300 ms later. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static DWORD WINAPI Later(void* unused) {
    (void)unused;
    Sleep(300);
    *(volatile int*)0 = 1;
    return 0;
}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    CloseHandle(CreateThread(NULL, 0, Later, NULL, 0, NULL));
}
