// Faults the fuzzers found, each rebuilt from a sound file of our writer with the few fields
// the finding needs. The inputs themselves are kept in fuzz/regressions/.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "velmhaven/LandTableFile.h"
#include "velmhaven/LandTableWriter.h"
#include "velmhaven/SampleGarden.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Get32(const Bytes& b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void Set32(Bytes& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Set16(Bytes& b, uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

std::unique_ptr<LandTableFile> Load(const Bytes& b) {
    std::istringstream s(std::string(b.begin(), b.end()));
    return std::make_unique<LandTableFile>(s);
}

// A list model's vertex-set list ends at a record whose first word is also the first pointer
// of the model's mesh array. The walk stopped at the end record, then the mesh pointer was
// relocated over it: the host saw no end there and ran on through unrelocated records.
TEST(FuzzFindings, AVertexListEndThatIsAlsoAPointerFieldIsRejected) {
    const LandDescription d = SampleGarden();
    LandLayout layout;
    Bytes file = WriteLandFile(d, &layout);
    ASSERT_EQ(d.models[0].kind, LandModelKind::List);
    const uint32_t model = layout.models[0];
    const uint32_t list = Get32(file, model + offsetof(ListModel, vertexSets));
    const uint32_t end = list + 16u * static_cast<uint32_t>(d.models[0].vertexSets);
    ASSERT_EQ(file[end], kVertexSetEnd);
    ASSERT_GT(layout.chunkList, 0xFFu);

    // One mesh entry at the end record: its first word reads 0xFF as the kind byte and as a
    // valid file offset (0xFF) as the pointer; its second word is 0 so it is not relocated.
    Set32(file, model + offsetof(ListModel, firstMeshes), end);
    Set16(file, model + offsetof(ListModel, firstMeshCount), 1);
    Set32(file, end, 0xFF);
    Set32(file, end + offsetof(MeshEntry, second), 0);

    const auto f = Load(file);
    EXPECT_EQ(f->landTable, nullptr);
    EXPECT_TRUE(f->buffers.empty());
    EXPECT_TRUE(f->fault.rejected);
    EXPECT_EQ(f->fault.offset, end);

    // The same file with the mesh array elsewhere loads, so the rejection is the overlap's.
    Set32(file, model + offsetof(ListModel, firstMeshes), 0);
    EXPECT_NE(Load(file)->landTable, nullptr);
}

}  // namespace
