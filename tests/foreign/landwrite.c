/* A foreign mod that follows the host's land-table pointer (the data module's objLandTableHero)
   and marks the first entry of whatever table is installed there as holding format models:
   with velmhaven loaded first, it writes into the table and records velmhaven installed. */
#include <windows.h>

#include "ForeignMod.h"

FOREIGN_EXPORT const struct ModInfo SA2ModInfo = {7, {0}};

/* The host's land table and its entries, as far as this mod needs them. */
struct Entry {
    uint8_t fields[28];
    uint32_t flags; /* +0x1C */
};
struct Table {
    int16_t entryCount;
    int16_t formatModelCount;
    uint8_t fields[12];
    struct Entry* entries; /* +0x10 */
};

FOREIGN_EXPORT void __cdecl Init(const char* folder, const void* services) {
    (void)folder;
    (void)services;
    HMODULE data = GetModuleHandleA("Data_DLL_orig");
    struct Table* table = data ? (struct Table*)(void*)GetProcAddress(data, "objLandTableHero") : NULL;
    if (table && table->entryCount > 0 && table->entries) table->entries[0].flags ^= 0x80000000u;
}
