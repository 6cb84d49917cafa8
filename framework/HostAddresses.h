// Every fixed host address the mods use, by name, in one place. One host executable version.
// Host data carries its type (HostVar); code addresses (routines, patched sites) are plain.
#pragma once
#include <cstdint>
#include <type_traits>

#include "framework/HostRecords.h"

using HostAddress = uint32_t;

// A host variable: its fixed address and the type of what lives there. framework/HostAccess.h
// turns it into a reference of that type.
template <class T>
struct HostVar {
    using Type = T;
    HostAddress address;

    // Element i of a host array, as a variable of its own (the index is not checked).
    template <class E = std::remove_extent_t<T>>
        requires std::is_array_v<T>
    constexpr HostVar<E> operator[](uint32_t i) const {
        return {address + i * static_cast<uint32_t>(sizeof(E))};
    }
};

namespace host {

// The host image: the range the mods may reach.
inline constexpr HostAddress ImageStart = 0x400000;
inline constexpr HostAddress ImageEnd = 0x1E00000;

// Shared host variables; the records are in framework/HostRecords.h.
inline constexpr HostVar<int16_t> StageId{0x1934B70};
inline constexpr HostVar<int16_t> GameMode{0x1934BE0};
inline constexpr HostVar<int32_t> CharacterNumber{0x1934B80};    // player 1's
inline constexpr HostVar<HostEntityRecord* [2]> PlayerEntity{0x1DEA6C0};   // null: no such player
inline constexpr HostVar<HostMotionRecord* [2]> PlayerMotion{0x1DE9600};
inline constexpr HostVar<HostCameraRecord> Camera{0x1DCFF40};

// Garden replacement.
namespace garden {
inline constexpr HostAddress LookupData = 0x77DEF0;       // routine: name -> data object
inline constexpr HostAddress RedirectTarget = 0x6FE430;   // routine the ten calls go to
inline constexpr HostAddress TableRoutine = 0x54CD40;     // routine called by the table hook
inline constexpr HostAddress PointRoutine = 0x57E4F0;     // routine reached by the relay
inline constexpr HostAddress RelayCallSite = 0x54D3F4;    // call patched to the relay
inline constexpr HostAddress TableHookOperand = 0x54D3AB; // routine address patched to the hook
inline constexpr HostVar<HostFloat3[16]> PointsA{0x1366320};
inline constexpr HostVar<HostFloat3[7]> PointsB{0x1366BA8};
// Calls sent to RedirectTarget, in the order they are patched (the last one after the
// operands of PointC and the immediate).
inline constexpr HostAddress RedirectedCalls[] = {0x54CF9D, 0x54CFEE, 0x54D03F, 0x54D090, 0x54D0E1,
                                                  0x54CF4C, 0x54CE6D, 0x52B408, 0x52B430};
inline constexpr HostAddress LateRedirectedCall = 0x57E262;
inline constexpr HostAddress PointCOperands[] = {0x52B8F9, 0x52B901, 0x52B90A};  // x, y, z
inline constexpr HostAddress ImmediateOperand = 0x52B914;
inline constexpr HostAddress PointBOperands[] = {0x52B91F, 0x52B927, 0x52B930};  // x, y, z
}  // namespace garden

// Stage campaign.
namespace stage {
inline constexpr HostVar<HostSequenceRecord[14]> SequenceRecords{0x1739F5C};
inline constexpr HostAddress PassThroughStart = 0x728D70, PassThroughEnd = 0x728D76;
inline constexpr HostAddress CueWindowStart = 0x717840, CueWindowEnd = 0x717846;
inline constexpr HostAddress PlayerCueStart = 0x44F7C0, PlayerCueEnd = 0x44F7C6;
inline constexpr HostAddress NopSite = 0x728A8E;           // 3 bytes
inline constexpr HostVar<int8_t> CueOffset{0x174B001};
inline constexpr HostAddress PositionedCueRoutine = 0x4372E0;
inline constexpr HostAddress IndexedCueRoutine = 0x443130;
inline constexpr HostAddress CueRoutine = 0x437260;
inline constexpr HostAddress NamedRoutine = 0x46F610;
inline constexpr HostAddress LoadLightFile = 0x6C3AE0;
inline constexpr HostVar<int32_t> ColourWord{0x171CDA0};
inline constexpr HostVar<HostDistanceColourRecord*> DistanceColour{0x1AEFEA4};   // records 0 and 1 used
inline constexpr HostVar<int8_t> ColourPhase{0x174AFDB};
inline constexpr HostVar<int8_t> ColourStep{0x174AFDC};
inline constexpr HostVar<HostController> ControllerP1{0x1DEFC08};
inline constexpr HostVar<HostController> ControllerP2{0x1DEFC3C};
static_assert(ControllerP2.address - ControllerP1.address == 0x34);

// Sites diverted to skip stubs, in the order Init patches them, and where each one resumes.
inline constexpr HostAddress SkipSite1 = 0x728696, SkipResume1 = 0x7287C0;
inline constexpr HostAddress SkipSite2 = 0x716FDD, SkipResume2 = 0x717028;
inline constexpr HostAddress SkipSite3 = 0x71753D, SkipResume3 = 0x717588;
inline constexpr HostAddress SkipSite4 = 0x728346, SkipResume4 = 0x728399;
inline constexpr HostAddress SkipSite5 = 0x717257, SkipResume5 = 0x71729F;
inline constexpr HostAddress SkipSite6 = 0x49AACB, SkipResume6 = 0x49AB13;
inline constexpr HostAddress SkipSite7 = 0x49AD2F, SkipResume7 = 0x49AD77;
inline constexpr HostAddress SkipSite8 = 0x728A3C, SkipResume8 = 0x728A8A;
struct SkipRoute {
    HostAddress site, resume;
};
inline constexpr SkipRoute SkipRoutes[8] = {{SkipSite1, SkipResume1}, {SkipSite2, SkipResume2}, {SkipSite3, SkipResume3},
                                          {SkipSite4, SkipResume4}, {SkipSite5, SkipResume5}, {SkipSite6, SkipResume6},
                                          {SkipSite7, SkipResume7}, {SkipSite8, SkipResume8}};

// Host words stored beside the sequence tables (the host's own meaning).
inline constexpr uint32_t SequenceWordA = 0x8B93F4, SequenceWordB = 0x8B93CC;

// Entries of the host's stage object lists that get enemies, and the enemies' routines.
inline constexpr HostAddress RosterEntries[21] = {
    0x158D770, 0x158D870, 0x104BFA8, 0x984100,  0x984090,  0x1155D48, 0x9BB280,
    0x9BB130,  0x16A3EF0, 0x16A3EA0, 0x16A3EB0, 0x1536C58, 0x1085F50, 0x1085F20,
    0xE995E0,  0xE99950,  0x1638770, 0x16387A0, 0x10EE0F8, 0x10EE0C8, 0x10EE0E8};
namespace enemy {
inline constexpr HostAddress RhinoRoutine = 0x4FDD00;
inline constexpr HostAddress E1000Routine = 0x50D790;
inline constexpr HostAddress DynamiteRoutine = 0x6DA720;
inline constexpr HostAddress UkikiRoutine = 0x50E4D0;
inline constexpr HostAddress UnidusRoutine = 0x50F150;
inline constexpr HostAddress BuzzbomberRoutine = 0x7A21C0;
inline constexpr HostAddress ChomperRoutine = 0x7A1600;
inline constexpr HostAddress ChaosRoutine = 0x50A850;
}  // namespace enemy
}  // namespace stage

// Physics swap.
namespace physics {
inline constexpr uint32_t CharacterCount = 17;
inline constexpr HostVar<HostPhysicsRecord[CharacterCount]> Table{0x17391E8};
inline constexpr uint32_t RecordSize = sizeof(HostPhysicsRecord);
}  // namespace physics

}  // namespace host
