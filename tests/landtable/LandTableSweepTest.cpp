// Deterministic damage: every header, offset, count and size field of small files set to
// boundary values, and truncated and bit-flipped copies of the sample garden. Each outcome must
// be clean: rejected and empty, or loaded with every pointer inside the data block.
#include <gtest/gtest.h>

#include <random>

#include "tests/landtable/LandTestSupport.h"
#include "velmhaven/SampleGarden.h"

namespace {

struct Field {
    uint32_t at;
    int width;   // 2 or 4 bytes
};

std::vector<Field> SweptFields(const LandLayout& L) {
    std::vector<Field> fields{{0, 4}, {4, 4}, {8, 4}, {12, 4}};
    for (const LandLayout::Pointer& p : L.pointers) fields.push_back({p.at, 4});
    for (uint32_t at : L.counts) fields.push_back({at, 2});
    for (uint32_t at : L.chunkSizes) fields.push_back({at, 4});
    for (uint32_t at : L.labelWords) fields.push_back({at, 4});
    return fields;
}

TEST(LandTableSweep, BoundaryValuesInEveryFieldGiveACleanOutcome) {
    for (LandFormat format : {LandFormatVariant1, LandFormatVariant2}) {
        LandLayout L;
        const Bytes good = WriteLandFile(SmallDescription(format), &L);
        const uint32_t size = static_cast<uint32_t>(good.size());
        int loaded = 0, rejected = 0;
        for (const Field& field : SweptFields(L)) {
            for (uint32_t value : {0u, 1u, field.at, size - 1, size, size + 1, 0xFFFFFFFFu, L.chunkList,
                                   L.chunkList - 1}) {
                Bytes b = good;
                if (field.width == 4) Set32(b, field.at, value);
                else Set16(b, field.at, static_cast<uint16_t>(value));
                const auto f = LoadBytes(b);
                const std::string outcome = CheckClean(*f);
                ASSERT_EQ(outcome, "") << "format " << format << ", field at 0x" << std::hex << field.at << " = 0x"
                                       << value;
                (f->landTable ? loaded : rejected)++;
            }
        }
        // Both outcomes occur: the sweep reaches past the header checks.
        EXPECT_GT(loaded, 0);
        EXPECT_GT(rejected, 0);
    }
}

TEST(LandTableSweep, TruncatedAndBitFlippedSamplesGiveACleanOutcome) {
    const Bytes sample = WriteLandFile(SampleGarden());
    ASSERT_EQ(VerifyLoaded(*LoadBytes(sample)), "");
    for (size_t cut = 0; cut < sample.size(); ++cut) {
        const auto f = LoadBytes(Bytes(sample.begin(), sample.begin() + cut));
        ASSERT_EQ(CheckClean(*f), "") << "cut at " << cut;
        ASSERT_EQ(f->landTable, nullptr) << "a cut file has no END tag";
    }
    std::mt19937 random(20240601);
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes b = sample;
        const int flips = 1 + i % 3;
        for (int k = 0; k < flips; ++k) {
            const uint32_t bit = random() % (b.size() * 8);
            b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        }
        const auto f = LoadBytes(b);
        ASSERT_EQ(CheckClean(*f), "") << "copy " << i;
        loaded += f->landTable != nullptr;
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
