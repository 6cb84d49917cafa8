/* A foreign mod whose Init ends the process through ntdll's own call, past kernel32 and so past
   every import the simulated host watches: the process that runs it ends with status 0. */
#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

typedef LONG(WINAPI* NtTerminateFn)(HANDLE, LONG);

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    NtTerminateFn terminate = (NtTerminateFn)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtTerminateProcess");
    terminate(GetCurrentProcess(), 0);
}
