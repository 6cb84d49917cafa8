/*
 * Builds the simulated host from nothing: routines, the original bytes at the places mods patch,
 * and the records they look up. BuildHostWorld relies on PrepareImage having made the range
 * accessible, and may be called again for each run, since it begins by resetting the image, the
 * data module and the routines. LookupDataObject serves the lookup routine's handler, turning a
 * name into an address in this layout or in the data module.
 */
#include "hostsim/host/HostWorld.h"

#include <cstring>
#include <map>

#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostFrame.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"

namespace hostsim {
namespace {

// The displacement counts from the end of the 5-byte call: from 0x54D3F4 to 0x57E4F0 it is
// 0x57E4F0 - 0x54D3F9 = 0x310F7. A target below the site wraps in unsigned arithmetic to the right
// negative value.
void WriteCall(HostAddress site, HostAddress target) {
    uint8_t insn[5] = {0xE8};
    const uint32_t rel = target - (site + 5);
    std::memcpy(insn + 1, &rel, 4);
    WriteHost(site, insn, sizeof insn);
}

void WriteWord(HostAddress at, uint32_t value) { WriteHost(at, &value, 4); }

// A 52-byte scene object whose bytes count up from seed, so that copies over it show.
void FillObject(HostAddress at, uint8_t seed) {
    for (uint32_t i = 0; i < 52; ++i) HostBytes(at)[i] = static_cast<uint8_t>(seed + i);
}

}  // namespace

void BuildHostWorld() {
    using namespace host;
    // Must come before everything laid down below, as it zeroes the whole range.
    ClearImage();
    ResetDataModule();
    ResetRoutines();

    // Routines the mods call, and those they detour (an ordinary prologue, then the body).
    for (const HostRoutine& r : HostRoutines()) {
        if (r.prologue) PlacePrologueRoutine(r.address, r.name);
        else PlaceRoutine(r.address, r.name);
    }
    // A null name answers 0, the same as an unknown one; building a std::string from it would not
    // be valid.
    SetHandler(garden::LookupData, [](const HostCall& c) {
        const char* name = reinterpret_cast<const char*>(static_cast<uintptr_t>(c.args[0]));
        return name ? LookupDataObject(name) : 0u;
    });

    // Original code at the garden's patched sites.
    for (HostAddress site : garden::RedirectedCalls) WriteCall(site, world::OriginalCallTarget);
    WriteCall(garden::LateRedirectedCall, world::OriginalCallTarget);
    WriteCall(garden::RelayCallSite, garden::PointRoutine);
    WriteWord(garden::TableHookOperand, garden::TableRoutine);
    // Each operand gets a value made from the low byte of its own address, so one at an address
    // ending in 3C holds 0x8B003C.
    for (const HostAddress* operands : {garden::PointCOperands, garden::PointBOperands})
        for (int i = 0; i < 3; ++i) WriteWord(operands[i], 0x8B0000u + (operands[i] & 0xFFu));
    WriteWord(garden::ImmediateOperand, 0x0000C842);

    // Original code at the stage campaign's skip sites and its NOP site.
    for (const stage::SkipRoute& j : stage::SkipRoutes)
        WriteHost(j.site, {0x8B, 0x74, 0x24, 0x0C, 0x51});   // mov esi,[esp+0C]; push ecx
    WriteHost(stage::NopSite, {0x83, 0xC4, 0x04});           // add esp,4

    // Host records found by name.
    WriteWord(world::HeroTextureList, world::HeroTextureEntries);
    WriteWord(world::HeroTextureList + 4, 32);
    WriteWord(world::HeroTextureList + 8, 0x00C0FFEE);
    FillObject(world::RiverObject, 0x10);
    for (uint32_t i = 0; i < 4; ++i)
        FillObject(world::SpoutObjects + world::SpoutObjectStride * i, static_cast<uint8_t>(0x40 + i));
    // The seeds differ between objects, so a copy shows which one it came from; the spouts start
    // at 0x40 to 0x43.
    FillObject(world::PotObject, 0x80);

    HostRef(stage::DistanceColour) = HostRef(world::DistanceRecords);
    SetPlayerPresent(0, false);
    SetPlayerPresent(1, false);
    PrepareHostFrame();
}

// Entity and motion pointers are set or cleared together, and the records behind them are left as
// they are. The player must be 0 or 1, as it indexes both arrays.
void SetPlayerPresent(int player, bool present) {
    HostRef(host::PlayerEntity)[player] = present ? &HostRef(player == 0 ? world::PlayerEntity1 : world::PlayerEntity2) : nullptr;
    HostRef(host::PlayerMotion)[player] = present ? &HostRef(player == 0 ? world::PlayerMotion1 : world::PlayerMotion2) : nullptr;
}

HostAddress LookupDataObject(const std::string& name) {
    static const std::map<std::string, HostAddress> objects = {
        {"texlist_al_stg_hero_tex", world::HeroTextureList},
        {"object_ghero_nc_river00_river00", world::RiverObject},
        {"object_ghero_nc_spout00_spout00", world::SpoutObjects},
        {"object_ghero_nc_spout01_spout01", world::SpoutObjects + world::SpoutObjectStride},
        {"object_ghero_nc_spout02_spout02", world::SpoutObjects + 2 * world::SpoutObjectStride},
        {"object_ghero_nc_spout03_spout03", world::SpoutObjects + 3 * world::SpoutObjectStride},
        {"object_ghero_nc_pot_pot", world::PotObject},
    };
    // Asked anew at each call and kept out of the static map, which is filled once and would hold
    // on to an address from before the module was loaded.
    if (name == "objLandTableHero") return AddressOf(HeroLandTable());
    auto it = objects.find(name);
    return it == objects.end() ? 0 : it->second;
}

}  // namespace hostsim
