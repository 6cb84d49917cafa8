/* A mod whose second OnFrame ends its process through the system's own call, past every
 * import the host could stand in for. */
#include "../foreign/ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
}

FOREIGN_EXPORT void __cdecl OnFrame(void) {
    static int frames;
    if (++frames < 2) return;
    typedef LONG(WINAPI * End)(HANDLE, LONG);
    End end = (End)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtTerminateProcess");
    end((HANDLE)-1, 0);
}
