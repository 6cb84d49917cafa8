// velmhaven's Init with the heap run out for real in small blocks (the address space reserved
// around it). The only test of this program that does so: a second squeeze in one process
// finds the address space the first left behind and no longer squeezes reliably.
#include <cstring>

#include "tests/landtable/LandShapes.h"
#include "tests/velmorb/AddressSpaceSqueeze.h"
#include "tests/velmhaven/VelmhavenFixture.h"

namespace {

// 2 million empty chunks, each of its own tag, all kept: more than the memory left. Init
// treats the file as missing, gives back all it read and still makes its code patches.
TEST_F(VelmhavenTest, AGardenWhoseChunksFillTheHeapIsTreatedAsMissing) {
    WriteGarden(ChunkHeavyLand(ChunkShape::DistinctTags, 16u << 20));
    Load();
    ASSERT_TRUE(mod);
    size_t roomBefore, roomAfter;
    {
        AddressSpaceSqueeze squeeze(24u << 20);
        roomBefore = HeapRoom();
        Init();
        roomAfter = HeapRoom();
    }
    ASSERT_LT(roomBefore, 64u << 20) << "the squeeze left too much room to run out";
    EXPECT_GE(roomAfter, roomBefore / 10 * 9) << "what Init read was not given back";
    EXPECT_EQ(std::memcmp(HeroLandTable(), savedHero, sizeof savedHero), 0) << "the garden was installed";
    EXPECT_EQ(ModWrites().size(), 19u);
}

}  // namespace
