// Where the simulated host keeps records of its own, in a free stretch of the host range
// (0x1C10000..0x1C60000) and at a few host code addresses. Every address the simulated host
// picks for itself is named here, and only here.
#pragma once
#include <cstdint>

#include "framework/HostAddresses.h"

namespace hostsim::world {

// The players' records; HostPlayerEntity and HostPlayerMotion point here while a player is present.
inline constexpr HostVar<HostEntityRecord> PlayerEntity1{0x1C10000}, PlayerEntity2{0x1C10400};
inline constexpr HostVar<HostMotionRecord> PlayerMotion1{0x1C10800}, PlayerMotion2{0x1C10C00};

// The records HostDistanceColour points to.
inline constexpr HostVar<HostDistanceColourRecord[2]> DistanceRecords{0x1C20000};

// Data objects HostLookupData finds by name: the hero garden's texture list (entry array,
// count, a host word) and its scene objects, 52 bytes each.
inline constexpr HostAddress HeroTextureList = 0x1C30000;
inline constexpr HostAddress HeroTextureEntries = 0x1C30040;
inline constexpr HostAddress RiverObject = 0x1C30100;
inline constexpr HostAddress SpoutObjects = 0x1C30200;   // four objects
inline constexpr uint32_t SpoutObjectStride = 0x40;
inline constexpr HostAddress PotObject = 0x1C30300;

// The object records the host hands to the detoured routines, each with its positioned
// record and state record: one for the player cue routine, one for the other two.
inline constexpr HostVar<HostCueObject> CueObject{0x1C40000};
inline constexpr HostAddress CuePositioned = 0x1C40100;
inline constexpr HostVar<HostCueState> CueState{0x1C40200};
inline constexpr HostVar<HostCueObject> WindowObject{0x1C40400};
inline constexpr HostAddress WindowPositioned = 0x1C40500;
inline constexpr HostVar<HostCueState> WindowState{0x1C40600};

// Free host memory for the records and code that tests and the main job's inspections hand
// to host code.
inline constexpr HostAddress Scratch = 0x1C50000;
inline constexpr uint32_t ScratchSize = 0x10000;

// Host code of the simulated host's own: the routine the garden's redirected call sites
// called before the mod, and where the host's call at the relay site returns to.
inline constexpr HostAddress OriginalCallTarget = 0x6F0000;
inline constexpr HostAddress RelayReturn = host::garden::RelayCallSite + 5;

}  // namespace hostsim::world
