// The host stage tables Init rewrites: enemies in the stage object lists and the story
// sequences the host reads through two records of ours.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/HostAddresses.h"

// One entry of a host stage object list, in the host's layout.
struct HostObjectEntry {
    uint8_t kind[4];        // +0x00
    float distance;         // +0x04
    uint32_t routine;       // +0x08 host routine of the object
    const char* name;       // +0x0C kept by the host by address
};
static_assert(sizeof(HostObjectEntry) == 16);
static_assert(offsetof(HostObjectEntry, distance) == 4);
static_assert(offsetof(HostObjectEntry, routine) == 8);
static_assert(offsetof(HostObjectEntry, name) == 12);

struct SequenceEntry {
    uint8_t kind;           // +0x00
    uint8_t number;         // +0x01
    uint8_t flag;           // +0x02
    uint8_t pad;            // +0x03
    int32_t zero;           // +0x04
};
static_assert(sizeof(SequenceEntry) == 8);
static_assert(offsetof(SequenceEntry, number) == 1 && offsetof(SequenceEntry, flag) == 2);

struct SequenceTable {
    int32_t count;              // +0x00
    SequenceEntry* entries;     // +0x04
};
static_assert(sizeof(SequenceTable) == 8);
static_assert(offsetof(SequenceTable, entries) == 4);

struct RosterRow {
    HostAddress entry;
    HostAddress routine;
    const char* name;
};
inline constexpr int kRosterSize = 21;
extern const RosterRow EnemyRoster[kRosterSize];

inline constexpr int kSequenceLength = 32;
extern SequenceTable SequenceTable1, SequenceTable2;

// Writes the roster entries, then the 12 host words that point the host at our tables. The
// host keeps our names and tables by address, so every store is recorded (framework/Patch.h)
// and given back at unload wherever it still holds our value.
void WriteEnemyRoster();
void WriteSequenceStores();
