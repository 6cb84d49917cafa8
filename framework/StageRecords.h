// Host stage tables in the host's layout: entries of the stage object lists, and the story
// sequence tables the host reads through its sequence records. kestrun writes them; the
// simulated host describes and follows them.
#pragma once
#include <cstddef>
#include <cstdint>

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
