/* What every foreign test mod exports to the loader, written in plain C as a modder might. */
#ifndef FOREIGN_MOD_H
#define FOREIGN_MOD_H
#include <stdint.h>
#include <string.h>
#include <windows.h>

struct ModInfo {
    int32_t version;
    uint32_t unused[9];
};

#define FOREIGN_EXPORT __declspec(dllexport)

/* Writes a call to target over the host's call at site, as a modder's hook does. */
static inline void WriteHostCall(uint32_t site, void(__cdecl* target)(void)) {
    uint8_t call[5] = {0xE8};
    const uint32_t rel = (uint32_t)(uintptr_t)target - (site + 5);
    memcpy(call + 1, &rel, 4);
    WriteProcessMemory(GetCurrentProcess(), (void*)(uintptr_t)site, call, sizeof call, NULL);
}
#endif
