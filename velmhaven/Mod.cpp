// The garden replacement: patches the hero garden's code, installs the land table of the
// mod folder's file in place of the host's, and hands the host two routines.
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "framework/HostAccess.h"
#include "framework/ModLoader.h"
#include "framework/Patch.h"
#include "velmhaven/GardenRule.h"
#include "velmhaven/HostGlue.h"
#include "velmhaven/LandTable.h"
#include "velmhaven/LandTableFile.h"

MOD_EXPORT const ModDescriptor SA2ModInfo = {7, {}};

namespace {

struct TextureEntry {
    uint32_t words[3];   // the host's; filled by the host
};
static_assert(sizeof(TextureEntry) == 12);

struct TextureList {
    TextureEntry* entries;
    uint32_t count;
};
static_assert(sizeof(TextureList) == 8);

constexpr uint32_t kTextureCount = 43;

float GardenPointB[3];
float GardenPointC[3] = {-100.0f, 0.0f, 100.0f};
int32_t GardenImmediate = 0x0000E040;
TextureEntry GardenTextureEntries[kTextureCount];
TextureList GardenTextureList = {GardenTextureEntries, kTextureCount};
const char kGardenTextureName[] = "velm_ghero_tex";

// Set once Init has put the file's land table in place of the host's; until then the hook
// leaves the host's own garden objects alone.
bool gardenInstalled = false;
LandTableFile* gardenFile = nullptr;

// Computed when the library is loaded, in single precision.
const bool pointBReady = [] {
    GardenPointB[0] = GardenPointA[0];
    GardenPointB[1] = GardenPointA[1] + 2.0f;
    GardenPointB[2] = GardenPointA[2];
    return true;
}();

// Entry 15 of the first table is written first, then its entries 0 to 14.
constexpr HostFloat3 kPointsA[16] = {
    {-100.0f, 0.5f, -100.0f}, {22.0f, 0.5f, -81.0f}, {-70.0f, 0.5f, -59.0f}, {19.0f, 0.5f, 18.0f},
    {140.0f, 0.5f, 98.0f},    {36.0f, 0.5f, 90.0f},  {52.0f, 0.5f, -9.0f},   {202.0f, 0.5f, -121.0f},
    {-31.0f, 0.5f, -78.0f},   {33.0f, 0.5f, -56.0f}, {-86.0f, 0.5f, 8.0f},   {138.0f, 0.5f, 47.0f},
    {-25.0f, 0.5f, 53.0f},    {-6.0f, 0.5f, -16.0f}, {77.0f, 0.5f, 73.0f},   {-1.7f, 0.5f, 70.3f},
};
constexpr HostFloat3 kPointsB[7] = {
    {-65.0f, 0.0f, -130.0f}, {130.0f, 0.0f, 65.0f},   {130.0f, 0.0f, -130.0f}, {-35.0f, 0.0f, 35.0f},
    {-35.0f, 0.0f, -100.0f}, {100.0f, 0.0f, 35.0f},   {100.0f, 0.0f, -100.0f},
};

template <size_t N>
void WritePoint(HostVar<HostFloat3[N]> table, int entry, const HostFloat3& p) {
    HostFloat3& at = HostRef(table)[entry];
    at.x = p.x;
    at.y = p.y;
    at.z = p.z;
}

LandTable* AsLandTable(uint32_t address) { return reinterpret_cast<LandTable*>(static_cast<uintptr_t>(address)); }

}  // namespace

extern "C" {
float GardenPointA[3] = {33.5f, -0.1f, -33.5f};
}

extern "C" void __cdecl GardenTableHook(uint32_t argument) {
    const uint32_t table = CallLookupData("objLandTableHero");
    CallTableRoutine(argument);
    LandTable* t = AsLandTable(table);
    if (!gardenInstalled || !t || !t->entries || t->entryCount < 3) return;
    const int32_t steps[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = t->entries[i].object;
        // 32-bit adds that wrap.
        if (o) o->advance = static_cast<int32_t>(static_cast<uint32_t>(o->advance) + static_cast<uint32_t>(steps[i]));
    }
}

MOD_EXPORT void __cdecl Init(const char* modFolderPath, const LoaderServices* services) {
    // A second Init would read and install a second garden and drop the first.
    static bool called = false;
    if (called) return;
    called = true;
    using namespace host::garden;
    (void)pointBReady;

    // 1. Host code, in this order.
    HMODULE dataModule = nullptr;
    for (int i = 0; i < 9; ++i) {
        PatchCall(RedirectedCalls[i], RedirectTarget);
        if (i == 6) dataModule = GetModuleHandleW(L"Data_DLL_orig");   // between patches 7 and 8
    }
    for (int i = 0; i < 3; ++i) PatchValue(PointCOperands[i], AddressOf(&GardenPointC[i]));
    PatchValue(ImmediateOperand, static_cast<uint32_t>(GardenImmediate));
    PatchCall(LateRedirectedCall, RedirectTarget);
    for (int i = 0; i < 3; ++i) PatchValue(PointBOperands[i], AddressOf(&GardenPointB[i]));
    PatchCall(RelayCallSite, AddressOf(reinterpret_cast<const void*>(&GardenPointRelay)));
    PatchValue(TableHookOperand, AddressOf(reinterpret_cast<const void*>(&GardenTableHook)));

    // 2. The host texture list takes the mod's entries; its other words stay. The stores that
    // leave addresses of this library in host data are recorded, to be given back at unload.
    if (const uint32_t list = CallLookupData("texlist_al_stg_hero_tex"))
        StoreHost(HostRef<uint32_t>(list), AddressOf(GardenTextureEntries));

    // 3. The six host objects the file's objects replace.
    static const char* const kObjectNames[6] = {
        "object_ghero_nc_river00_river00", "object_ghero_nc_spout00_spout00", "object_ghero_nc_spout01_spout01",
        "object_ghero_nc_spout02_spout02", "object_ghero_nc_spout03_spout03", "object_ghero_nc_pot_pot"};
    uint32_t objects[6];
    for (int i = 0; i < 6; ++i) objects[i] = CallLookupData(kObjectNames[i]);

    // 4. The host's hero-garden land table.
    LandTable* L = dataModule ? reinterpret_cast<LandTable*>(GetProcAddress(dataModule, "objLandTableHero")) : nullptr;

    // 5. The file; never destroyed, the host points into its data block from now on.
    gardenFile = ReadGardenFile(modFolderPath, "\\Landtables\\VelmGardenHero.sa2blvl");
    const bool install =
        L && gardenFile && JudgeGarden(*gardenFile).why == GardenVerdict::Installs;

    // 6. The file's land table over the host's, with the mod's texture name and list. The
    // two fields the mod sets are not copied first, so that each of the three stores records
    // the host's own bytes: at unload the whole table goes back to the host's.
    if (install) {
        StoreHostData(L, gardenFile->landTable, offsetof(LandTable, textureName));
        StoreHost(L->textureName, static_cast<const char*>(kGardenTextureName));
        StoreHost(L->textureList, static_cast<void*>(&GardenTextureList));
        gardenInstalled = true;
    }

    // 7. Set and music files.
    services->SubstituteFile("resource\\gd_PC\\set_chao_hero_u.bin", "resource\\gd_PC\\set_chao_ark_u.bin");
    services->SubstituteFile("resource\\gd_PC\\set_chao_hero_s.bin", "resource\\gd_PC\\set_chao_ark_s.bin");
    services->SubstituteFile("resource\\gd_PC\\ADX\\chao_g_bgm_h.adx", "resource\\gd_PC\\ADX\\chao_g_bgm_ark.adx");

    if (install) {
        // 8. Entry 3's object over the river, entry 0's over the spouts and the pot.
        for (int i = 0; i < 6; ++i) {
            const SceneObject* source = L->entries[i == 0 ? 3 : 0].object;
            if (objects[i]) std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(objects[i])), source,
                                        sizeof(SceneObject));
        }
        // 9. Entry 3 no longer has format models.
        L->entries[3].flags &= ~kFormatModelFlag;
    }

    // 10. The two point tables.
    WritePoint(PointsA, 15, kPointsA[15]);
    for (int i = 0; i < 15; ++i) WritePoint(PointsA, i, kPointsA[i]);
    for (int i = 0; i < 7; ++i) WritePoint(PointsB, i, kPointsB[i]);
}

// Unloaded while the process goes on (FreeLibrary: reserved is null), the library puts the
// host's code, its land table and its texture list's entry array back, so no call, operand or
// data word leads into the released image. The copied objects keep pointing into the garden
// file's data block, which is never released. At process exit everything stays as it is.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) UndoHostChanges();
    return TRUE;
}
