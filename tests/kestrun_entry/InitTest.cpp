// Load, Init and unload: what kestrun writes into the host, byte for byte.
#include <cmath>
#include <map>
#include <set>

#include "KestrunFixture.h"

using namespace hostsim;
using namespace kestrun_test;

namespace {

// One 16-byte host entry: eight fixed bytes, the routine address at +8 and the address of the name
// at +12.
struct RosterCase {
    HostAddress entry;
    uint32_t routine;
    const char* name;
};

// Routine and name are listed separately because one does not follow from the other: 0x4FDD00
// stands with VH2_RHINO and, at 0x984100, with VH2_E1000.
const RosterCase kRoster[] = {
    {0x158D770, 0x4FDD00, "VH2_RHINO"},   {0x158D870, 0x50D790, "VH2_E1000"},
    {0x104BFA8, 0x6DA720, "VH2_DYNAMITE"}, {0x984100, 0x4FDD00, "VH2_E1000"},
    {0x984090, 0x50E4D0, "VH2_UKIKI"},    {0x1155D48, 0x50D790, "VH2_E1000"},
    {0x9BB280, 0x50D790, "VH2_E1000"},    {0x9BB130, 0x50F150, "VH2_UNIDUS"},
    {0x16A3EF0, 0x50D790, "VH2_E1000"},   {0x16A3EA0, 0x4FDD00, "VH2_RHINO"},
    {0x16A3EB0, 0x50F150, "VH2_UNIDUS"},  {0x1536C58, 0x50D790, "VH2_E1000"},
    {0x1085F50, 0x50E4D0, "VH2_UKIKI"},   {0x1085F20, 0x7A21C0, "VH2_BUZZBOMBER"},
    {0xE995E0, 0x50E4D0, "VH2_UKIKI"},    {0xE99950, 0x7A1600, "VH2_CHOMPER"},
    {0x1638770, 0x50E4D0, "VH2_UKIKI"},   {0x16387A0, 0x50D790, "VH2_E1000"},
    {0x10EE0F8, 0x4FDD00, "VH2_RHINO"},   {0x10EE0C8, 0x50E4D0, "VH2_UKIKI"},
    {0x10EE0E8, 0x50A850, "VH2_CHAOS"},
};

// (number, byte +2) of the 32 entries of each sequence table.
struct SeqCase {
    uint8_t number, flag;
};
// Position matters as much as content: the numbers are not in rising order, as 51 and 52 come
// between 14 and 15.
const std::vector<SeqCase> kSequence1 = {
    {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 0},  {9, 0},  {10, 0},
    {11, 0}, {12, 0}, {13, 0}, {14, 0}, {51, 0}, {52, 0}, {15, 0}, {16, 0}, {17, 0}, {30, 0}, {31, 0},
    {32, 0}, {33, 0}, {34, 0}, {35, 0}, {36, 0}, {37, 0}, {38, 0}, {21, 0}, {22, 0}, {23, 0}};
// Unlike the first table, this one has entries with a nonzero byte +2: those numbered 52, 53 and
// 17 hold 2.
const std::vector<SeqCase> kSequence2 = {
    {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 0},  {9, 0},  {10, 0},
    {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {50, 0}, {51, 0}, {52, 2}, {53, 2}, {17, 2},
    {18, 0}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {34, 0}, {36, 0}, {23, 0}, {24, 0}};

// Reads an absolute address in the process. It is used for the tables and names, which lie in the
// DLL and not in the host image that HostBytes() serves.
const uint8_t* At(uint32_t address) { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address)); }

// The 8-byte table record and its 32 entries, as the host reads them.
void ExpectSequenceTable(uint32_t table, const std::vector<SeqCase>& expected, const char* which) {
    SCOPED_TRACE(which);
    uint32_t count, entries;
    // The record is a count followed by the address of the entries. Check that the table address
    // lies in the DLL before calling this, since it is read at once.
    std::memcpy(&count, At(table), 4);
    std::memcpy(&entries, At(table + 4), 4);
    EXPECT_EQ(count, 32u);
    // Runs over the expected list and not over the count just read, so a wrong count fails its own
    // check without sending the loop past the entries.
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::vector<uint8_t> got(At(entries + 8 * i), At(entries + 8 * i + 8));
        // All eight bytes are compared, so the five after the flag must be zero too.
        const std::vector<uint8_t> want{2, expected[i].number, expected[i].flag, 0, 0, 0, 0, 0};
        EXPECT_EQ(got, want) << "entry " << i + 1;
    }
}

// Where Init writes host code, in its order, with the number of bytes.
struct CodeSite {
    HostAddress address;
    size_t size;
};
// A detour takes two writes at the same address: six NOPs first, then a five-byte jump over them,
// which leaves one NOP at the end. The third detoured range, 0x44F7C0, is not in this list.
const CodeSite kInitCodeWrites[] = {
    {0x728696, 5},                      // first skip jump
    {0x728D70, 6}, {0x728D70, 5},       // pass-through detour: NOPs, then the jump
    {0x717840, 6}, {0x717840, 5},       // cue window detour
    {0x716FDD, 5}, {0x71753D, 5}, {0x728346, 5}, {0x717257, 5}, {0x49AACB, 5}, {0x49AD2F, 5}, {0x728A3C, 5},
    {0x728A8E, 3},
};

// Does not load the mod in SetUp, so a test can record the untouched host first and choose whether
// Init runs.
class KestrunInit : public KestrunTest {};

// Builds the image that should result by applying each expected write to the earlier snapshot,
// then compares it with the real one. A new host write in the mod must be added here or it is
// reported as unexpected.
TEST_F(KestrunInit, WritesTheRosterTheSequenceStoresAndTheCodeSitesAndNothingElse) {
    // Taken before the DLL loads, so writes made while loading count as well as those of Init.
    const ImageSnapshot before = Snapshot();
    LoadMod();
    const ImageSnapshot after = Snapshot();

    ImageSnapshot expected = before;
    // Snapshots are indexed from the start of the host image, so an address has to be turned into
    // an offset. There is no range check; pass host image addresses only.
    auto put = [&](HostAddress a, const void* bytes, size_t n) {
        std::memcpy(&expected[a - host::ImageStart], bytes, n);
    };
    auto putWord = [&](HostAddress a, uint32_t v) { put(a, &v, 4); };

    std::map<std::string, uint32_t> nameAddress;
    for (const RosterCase& r : kRoster) {
        SCOPED_TRACE(testing::Message() << std::hex << "entry 0x" << r.entry);
        const std::vector<uint8_t> head = HostBytesAt(r.entry, 8);
        EXPECT_EQ(head, (std::vector<uint8_t>{0x02, 0x02, 0x01, 0x00, 0x00, 0x24, 0x74, 0x49}));
        EXPECT_EQ(Word(r.entry + 8), r.routine);
        const uint32_t name = Word(r.entry + 12);
        // Has to hold before the string is read, as a bad pointer could crash the test instead of
        // failing it.
        ASSERT_TRUE(InModule(name)) << "the name must be the library's own string";
        EXPECT_STREQ(reinterpret_cast<const char*>(At(name)), r.name);
        // One constant string per name, kept by address.
        auto [it, fresh] = nameAddress.emplace(r.name, name);
        // emplace() keeps the address first seen for a name, so every later entry with that name
        // is compared with it. VH2_E1000, for example, is first seen at 0x158D870.
        EXPECT_EQ(it->second, name);
        (void)fresh;
        put(r.entry, head.data(), 8);
        putWord(r.entry + 8, r.routine);
        // The address of the name depends on where the DLL was loaded, so the value found is
        // copied in after its own checks.
        putWord(r.entry + 12, name);
    }
    EXPECT_EQ(nameAddress.size(), 8u);

    // Table addresses also change with the load address, so they are read from one slot each and
    // then expected in the three other slots that share the table.
    const uint32_t table1 = Word(0x1739F60), table2 = Word(0x1739F90);
    ASSERT_TRUE(InModule(table1));
    ASSERT_TRUE(InModule(table2));
    EXPECT_NE(table1, table2);
    ExpectSequenceTable(table1, kSequence1, "SequenceTable1");
    ExpectSequenceTable(table2, kSequence2, "SequenceTable2");
    const std::pair<HostAddress, uint32_t> stores[] = {
        {0x1739F5C, 0x8B93F4}, {0x1739F60, table1}, {0x1739F68, 0x8B93F4}, {0x1739F6C, table1},
        {0x1739F8C, 0x8B93CC}, {0x1739F90, table2}, {0x1739F98, 0x8B93CC}, {0x1739F9C, table2},
        {0x1739FC0, table1},   {0x1739FCC, table1}, {0x1739FF0, table2},   {0x1739FFC, table2},
    };
    for (const auto& [address, value] : stores) {
        EXPECT_EQ(Word(address), value) << std::hex << "at 0x" << address;
        // Puts in the expected value, not the one found, so a wrong store also shows up in the
        // final comparison.
        putWord(address, value);
    }

    // Every skip site jumps into the DLL; the detoured ranges jump into it and keep one NOP.
    for (HostAddress site : {0x728696u, 0x716FDDu, 0x71753Du, 0x728346u, 0x717257u, 0x49AACBu, 0x49AD2Fu,
                             0x728A3Cu}) {
        // 0xE9 is the x86 near jump with a four-byte displacement, five bytes in all.
        EXPECT_EQ(HostBytesAt(site, 1)[0], 0xE9) << std::hex << site;
        EXPECT_TRUE(InModule(JumpTarget(site))) << std::hex << site;
        // The displacement depends on the load address, so the bytes found are accepted once the
        // target is known to lie in the DLL.
        put(site, HostBytes(site), 5);
    }
    for (HostAddress start : {0x728D70u, 0x717840u, 0x44F7C0u}) {
        EXPECT_EQ(HostBytesAt(start, 1)[0], 0xE9) << std::hex << start;
        EXPECT_EQ(HostBytesAt(start + 5, 1)[0], 0x90) << std::hex << start;
        EXPECT_TRUE(InModule(JumpTarget(start))) << std::hex << start;
        put(start, HostBytes(start), 6);
    }
    // The fourth byte is at 0x728A8E + 3 = 0x728A91 and must be what it was before, which shows
    // that the NOPs stop after three.
    EXPECT_EQ(HostBytesAt(0x728A8E, 4), (std::vector<uint8_t>{0x90, 0x90, 0x90, before[0x728A91 - host::ImageStart]}));
    put(0x728A8E, HostBytes(0x728A8E), 3);

    // Whatever still differs was written without being listed above, or was listed with another
    // value.
    const auto stray = Diff(expected, after);
    for (const ChangedRange& c : stray)
        ADD_FAILURE() << std::hex << "unexpected host write at 0x" << c.start << ", " << std::dec << c.after.size()
                      << " bytes";
}

// The final bytes cannot show order or repeated writes, so this test reads the log of code writes,
// keeping those the mod made inside the host image.
TEST_F(KestrunInit, PatchesHostCodeInItsOrderOneWriteEach) {
    LoadMod();
    std::vector<CodeSite> got;
    for (const CodeWrite& w : CodeWrites())
        if (w.module == "kestrun" && w.address >= host::ImageStart && w.address < host::ImageEnd)
            got.push_back({w.address, w.bytes.size()});
    // The loop below indexes both lists with one counter, so their lengths must agree first.
    ASSERT_EQ(got.size(), std::size(kInitCodeWrites));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].address, kInitCodeWrites[i].address) << "write " << i;
        EXPECT_EQ(got[i].size, kInitCodeWrites[i].size) << "write " << i;
    }
}

// The detour has to follow the life of the DLL and not Init: it is there after loading alone and
// gone after unloading. Otherwise the host's next call would jump to memory that is no longer
// mapped.
TEST_F(KestrunInit, LoadingDetoursThePlayerCueRoutineAndUnloadingPutsItBack) {
    const std::vector<uint8_t> original = HostBytesAt(host::stage::PlayerCueStart, 16);
    // Loads without Init, so the jump checked next can only come from loading.
    LoadMod(false);
    EXPECT_EQ(HostBytesAt(host::stage::PlayerCueStart, 1)[0], 0xE9) << "installed before Init";
    EXPECT_TRUE(InModule(JumpTarget(host::stage::PlayerCueStart)));
    EXPECT_EQ(HostBytesAt(host::stage::PlayerCueStart + 5, 1)[0], 0x90);
    // Just six bytes are replaced, so the other ten of the sixteen must match the original.
    EXPECT_EQ(HostBytesAt(host::stage::PlayerCueStart + 6, 10),
              std::vector<uint8_t>(original.begin() + 6, original.end()));
    mod->Init();

    // While loaded the routine still runs, through the hook.
    SetReturn(host::stage::PlayerCueStart, 0x77);
    const RunResult during = HostCallRoutine(host::stage::PlayerCueStart, {kScratch}, SentinelRegs());
    EXPECT_EQ(during.out.eax, 0x77u);
    ASSERT_EQ(CallsTo(host::stage::PlayerCueStart).size(), 1u);

    // Destroys the loaded mod, which unloads the DLL. From here on InModule() and the DLL
    // addresses must not be used.
    mod.reset();
    ASSERT_EQ(HostBytesAt(host::stage::PlayerCueStart, 16), original) << "a jump into the unloaded DLL";

    // Drops the call made through the hook, so the count of one below belongs to the call after
    // unloading. The return value 0x77 set earlier stays in force.
    ClearCalls();
    const RunResult afterUnload = HostCallRoutine(host::stage::PlayerCueStart, {kScratch}, SentinelRegs());
    EXPECT_EQ(afterUnload.out.eax, 0x77u);
    ASSERT_EQ(CallsTo(host::stage::PlayerCueStart).size(), 1u);
    EXPECT_EQ(CallsTo(host::stage::PlayerCueStart)[0].args[0], kScratch);
}

}  // namespace
