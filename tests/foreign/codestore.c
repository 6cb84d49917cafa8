/* A foreign mod that changes host code without its WriteProcessMemory import: while it loads
   it stores a call at a host code address the host names no site at; in Init it stores a new
   target over that call's operand alone and over the operand of one of the host's calls,
   both after VirtualProtect, and writes a jump over another call through a WriteProcessMemory
   it got from GetProcAddress. Each is a code change of the step that made it. */
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

/* Host code the host names nothing at, and two of its call sites. */
#define UNNAMED_CALL 0x8FF000u
#define STORED_SITE 0x54CFEEu
#define FETCHED_SITE 0x54D03Fu

typedef BOOL(WINAPI* WriteFn)(HANDLE, LPVOID, LPCVOID, SIZE_T, SIZE_T*);

static void __cdecl LoadTarget(void) {}
static void __cdecl StoredTarget(void) {}
static void __cdecl FetchedTarget(void) {}

static uint32_t Rel(uint32_t site, void(__cdecl* target)(void)) { return (uint32_t)(uintptr_t)target - (site + 5); }

/* Stores bytes over host code as a plain memory write, the page made writable first. */
static void Store(uint32_t at, const void* bytes, size_t count) {
    DWORD old = 0;
    VirtualProtect((void*)(uintptr_t)at, count, PAGE_EXECUTE_READWRITE, &old);
    memcpy((void*)(uintptr_t)at, bytes, count);
    VirtualProtect((void*)(uintptr_t)at, count, old, &old);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        uint8_t call[5] = {0xE8};
        const uint32_t rel = Rel(UNNAMED_CALL, LoadTarget);
        memcpy(call + 1, &rel, 4);
        Store(UNNAMED_CALL, call, sizeof call);
    }
    return TRUE;
}

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    uint32_t rel = Rel(UNNAMED_CALL, StoredTarget);
    Store(UNNAMED_CALL + 1, &rel, 4);
    rel = Rel(STORED_SITE, StoredTarget);
    Store(STORED_SITE + 1, &rel, 4);

    const WriteFn write = (WriteFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteProcessMemory");
    uint8_t jump[5] = {0xE9};
    rel = Rel(FETCHED_SITE, FetchedTarget);
    memcpy(jump + 1, &rel, 4);
    if (write) write(GetCurrentProcess(), (void*)(uintptr_t)FETCHED_SITE, jump, sizeof jump, NULL);
}
