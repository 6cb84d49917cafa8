/*
 * Builds the simulated host in memory and answers questions about it. BuildHostWorld starts from a
 * zeroed range, then places routines, writes the code bytes at patched sites, fills the records
 * and prepares the frame, so calling it again discards whatever mods wrote in the host range.
 * During a run the lookup handler passes names to LookupDataObject, which gives the addresses of
 * the records laid out here. DescribeHostAddress goes the other way, from address to name.
 */
#include "hostsim/HostWorld.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "framework/HostAccess.h"
#include "hostsim/HostCode.h"
#include "hostsim/HostFrame.h"
#include "hostsim/HostImage.h"

namespace hostsim {
namespace {

void WriteCall(HostAddress site, HostAddress target) {
    uint8_t insn[5] = {0xE8};
    // The operand counts from the end of the five-byte call: site 0x54CF9D and target 0x6F0000
    // give 0x6F0000 - 0x54CFA2 = 0x1A305E. A target below the site wraps, which the processor's
    // 32-bit addition undoes.
    const uint32_t rel = target - (site + 5);
    std::memcpy(insn + 1, &rel, 4);
    WriteHost(site, insn, sizeof insn);
}

void WriteWord(HostAddress at, uint32_t value) { WriteHost(at, &value, 4); }

// Writes 52 consecutive values, so seed 0x10 runs from 0x10 to 0x43 and no two bytes of an object
// are equal.
void FillObject(HostAddress at, uint8_t seed) {
    for (uint32_t i = 0; i < 52; ++i) HostBytes(at)[i] = static_cast<uint8_t>(seed + i);
}

// The default size of 1 makes an entry match its exact address only; larger sizes also name the
// bytes inside.
struct NamedAddress {
    HostAddress address;
    const char* name;
    uint32_t size = 1;
};

// The spout entry covers all four objects and the gaps between them: 3 * 0x40 + 52 = 0xF4. An
// address 4 bytes into the third one therefore reads "spout objects+0x84".
const NamedAddress kKnown[] = {
    {host::StageId, "HostStageId", 2},
    {host::GameMode, "HostGameMode", 2},
    {host::CharacterNumber, "HostCharacterNumber", 4},
    {host::PlayerEntity, "HostPlayerEntity", 8},
    {host::PlayerMotion, "HostPlayerMotion", 8},
    {host::Camera, "HostCamera", 0x1A0},
    {host::garden::LookupData, "HostLookupData"},
    {host::garden::RedirectTarget, "host routine 0x6FE430"},
    {host::garden::TableRoutine, "host routine 0x54CD40"},
    {host::garden::PointRoutine, "host routine 0x57E4F0"},
    {host::garden::PointsA, "HostGardenPointsA", 16 * 12},
    {host::garden::PointsB, "HostGardenPointsB", 7 * 12},
    {host::stage::SequenceRecords, "host sequence records", 14 * 12},
    {host::stage::PositionedCueRoutine, "HostPositionedCueRoutine"},
    {host::stage::IndexedCueRoutine, "HostIndexedCueRoutine"},
    {host::stage::CueRoutine, "HostCueRoutine"},
    {host::stage::NamedRoutine, "HostNamedRoutine"},
    {host::stage::LoadLightFile, "HostLoadLightFile"},
    {host::stage::ColourWord, "HostColourWord", 4},
    {host::stage::DistanceColour, "HostDistanceColour", 4},
    {host::physics::Table, "HostPhysicsTable", 17 * 132},
    {world::DistanceRecords, "distance colour records", 2 * 0x210},
    {world::HeroTextureList, "hero garden texture list", 12},
    {world::RiverObject, "river object", 52},
    {world::SpoutObjects, "spout objects", 0xF4},
    {world::PotObject, "pot object", 52},
};

}  // namespace

void BuildHostWorld() {
    // Clearing has to come first, since it would wipe any code or record written before it.
    ClearImage();
    ResetRoutines();

    // Routines the mods call.
    PlaceRoutine(host::garden::LookupData, "HostLookupData");
    // The first stack argument is the name pointer. Null is answered with 0 here because building
    // a std::string from it would be undefined.
    SetHandler(host::garden::LookupData, [](const HostCall& c) {
        const char* name = reinterpret_cast<const char*>(static_cast<uintptr_t>(c.args[0]));
        return name ? LookupDataObject(name) : 0u;
    });
    PlaceRoutine(host::garden::RedirectTarget, "host routine 0x6FE430");
    PlaceRoutine(host::garden::TableRoutine, "host routine 0x54CD40");
    PlaceRoutine(host::garden::PointRoutine, "host routine 0x57E4F0");
    PlaceRoutine(world::OriginalCallTarget, "host routine 0x6F0000");
    PlaceRoutine(host::stage::PositionedCueRoutine, "HostPositionedCueRoutine");
    PlaceRoutine(host::stage::IndexedCueRoutine, "HostIndexedCueRoutine");
    PlaceRoutine(host::stage::CueRoutine, "HostCueRoutine");
    PlaceRoutine(host::stage::NamedRoutine, "HostNamedRoutine");
    PlaceRoutine(host::stage::LoadLightFile, "HostLoadLightFile");

    // Routines the mods detour: an ordinary prologue, then the recorded body.
    PlacePrologueRoutine(host::stage::PlayerCueStart, "host routine 0x44F7C0");
    PlacePrologueRoutine(host::stage::PassThroughStart, "host routine 0x728D70");
    PlacePrologueRoutine(host::stage::CueWindowStart, "host routine 0x717840");

    // Original code at the garden's patched sites.
    for (HostAddress site : {0x54CF9Du, 0x54CFEEu, 0x54D03Fu, 0x54D090u, 0x54D0E1u, 0x54CF4Cu, 0x54CE6Du,
                             0x52B408u, 0x52B430u, 0x57E262u})
        WriteCall(site, world::OriginalCallTarget);
    // This site calls the point routine rather than the shared call target, and HostFrame.cpp also
    // enters it directly as a host entry.
    WriteCall(host::garden::RelayCallSite, host::garden::PointRoutine);
    WriteWord(host::garden::TableHookOperand, host::garden::TableRoutine);
    // Each operand gets a different word made from its own low byte: the one at 0x52B8F9 holds
    // 0x8B00F9.
    for (HostAddress operand : {0x52B8F9u, 0x52B901u, 0x52B90Au, 0x52B91Fu, 0x52B927u, 0x52B930u})
        WriteWord(operand, 0x8B0000u + (operand & 0xFFu));
    WriteWord(0x52B914, 0x0000C842);

    // Original code at the stage campaign's skip sites and its NOP site.
    for (HostAddress site : {0x728696u, 0x716FDDu, 0x71753Du, 0x728346u, 0x717257u, 0x49AACBu, 0x49AD2Fu,
                             0x728A3Cu})
        WriteHost(site, {0x8B, 0x74, 0x24, 0x0C, 0x51});   // mov esi,[esp+0C]; push ecx
    WriteHost(host::stage::NopSite, {0x83, 0xC4, 0x04});   // add esp,4

    // Host records found by name.
    WriteWord(world::HeroTextureList, 0x1C30040);
    WriteWord(world::HeroTextureList + 4, 32);
    WriteWord(world::HeroTextureList + 8, 0x00C0FFEE);
    FillObject(world::RiverObject, 0x10);
    // The seeds differ by one, so the four spouts differ at every offset, starting with 0x40,
    // 0x41, 0x42 and 0x43.
    for (int i = 0; i < 4; ++i) FillObject(world::SpoutObjects + 0x40u * i, static_cast<uint8_t>(0x40 + i));
    FillObject(world::PotObject, 0x80);

    // This word holds the address of the records, not a colour; the records themselves are left
    // zeroed here.
    WriteWord(host::stage::DistanceColour, world::DistanceRecords);
    SetPlayerPresent(0, false);
    SetPlayerPresent(1, false);
    // Writes into the cue and window objects, so it must follow the clearing above.
    PrepareHostFrame();
}

void SetPlayerPresent(int player, bool present) {
    const HostAddress entity = player == 0 ? world::PlayerEntity1 : world::PlayerEntity2;
    const HostAddress motion = player == 0 ? world::PlayerMotion1 : world::PlayerMotion2;
    // The pointers of the two players are adjacent 4-byte words. The entity and motion pointers
    // change together, so a player never has just one of them after this call.
    WriteWord(host::PlayerEntity + 4u * player, present ? entity : 0);
    WriteWord(host::PlayerMotion + 4u * player, present ? motion : 0);
}

HostAddress LookupDataObject(const std::string& name) {
    static const std::map<std::string, HostAddress> objects = {
        {"texlist_al_stg_hero_tex", world::HeroTextureList},
        {"object_ghero_nc_river00_river00", world::RiverObject},
        {"object_ghero_nc_spout00_spout00", world::SpoutObjects},
        {"object_ghero_nc_spout01_spout01", world::SpoutObjects + 0x40},
        {"object_ghero_nc_spout02_spout02", world::SpoutObjects + 0x80},
        {"object_ghero_nc_spout03_spout03", world::SpoutObjects + 0xC0},
        {"object_ghero_nc_pot_pot", world::PotObject},
    };
    // This table lives in the data module, not the host range, so its address is asked for at each
    // lookup instead of being kept in the static map. It is 0 while the module is not loaded.
    if (name == "objLandTableHero") {
        HMODULE data = GetModuleHandleW(L"Data_DLL_orig");
        return data ? AddressOf(reinterpret_cast<void*>(GetProcAddress(data, "objLandTableHero"))) : 0;
    }
    auto it = objects.find(name);
    return it == objects.end() ? 0 : it->second;
}

std::string DescribeHostAddress(HostAddress address) {
    for (const NamedAddress& k : kKnown) {
        if (address == k.address) return k.name;
        // The size is exclusive: the two-byte HostStageId names its second byte "HostStageId+0x1",
        // and the byte after that is no longer part of it.
        if (address > k.address && address - k.address < k.size) {
            char offset[16];
            std::snprintf(offset, sizeof offset, "+0x%X", address - k.address);
            return k.name + std::string(offset);
        }
    }
    // Routines missing from the table, such as the one at OriginalCallTarget, are left to the
    // routine names.
    return RoutineName(address);
}

}  // namespace hostsim
