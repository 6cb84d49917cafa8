/*
 * Builds replacement enemy entries and story sequences as static tables and copies them into host
 * memory. One loop writes a whole object entry for each roster row; the other makes one store for
 * each row of a store list, either a plain word or the address of a sequence table. Neither loop
 * reads what the other wrote, so they can run in either order. The names and sequence tables have
 * static storage because the host is given their addresses, not copies.
 */
#include "kestrun/StageTables.h"

#include "framework/HostAccess.h"
#include "framework/Patch.h"

namespace {

// The host keeps these names by address, so each is one constant string of the library.
const char kRhino[] = "VH2_RHINO";
const char kE1000[] = "VH2_E1000";
const char kDynamite[] = "VH2_DYNAMITE";
const char kUkiki[] = "VH2_UKIKI";
const char kUnidus[] = "VH2_UNIDUS";
const char kBuzzbomber[] = "VH2_BUZZBOMBER";
const char kChomper[] = "VH2_CHOMPER";
const char kChaos[] = "VH2_CHAOS";

// Only the number and the flag vary between entries: Seq(52, 2) gives {2, 52, 2, 0, 0}, and
// Seq(52) the same with a flag of 0.
constexpr SequenceEntry Seq(uint8_t number, uint8_t flag = 0) { return {2, number, flag, 0, 0}; }

// All 32 entries must be listed. The array bound rejects a surplus one, but a dropped one would be
// filled in by default without an error while the table still gave its length as 32.
SequenceEntry sequence1[kSequenceLength] = {
    Seq(0),  Seq(1),  Seq(2),  Seq(3),  Seq(4),  Seq(5),  Seq(6),  Seq(7),  Seq(8),  Seq(9),  Seq(10),
    Seq(11), Seq(12), Seq(13), Seq(14), Seq(51), Seq(52), Seq(15), Seq(16), Seq(17), Seq(30), Seq(31),
    Seq(32), Seq(33), Seq(34), Seq(35), Seq(36), Seq(37), Seq(38), Seq(21), Seq(22), Seq(23)};

// 34 twice and no 35: that is the sequence the host is meant to get.
SequenceEntry sequence2[kSequenceLength] = {
    Seq(0),     Seq(1),     Seq(2),  Seq(3),  Seq(4),  Seq(5),  Seq(6),  Seq(7),  Seq(8),  Seq(9),  Seq(10),
    Seq(11),    Seq(12),    Seq(13), Seq(14), Seq(15), Seq(16), Seq(50), Seq(51), Seq(52, 2), Seq(53, 2),
    Seq(17, 2), Seq(18),    Seq(30), Seq(31), Seq(32), Seq(33), Seq(34), Seq(34), Seq(36), Seq(23), Seq(24)};

const HostObjectEntry kEntryTemplate = {{0x02, 0x02, 0x01, 0x00}, 1000000.0f, 0, nullptr};

// One store into a host sequence record: the table's address into its second word, or a
// host word into its first.
struct SequenceStore {
    uint32_t record;              // host record index
    const SequenceTable* table;   // null: store word instead
    // Read only when table is null; the rows that carry a table leave it 0.
    uint32_t word;
};

// Records 0, 1, 4 and 5 take both words and so have two rows each; records 8, 9, 12 and 13 take
// only the table address and keep the host's first word. That makes 4 * 2 + 4 = 12 stores.
const SequenceStore kSequenceStores[] = {
    {0, nullptr, host::stage::SequenceWordA},  {0, &SequenceTable1, 0},
    {1, nullptr, host::stage::SequenceWordA},  {1, &SequenceTable1, 0},
    {4, nullptr, host::stage::SequenceWordB},  {4, &SequenceTable2, 0},
    {5, nullptr, host::stage::SequenceWordB},  {5, &SequenceTable2, 0},
    {8, &SequenceTable1, 0},                   {9, &SequenceTable1, 0},
    {12, &SequenceTable2, 0},                  {13, &SequenceTable2, 0},
};
static_assert(sizeof kSequenceStores / sizeof kSequenceStores[0] == 12);

}  // namespace

SequenceTable SequenceTable1 = {kSequenceLength, sequence1};
SequenceTable SequenceTable2 = {kSequenceLength, sequence2};

// Each row takes the RosterEntries address of its own index. Nothing checks a routine against its
// name, so a changed row has to be matched by hand.
const RosterRow EnemyRoster[kRosterSize] = {
    {host::stage::RosterEntries[0], host::stage::enemy::RhinoRoutine, kRhino},
    {host::stage::RosterEntries[1], host::stage::enemy::E1000Routine, kE1000},
    {host::stage::RosterEntries[2], host::stage::enemy::DynamiteRoutine, kDynamite},
    // This routine goes with the other name elsewhere; the pairing is as the host gets it.
    {host::stage::RosterEntries[3], host::stage::enemy::RhinoRoutine, kE1000},
    {host::stage::RosterEntries[4], host::stage::enemy::UkikiRoutine, kUkiki},
    {host::stage::RosterEntries[5], host::stage::enemy::E1000Routine, kE1000},
    {host::stage::RosterEntries[6], host::stage::enemy::E1000Routine, kE1000},
    {host::stage::RosterEntries[7], host::stage::enemy::UnidusRoutine, kUnidus},
    {host::stage::RosterEntries[8], host::stage::enemy::E1000Routine, kE1000},
    {host::stage::RosterEntries[9], host::stage::enemy::RhinoRoutine, kRhino},
    {host::stage::RosterEntries[10], host::stage::enemy::UnidusRoutine, kUnidus},
    {host::stage::RosterEntries[11], host::stage::enemy::E1000Routine, kE1000},
    {host::stage::RosterEntries[12], host::stage::enemy::UkikiRoutine, kUkiki},
    {host::stage::RosterEntries[13], host::stage::enemy::BuzzbomberRoutine, kBuzzbomber},
    {host::stage::RosterEntries[14], host::stage::enemy::UkikiRoutine, kUkiki},
    {host::stage::RosterEntries[15], host::stage::enemy::ChomperRoutine, kChomper},
    {host::stage::RosterEntries[16], host::stage::enemy::UkikiRoutine, kUkiki},
    {host::stage::RosterEntries[17], host::stage::enemy::E1000Routine, kE1000},
    {host::stage::RosterEntries[18], host::stage::enemy::RhinoRoutine, kRhino},
    {host::stage::RosterEntries[19], host::stage::enemy::UkikiRoutine, kUkiki},
    {host::stage::RosterEntries[20], host::stage::enemy::ChaosRoutine, kChaos},
};

void WriteEnemyRoster() {
    for (const RosterRow& row : EnemyRoster) {
        // A fresh copy of the template for each row, so nothing carries over from the row before.
        HostObjectEntry entry = kEntryTemplate;
        entry.routine = row.routine;
        entry.name = row.name;
        // Stores the entry whole, so the fields taken from the template replace the host's values
        // too, not just the routine and the name.
        StoreHost(HostRef<HostObjectEntry>(row.entry), entry);
    }
}

void WriteSequenceStores() {
    for (const SequenceStore& s : kSequenceStores) {
        HostSequenceRecord& r = HostRef(host::stage::SequenceRecords)[s.record];
        // The table pointer decides which word is written, never both. The host gets the address
        // of the SequenceTable itself, so it reads the length and the entries from our memory.
        if (s.table) StoreHost(r.table, AddressOf(s.table));
        else StoreHost(r.word, s.word);
    }
}
