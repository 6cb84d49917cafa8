/* A foreign mod whose second OnFrame terminates its own process through a TerminateProcess it
   looked up itself, past its imports. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

typedef BOOL(WINAPI* TerminateFn)(HANDLE, UINT);
static int frames;

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
}

FOREIGN_EXPORT void __cdecl OnFrame(void) {
    if (++frames != 2) return;
    TerminateFn terminate = (TerminateFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "TerminateProcess");
    terminate(GetCurrentProcess(), 0);
}
