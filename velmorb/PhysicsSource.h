// Which embedded physics record each host character gets, and the copy into the host table.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "velmorb/IniDocument.h"

// The embedded table is the library's resource of type "MISC", id 101.
inline constexpr wchar_t kPhysicsResourceType[] = L"MISC";
inline constexpr int kPhysicsResourceId = 101;

inline constexpr size_t kPhysicsSourceCount = 40;
inline constexpr size_t kCharacterCount = 17;
inline constexpr size_t kPhysicsRecordSize = 132;   // 33 little-endian words
inline constexpr size_t kPhysicsTableSize = kPhysicsSourceCount * kPhysicsRecordSize;
static_assert(kPhysicsTableSize == 5280);

// Source names (lower case) by source index; sources 0..16 are characters 0..16.
extern const std::string PhysicsSourceNames[kPhysicsSourceCount];
// Source name -> source index. Empty until FillPhysicsSourceIndex runs.
extern std::unordered_map<std::string, uint8_t> PhysicsSourceIndex;
// config.ini keys by host character number.
extern const std::string CharacterConfigKeys[kCharacterCount];

void FillPhysicsSourceIndex();

// An embedded record as the modders' tools name it: record 17 "unused2".
std::string PhysicsRecordName(size_t index);

// Drops leading and trailing spaces (0x20 only), folds with tolower and looks the result up;
// returns fallback when nothing matches.
uint8_t ResolvePhysicsSource(const std::string& value, uint8_t fallback);

// The source index per character that a loaded config.ini selects. Only the unnamed section
// counts; a character whose source equals its own number is left alone.
using PhysicsPlan = std::array<uint8_t, kCharacterCount>;
PhysicsPlan PlanPhysicsSources(const IniDocument& config);

// The words of a record the swap copies: 0..27 and 30. Words 28, 29, 31 and 32 keep the host's.
inline constexpr size_t kCopiedLeadingWords = 28, kCopiedLoneWord = 30;
constexpr bool IsCopiedPhysicsWord(size_t word) { return word < kCopiedLeadingWords || word == kCopiedLoneWord; }

// Copies the copied words of the planned records into the host table (17 entries of 132
// bytes). A table shorter than 40 records changes nothing and returns false.
bool ApplyPhysicsPlan(const PhysicsPlan& plan, const uint8_t* table, size_t tableSize, uint8_t* hostTable);
