// The built physics table against the values the host expects, and its text source against
// the mod's list of source names.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "velmorb/PhysicsSource.h"

namespace {

// Reads the built physics table from disk and checks its size, its stock record, which records are
// equal and how far the others stray from the stock one. The fixture loads the file afresh for
// each of its tests, and Word and Same then look into those bytes by record number. Index links a
// source name to its record number. The last test leaves the binary alone and compares the names
// in the text source with PhysicsSourceNames.
std::vector<uint8_t> ReadBytes(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class PhysicsTable : public testing::Test {
protected:
    void SetUp() override {
        table = ReadBytes(VELMORB_PHYSICS_TABLE);
        // A file that cannot be opened reads as empty and fails here. A fatal failure in SetUp
        // skips the test body, so Word and Same do not index a table that is too short.
        ASSERT_EQ(table.size(), kPhysicsTableSize);
    }
    uint32_t Word(size_t record, size_t word) const {
        uint32_t w;
        std::memcpy(&w, &table[record * kPhysicsRecordSize + word * 4], 4);
        return w;
    }
    bool Same(size_t a, size_t b) const {
        return std::memcmp(&table[a * kPhysicsRecordSize], &table[b * kPhysicsRecordSize], kPhysicsRecordSize) == 0;
    }
    std::vector<uint8_t> table;
};

// An unknown name fails the test but still returns 0, a valid index, so the caller can go on.
size_t Index(const char* name) {
    for (size_t k = 0; k < kPhysicsSourceCount; ++k)
        if (PhysicsSourceNames[k] == name) return k;
    ADD_FAILURE() << "no source " << name;
    return 0;
}

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(PhysicsTable, RecordZeroHoldsTheStockValues) {
    const float words[32] = {2,     16,    16,     3,      0.6f,   1.66f,  3,     0.23f,
                             0.46f, 1.39f, 2.3f,   3.7f,   5.09f,  0.076f, 0.05f, 0.031f,
                             -0.06f, -0.18f, -0.17f, -0.028f, -0.008f, -0.01f, -0.4f, -0.1f,
                             -0.6f, -0.2825f, 0.3f, 4,      10,     0.08f,  7,     5.4f};
    EXPECT_EQ(Word(0, 0), 60u);
    // Word 0 is compared as an integer, the rest as float bits, so a value must match exactly and
    // not just closely. Word 1 is words[0], which is 2.
    for (size_t w = 1; w <= 32; ++w) EXPECT_EQ(Word(0, w), Bits(words[w - 1])) << "word " << w;
}

// Every pair of records is equal exactly where the host's stock table has equal records.
TEST_F(PhysicsTable, RecordsAreEqualExactlyWhereStockRecordsAre) {
    const std::vector<std::vector<const char*>> groups = {
        {"sonic", "shadow", "supersonic", "supershadow", "unused", "sadxsonic"},
        {"knuckles", "rouge", "sadxknuckles"},
        {"mechtails", "mecheggman"},
        {"metalsonic", "unused2", "unused3"},
        {"heroessonic", "heroesshadow", "heroesespio"},
        {"heroescream", "heroescharmy"},
    };
    std::vector<size_t> group(kPhysicsSourceCount);
    // Every record starts in a group of its own, from 100 up, clear of the list positions 0 to 5
    // that the named groups get below. A record in no list must therefore differ from all others.
    for (size_t k = 0; k < kPhysicsSourceCount; ++k) group[k] = 100 + k;
    for (size_t g = 0; g < groups.size(); ++g)
        for (const char* name : groups[g]) group[Index(name)] = g;
    for (size_t a = 0; a < kPhysicsSourceCount; ++a)
        for (size_t b = a + 1; b < kPhysicsSourceCount; ++b)
            EXPECT_EQ(Same(a, b), group[a] == group[b]) << PhysicsSourceNames[a] << " vs " << PhysicsSourceNames[b];
}

TEST_F(PhysicsTable, WordZeroAndFloatWordsArePlausible) {
    for (size_t k = 0; k < kPhysicsSourceCount; ++k) {
        const std::string& n = PhysicsSourceNames[k];
        const uint32_t expected = n == "tails" ? 40 : n == "eggman" ? 0
                                  : (n == "mechtails" || n == "mecheggman" || n == "chaowalker" || n == "darkchaowalker")
                                      ? 16 : 60;
        EXPECT_EQ(Word(k, 0), expected) << n;
        // The mod's own records vary record 0 moderately and keep each word's sign.
        for (size_t w = 1; w <= 32; ++w) {
            float v, stock;
            const uint32_t bits = Word(k, w), stockBits = Word(0, w);
            std::memcpy(&v, &bits, 4);
            std::memcpy(&stock, &stockBits, 4);
            // A positive ratio also proves that the signs agree. For word 23, stock -0.4, values
            // from about -0.6 to -0.24 pass.
            EXPECT_TRUE(v / stock >= 0.6f && v / stock <= 1.5f) << n << " word " << w << " = " << v;
        }
    }
}

TEST(PhysicsTableSource, NamesEachRecordInTheModsOrder) {
    std::ifstream f(VELMORB_PHYSICS_SOURCE);
    ASSERT_TRUE(f) << VELMORB_PHYSICS_SOURCE;
    std::vector<std::string> names;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream words(line);
        std::string first, index, name;
        if (words >> first >> index >> name && first == "record") {
            // The size before the push is the number this record must carry, so the first is 0 and
            // a gap or a swap shows up.
            EXPECT_EQ(index, std::to_string(names.size()));
            names.push_back(name);
        }
    }
    EXPECT_EQ(names, std::vector<std::string>(std::begin(PhysicsSourceNames), std::end(PhysicsSourceNames)));
}

}  // namespace
