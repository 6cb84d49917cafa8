// The host stage tables Init rewrites: enemies in the stage object lists and the story
// sequences the host reads through two records of ours.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/HostAddresses.h"
#include "framework/StageRecords.h"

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
