// Every fixed host address the mods use, by name, in one place. One host executable version.
#pragma once
#include <cstdint>

using HostAddress = uint32_t;

namespace host {

// The host image: the range the mods may reach.
inline constexpr HostAddress ImageStart = 0x400000;
inline constexpr HostAddress ImageEnd = 0x1E00000;

// Shared host variables.
inline constexpr HostAddress StageId = 0x1934B70;          // int16
inline constexpr HostAddress GameMode = 0x1934BE0;         // int16
inline constexpr HostAddress CharacterNumber = 0x1934B80;  // int32, player 1
inline constexpr HostAddress PlayerEntity = 0x1DEA6C0;     // 2 pointers
inline constexpr HostAddress PlayerMotion = 0x1DE9600;     // 2 pointers
inline constexpr HostAddress Camera = 0x1DCFF40;           // record

// Fields of shared host records.
namespace entity {
inline constexpr uint32_t Action = 0x00;  // int8
inline constexpr uint32_t Field04 = 0x04; // int16
inline constexpr uint32_t Field08 = 0x08; // int32
inline constexpr uint32_t Field0C = 0x0C; // int32
inline constexpr uint32_t Field10 = 0x10; // int32
inline constexpr uint32_t X = 0x14, Y = 0x18, Z = 0x1C;  // float
}  // namespace entity
namespace motion {
inline constexpr uint32_t Character = 0x01;  // int8
inline constexpr uint32_t Field03 = 0x03;    // int8
inline constexpr uint32_t SpeedX = 0x64, SpeedY = 0x68;  // float
}  // namespace motion
namespace camera {
inline constexpr uint32_t Field00 = 0x000;  // int32
inline constexpr uint32_t X = 0x194, Y = 0x198, Z = 0x19C;  // float
}  // namespace camera

// Garden replacement.
namespace garden {
inline constexpr HostAddress LookupData = 0x77DEF0;       // routine: name -> data object
inline constexpr HostAddress RedirectTarget = 0x6FE430;   // routine the ten calls go to
inline constexpr HostAddress TableRoutine = 0x54CD40;     // routine called by the table hook
inline constexpr HostAddress PointRoutine = 0x57E4F0;     // routine reached by the relay
inline constexpr HostAddress RelayCallSite = 0x54D3F4;    // call patched to the relay
inline constexpr HostAddress TableHookOperand = 0x54D3AB; // routine address patched to the hook
inline constexpr HostAddress PointsA = 0x1366320;         // 16 float triples
inline constexpr HostAddress PointsB = 0x1366BA8;         // 7 float triples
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
inline constexpr HostAddress SequenceRecords = 0x1739F5C;  // records 12 bytes apart
inline constexpr HostAddress PassThroughStart = 0x728D70, PassThroughEnd = 0x728D76;
inline constexpr HostAddress CueWindowStart = 0x717840, CueWindowEnd = 0x717846;
inline constexpr HostAddress PlayerCueStart = 0x44F7C0, PlayerCueEnd = 0x44F7C6;
inline constexpr HostAddress NopSite = 0x728A8E;           // 3 bytes
inline constexpr HostAddress CueOffset = 0x174B001;        // int8
inline constexpr HostAddress PositionedCueRoutine = 0x4372E0;
inline constexpr HostAddress IndexedCueRoutine = 0x443130;
inline constexpr HostAddress CueRoutine = 0x437260;
inline constexpr HostAddress NamedRoutine = 0x46F610;
inline constexpr HostAddress LoadLightFile = 0x6C3AE0;
inline constexpr HostAddress ColourWord = 0x171CDA0;       // int32
inline constexpr HostAddress DistanceColour = 0x1AEFEA4;   // pointer to 528-byte records
inline constexpr HostAddress ColourPhase = 0x174AFDB;      // int8
inline constexpr HostAddress ColourStep = 0x174AFDC;       // int8
inline constexpr HostAddress ControllerP1 = 0x1DEFC08;     // button word A; B at +8
inline constexpr HostAddress ControllerP2 = 0x1DEFC3C;     // 0x34 after player 1

// The object record the detoured host routines get, and the state record it points to.
namespace object {
inline constexpr uint32_t Positioned = 0x34;  // address of a positioned record
inline constexpr uint32_t State = 0x40;       // address of a state record
}  // namespace object
namespace state {
inline constexpr uint32_t FlagIndex = 0x000;    // int8
inline constexpr uint32_t PlayerNumber = 0x001; // int8, element of PlayerMotion
inline constexpr uint32_t Selector = 0x003;     // int8
inline constexpr uint32_t Kind = 0x000;         // uint8, as the player cue reads it
inline constexpr uint32_t Event = 0x004;        // int32
inline constexpr uint32_t Number = 0x178;       // int16
inline constexpr uint32_t WindowValue = 0x184;  // float
}  // namespace state

// Sites diverted to skip stubs, in the order Init patches them, and where each one resumes.
inline constexpr HostAddress SkipSite1 = 0x728696, SkipResume1 = 0x7287C0;
inline constexpr HostAddress SkipSite2 = 0x716FDD, SkipResume2 = 0x717028;
inline constexpr HostAddress SkipSite3 = 0x71753D, SkipResume3 = 0x717588;
inline constexpr HostAddress SkipSite4 = 0x728346, SkipResume4 = 0x728399;
inline constexpr HostAddress SkipSite5 = 0x717257, SkipResume5 = 0x71729F;
inline constexpr HostAddress SkipSite6 = 0x49AACB, SkipResume6 = 0x49AB13;
inline constexpr HostAddress SkipSite7 = 0x49AD2F, SkipResume7 = 0x49AD77;
inline constexpr HostAddress SkipSite8 = 0x728A3C, SkipResume8 = 0x728A8A;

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
inline constexpr HostAddress Table = 0x17391E8;  // 17 records of 132 bytes
inline constexpr uint32_t RecordSize = 132;
inline constexpr uint32_t CharacterCount = 17;
}  // namespace physics

}  // namespace host
