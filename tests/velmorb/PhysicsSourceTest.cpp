// Choosing a physics source from a config value, and the copy into the host's table.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "velmorb/PhysicsSource.h"

namespace {

// Tests the two steps from a config value to changed physics: ResolvePhysicsSource turns a name
// into a record number, and ApplyPhysicsPlan copies the records a plan names into the host's
// table. The name index is filled before any name is resolved. The copy tests use a table of
// marked bytes, so each host byte shows which record it came from.
TEST(ResolvePhysicsSource, TrimsSpacesOnlyAndFoldsCase) {
    FillPhysicsSourceIndex();
    struct Row {
        const char* value;
        int expected;
    };
    const Row rows[] = {
        {"shadow", 1},       {" Shadow ", 1},  {"   HEROESSONIC", 28}, {"heroescharmy", 39},
        {"\tshadow", 7},     {"shadow\t", 7},  {"shad ow", 7},        {"   ", 7},
        {"", 7},             {"shadow2", 7},   {"unused3", 18},       {"heroes sonic", 7},
    };
    // The second argument comes back when the value names no source: "shad ow" gives 7, while "
    // Shadow " gives 1.
    for (const Row& r : rows) EXPECT_EQ(ResolvePhysicsSource(r.value, 7), r.expected) << '"' << r.value << '"';
}

// A table whose bytes say which record and word they came from.
std::vector<uint8_t> MarkedTable() {
    std::vector<uint8_t> t(kPhysicsTableSize);
    // Each byte is its record's number plus 1, so a copy from record 28 shows as 29, distinct from
    // the host's 0xEE filler.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i / kPhysicsRecordSize + 1);
    return t;
}

TEST(ApplyPhysicsPlan, CopiesWordsZeroToTwentySevenAndThirtyOnly) {
    const std::vector<uint8_t> table = MarkedTable();
    std::vector<uint8_t> host(kCharacterCount * kPhysicsRecordSize, 0xEE);
    PhysicsPlan plan;
    for (size_t n = 0; n < kCharacterCount; ++n) plan[n] = static_cast<uint8_t>(n);
    plan[0] = 1;
    plan[12] = 28;
    plan[16] = 1;   // the same source twice
    plan[5] = 5;    // own source: untouched even though record 5 differs from the host
    ASSERT_TRUE(ApplyPhysicsPlan(plan, table.data(), table.size(), host.data()));
    for (size_t n = 0; n < kCharacterCount; ++n)
        for (size_t b = 0; b < kPhysicsRecordSize; ++b) {
            // Bytes 112 to 119 are words 28 and 29 and must keep 0xEE, while bytes 120 to 123 are
            // word 30 and are copied.
            const size_t word = b / 4;
            const bool copied = plan[n] != n && (word <= 27 || word == 30);
            const uint8_t expected = copied ? static_cast<uint8_t>(plan[n] + 1) : 0xEE;
            ASSERT_EQ(host[n * kPhysicsRecordSize + b], expected) << "character " << n << " byte " << b;
        }
}

TEST(ApplyPhysicsPlan, AShortOrMissingTableChangesNothing) {
    const std::vector<uint8_t> table = MarkedTable();
    const std::vector<uint8_t> untouched(kCharacterCount * kPhysicsRecordSize, 0xEE);
    std::vector<uint8_t> host = untouched;
    PhysicsPlan plan;
    // Asks for a copy for every character but number 1, so a table accepted by mistake would
    // change the host.
    plan.fill(1);
    EXPECT_FALSE(ApplyPhysicsPlan(plan, table.data(), table.size() - 1, host.data()));
    EXPECT_FALSE(ApplyPhysicsPlan(plan, nullptr, table.size(), host.data()));
    EXPECT_EQ(host, untouched);
}

}  // namespace
