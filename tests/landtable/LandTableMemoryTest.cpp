// What a load holds and takes at most, counted at operator new (this program's own, from
// HeapTally.cpp): nothing for a chunk or label that a later one replaces, and never more than
// the bound LandLoadBound states, on the shapes that cost the reader most.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/landtable/HeapTally.h"
#include "tests/landtable/LandShapes.h"
#include "tests/landtable/LandTestSupport.h"
#include "velmhaven/SampleGarden.h"

namespace {

class LandTableMemory : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("landtable_memory_" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    struct Load {
        std::unique_ptr<LandTableFile> file;
        long long held = 0, peak = 0;   // bytes, beyond what was live before the load
        uint64_t fileSize = 0;
    };
    // Reads from a file, so that only the reader's own heap is counted.
    Load Read(const Bytes& bytes) {
        const std::string path = (dir / "f.sa2blvl").string();
        EXPECT_TRUE(SaveLandFile(path, bytes));
        Load l;
        l.fileSize = bytes.size();
        const long long before = HeapLiveBytes();
        ResetHeapPeak();
        auto* f = new LandTableFile(path);
        l.peak = HeapPeakBytes() - before;
        l.file.reset(f);
        l.held = HeapLiveBytes() - before - static_cast<long long>(sizeof(LandTableFile));
        return l;
    }
    std::filesystem::path dir;
};

Bytes WithLabels(const Bytes& labels) {
    LandDescription d = SampleGarden();
    LandChunkDesc c;
    c.tag = kTagLabels;
    c.data = labels;
    c.raw = true;
    d.chunks = {c};
    return WriteLandFile(d);
}

void Put32(Bytes& b, uint32_t v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}

// 512k empty chunks of one tag, and 64k labels that each replace the one before (one address,
// one text), hold what one of each holds.
TEST_F(LandTableMemory, DisplacedChunksAndReplacedLabelsAreNotKept) {
    const Load one = Read(ChunkHeavyLand(ChunkShape::EmptyChunks, 8));
    const Load many = Read(ChunkHeavyLand(ChunkShape::EmptyChunks, 4u << 20));
    ASSERT_NE(many.file->landTable, nullptr) << many.file->fault.message;
    EXPECT_EQ(many.file->chunks.size(), 1u);
    EXPECT_EQ(many.file->buffers.size(), 2u);
    EXPECT_LT(many.held - one.held, 4096) << "bytes held for 512k displaced chunks";

    auto labels = [](uint32_t n) {
        Bytes b;
        for (uint32_t i = 0; i < n; ++i) Put32(b, 16), Put32(b, n * 8 + 8);
        Put32(b, kLabelEnd), Put32(b, kLabelEnd);
        for (char c : std::string("a label name longer than the short-string room")) b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
        return b;
    };
    const Load oneLabel = Read(WithLabels(labels(1)));
    const Load manyLabels = Read(WithLabels(labels(1u << 16)));
    ASSERT_NE(manyLabels.file->landTable, nullptr) << manyLabels.file->fault.message;
    EXPECT_EQ(manyLabels.file->labelsByAddress.size(), 1u);
    EXPECT_EQ(manyLabels.file->addressesByLabel.size(), 1u);
    EXPECT_LT(manyLabels.held - oneLabel.held, 4096) << "bytes held for 64k replaced labels";
}

// One name of 16 KiB shared by 1024 labels at different addresses would cost 16 MiB: names
// are kept only as far as the label chunk's own size reaches, the rest are dropped.
TEST_F(LandTableMemory, ALongNameSharedByManyLabelsCostsNoMoreThanTheChunk) {
    const uint32_t n = 1024, nameAt = n * 8 + 8;
    Bytes b;
    for (uint32_t i = 0; i < n; ++i) Put32(b, 16 + i), Put32(b, nameAt);
    Put32(b, kLabelEnd), Put32(b, kLabelEnd);
    b.insert(b.end(), 16 * 1024, 'n');
    b.push_back(0);
    const Load l = Read(WithLabels(b));
    ASSERT_NE(l.file->landTable, nullptr) << l.file->fault.message;
    ASSERT_GE(l.file->BlockSize(), 16 + n);
    EXPECT_EQ(l.file->labelsByAddress.size(), 1u);
    EXPECT_EQ(l.file->droppedLabels.count, n - 1);
    EXPECT_NE(l.file->droppedLabels.firstReason.find("more than the label chunks hold"), std::string::npos)
        << l.file->droppedLabels.firstReason;
    EXPECT_LT(l.held, static_cast<long long>(4 * b.size()));
}

TEST_F(LandTableMemory, PeakStaysWithinTheStatedBound) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (LandShape shape : {LandShape::Garden, LandShape::SmallRecords, LandShape::SuffixLists})
        files.push_back({LandShapeName(shape), WriteLandFile(ShapedLand(shape, 2u << 20))});
    for (ChunkShape shape : AllChunkShapes()) files.push_back({ChunkShapeName(shape), ChunkHeavyLand(shape, 2u << 20)});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const Load l = Read(bytes);
        const LandTableFile& f = *l.file;
        ASSERT_NE(f.landTable, nullptr) << f.fault.message;
        uint64_t text = 0;
        for (const auto& [address, label] : f.labelsByAddress) text += label.size();
        for (const auto& [label, address] : f.addressesByLabel) text += label.size();
        const uint64_t bound = LandLoadBound(f.BlockSize(), l.fileSize, f.chunks.size(),
                                             f.labelsByAddress.size() + f.addressesByLabel.size(), text);
        EXPECT_LE(static_cast<uint64_t>(l.peak), bound);
        EXPECT_GT(l.peak, static_cast<long long>(f.BlockSize())) << "the tally saw the load";
    }
}

}  // namespace
