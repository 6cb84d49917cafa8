// The simulated host as the mods find it: routines, code at the patched sites, records.
#pragma once
#include <cstdint>
#include <string>

#include "framework/HostAddresses.h"

namespace hostsim {

// A free stretch of the host range where the simulated host keeps records of its own
// (player records, looked-up data objects, distance colour records).
namespace world {
inline constexpr HostAddress PlayerEntity1 = 0x1C10000, PlayerEntity2 = 0x1C10400;
inline constexpr HostAddress PlayerMotion1 = 0x1C10800, PlayerMotion2 = 0x1C10C00;
inline constexpr HostAddress DistanceRecords = 0x1C20000;   // 2 x 528 bytes
inline constexpr uint32_t DistanceRecordSize = 0x210;
inline constexpr HostAddress HeroTextureList = 0x1C30000;   // 12 bytes
inline constexpr HostAddress RiverObject = 0x1C30100;
inline constexpr HostAddress SpoutObjects = 0x1C30200;      // 4 x 0x40 apart
inline constexpr HostAddress PotObject = 0x1C30300;
inline constexpr HostAddress OriginalCallTarget = 0x6F0000; // what the garden call sites called
}  // namespace world

// Clears the host range and lays out the host: every routine the mods call or detour, the
// original instruction bytes at every site the mods patch, and the host's own records.
// Player records exist but the player pointers are null until SetPlayerPresent.
void BuildHostWorld();

void SetPlayerPresent(int player, bool present);   // player 0 or 1

// Address HostLookupData gives for a name, 0 for an unknown name.
HostAddress LookupDataObject(const std::string& name);

// Human-readable name of a host address the world knows ("" if none).
std::string DescribeHostAddress(HostAddress address);

}  // namespace hostsim
