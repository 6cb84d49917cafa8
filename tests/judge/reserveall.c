/* A mod whose Init takes all the address space it can get from the system itself, and keeps it. */
#include "../foreign/ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    typedef LONG(WINAPI * Allocate)(HANDLE, void**, ULONG_PTR, SIZE_T*, ULONG, ULONG);
    Allocate allocate = (Allocate)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtAllocateVirtualMemory");
    for (SIZE_T size = (SIZE_T)1 << 30; size >= 0x10000;) {
        void* at = NULL;
        SIZE_T wanted = size;
        if (allocate((HANDLE)-1, &at, 0, &wanted, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) != 0) size /= 2;
    }
}
