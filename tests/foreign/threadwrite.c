/* A foreign mod whose Init starts a thread that keeps writing a host byte, every millisecond,
   while other mods' code runs and past its own unload. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

static DWORD WINAPI KeepWriting(void* unused) {
    (void)unused;
    for (;;) {
        ++*(volatile uint8_t*)0x1934B84;
        Sleep(1);
    }
    return 0;
}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    CloseHandle(CreateThread(NULL, 0, KeepWriting, NULL, 0, NULL));
}
