// The reader at the sizes that matter: a garden of realistic size, the shapes that would make
// a walk quadratic, records and chunks at the exact ends of their room, and sizes no memory
// holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/landtable/LandShapes.h"
#include "tests/landtable/LandTestSupport.h"
#include "tools/lvltool/LvlTool.h"
#include "velmhaven/SampleGarden.h"

namespace {

TEST(LandTableSize, AMebibyteGardenLoadsAndEveryPointerIsRelocated) {
    LandLayout layout;
    const LandDescription d = ShapedLand(LandShape::Garden, 1u << 20);
    const Bytes file = WriteLandFile(d, &layout);
    ASSERT_GT(layout.chunkList, 900u * 1024);
    ASSERT_GT(layout.pointers.size(), 50000u);
    const auto f = LoadBytes(file);
    ASSERT_NE(f->landTable, nullptr) << f->fault.message;
    EXPECT_EQ(CheckAllRelocated(*f, file, layout), "");
    EXPECT_EQ(VerifyLoaded(*f), "");
    EXPECT_EQ(f->landTable->entryCount, static_cast<int16_t>(d.entries.size()));
    EXPECT_EQ(f->labelsByAddress.size(), d.chunks[3].labels.size());
}

// Each shape shares its lists or arrays so that a walk from every entry point would step
// through about n*n/2 records: billions at this size. Walked once, the steps stay below one
// per 4-byte slot of the block.
TEST(LandTableSize, SharedListsArraysAndChainsAreWalkedOnce) {
    for (LandShape shape : {LandShape::SuffixLists, LandShape::NearbyMeshSets, LandShape::NearbyMeshes,
                            LandShape::SharedChains}) {
        SCOPED_TRACE(LandShapeName(shape));
        LandLayout layout;
        const Bytes file = WriteLandFile(ShapedLand(shape, 6u << 20), &layout);
        const auto f = LoadBytes(file);
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        EXPECT_EQ(CheckAllRelocated(*f, file, layout), "");
        EXPECT_EQ(VerifyLoaded(*f), "");
        EXPECT_GT(f->WalkSteps(), f->BlockSize() / 200) << "the walk went through the shape";
        EXPECT_LE(f->WalkSteps(), f->BlockSize() / 4);
    }
}

// Appends `record` to the data block (the chunk list moves back) and aims the pointer field
// at `field` at it, so that the record's last byte is the block's last.
Bytes WithRecordAtBlockEnd(Bytes file, const LandLayout& L, uint32_t field, const Bytes& record) {
    file.insert(file.begin() + L.chunkList, record.begin(), record.end());
    Set32(file, 12, L.chunkList + static_cast<uint32_t>(record.size()));
    Set32(file, field, L.chunkList);
    return file;
}

TEST(LandTableSize, RecordsEndingAtTheBlockEndLoadAndOneByteMoreIsRefused) {
    LandLayout L;
    const Bytes small = WriteLandFile(SmallDescription(LandFormatVariant2), &L);
    const uint32_t listModel = L.models[0], basicModel = L.models[1];
    auto copy = [&](uint32_t at, uint32_t size) { return Bytes(small.begin() + at, small.begin() + at + size); };
    Bytes vertexList(16, 0);
    vertexList[0] = 1;
    vertexList.push_back(kVertexSetEnd);   // the end record needs only its kind byte
    const struct Row {
        const char* name;
        uint32_t field;
        Bytes record;
        const char* shortWords;   // the fault once the record's last byte is gone
    } rows[] = {
        {"object", L.entries + offsetof(LandEntry, object), copy(L.objects[0], sizeof(SceneObject)), "runs past"},
        {"basic model", L.objects[1] + offsetof(SceneObject, model), copy(basicModel, kBasicModelUsed), "runs past"},
        {"list model", L.objects[0] + offsetof(SceneObject, model), copy(listModel, kListModelUsed), "runs past"},
        {"vertex-set list", listModel + offsetof(ListModel, vertexSets), vertexList, "without an end record"},
        {"mesh array", listModel + offsetof(ListModel, firstMeshes), Bytes(sizeof(MeshEntry), 0), "runs past"},
        {"mesh-set array", basicModel + offsetof(BasicModel, meshSets), Bytes(sizeof(BasicMeshSet), 0), "runs past"},
        {"texture name", L.table + offsetof(LandTable, textureName), {'t', 'e', 'x', 0}, "zero byte"},
        // The header's land-table offset: the table is the block's last record.
        {"land table", 8, copy(L.table, sizeof(LandTable)), "does not fit the data block"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto f = LoadBytes(WithRecordAtBlockEnd(small, L, row.field, row.record));
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        const uint32_t reached = row.field < kLandHeaderSize ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f->landTable))
                                                             : BlockWord(*f, row.field);
        EXPECT_EQ(reached, AddressOfOffset(*f, L.chunkList));
        EXPECT_EQ(f->BlockSize(), L.chunkList + row.record.size() - kLandHeaderSize);
        EXPECT_EQ(VerifyLoaded(*f), "");

        const Bytes cut(row.record.begin(), row.record.end() - 1);
        const auto shorter = LoadBytes(WithRecordAtBlockEnd(small, L, row.field, cut));
        EXPECT_EQ(CheckEmpty(*shorter), "");
        EXPECT_NE(shorter->fault.message.find(row.shortWords), std::string::npos) << shorter->fault.message;
    }
}

TEST(LandTableSize, OneByteChunks) {
    const struct Row {
        const char* name;
        uint32_t tag;
        uint8_t byte;
        bool loads;
        const char* words;   // what is kept, or the fault
    } rows[] = {
        {"opaque chunk", 0x42454E4F, 0x5A, true, ""},
        {"author text that is only its zero", kTagAuthor, 0, true, ""},
        {"author text without a zero", kTagAuthor, 'x', false, "zero byte"},
        {"label chunk", kTagLabels, 0, false, "end pair"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LandDescription d = SmallDescription(LandFormatVariant2);
        LandChunkDesc c;
        c.tag = row.tag;
        c.data = {row.byte};
        c.raw = true;
        d.chunks = {TextChunk(kTagTool, "before"), c, TextChunk(kTagDescription, "after")};
        const auto f = LoadBytes(WriteLandFile(d));
        if (!row.loads) {
            EXPECT_EQ(CheckEmpty(*f), "");
            EXPECT_NE(f->fault.message.find(row.words), std::string::npos) << f->fault.message;
            continue;
        }
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        EXPECT_EQ(f->tool, "before");
        EXPECT_EQ(f->description, "after");   // the chunk after it was found at its place
        if (row.tag == kTagAuthor) {
            EXPECT_EQ(f->author, "");
        } else {
            ASSERT_EQ(f->chunks.count(row.tag), 1u);
            EXPECT_EQ(f->chunks.at(row.tag).size, 1u);
            EXPECT_EQ(f->chunks.at(row.tag).data[0], row.byte);
        }
    }
}

// Label chunks at the ends of their room: an end pair that is the chunk's last 8 bytes, a name
// whose zero is its last byte, and labels at the data block's first and last byte are read; an
// end pair one byte short is not there.
TEST(LandTableSize, LabelChunksAndLabelsAtTheEndsOfTheirRoom) {
    LandLayout L;
    WriteLandFile(SmallDescription(LandFormatVariant2), &L);
    const uint32_t last = L.chunkList - 1;   // the data block's last byte
    auto words = [](std::initializer_list<uint32_t> w, std::initializer_list<uint8_t> tail) {
        Bytes b(w.size() * 4);
        std::memcpy(b.data(), w.begin(), b.size());
        b.insert(b.end(), tail);
        return b;
    };
    const struct Row {
        const char* name;
        Bytes data;
        std::map<std::string, uint32_t> labels;   // text -> file offset; empty with words: rejected
        const char* words;
    } rows[] = {
        {"the end pair alone", words({kLabelEnd, kLabelEnd}, {}), {}, ""},
        {"labels at the block's first and last byte, the last name's zero the chunk's last byte",
         words({16, 24, last, 26, kLabelEnd, kLabelEnd}, {'a', 0, 0}), {{"a", 16}, {"", last}}, ""},
        {"an end pair one byte short", Bytes(7, 0xFF), {}, "label pair 0: the label list has no end pair"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LandDescription d = SmallDescription(LandFormatVariant2);
        LandChunkDesc c;
        c.tag = kTagLabels;
        c.data = row.data;
        c.raw = true;
        d.chunks = {c, TextChunk(kTagDescription, "after")};
        const auto f = LoadBytes(WriteLandFile(d));
        if (*row.words) {
            EXPECT_EQ(CheckEmpty(*f), "");
            EXPECT_NE(f->fault.message.find(row.words), std::string::npos) << f->fault.message;
            continue;
        }
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        EXPECT_EQ(f->description, "after");
        EXPECT_EQ(f->droppedLabels.count, 0u) << f->droppedLabels.firstReason;
        std::map<std::string, uint32_t> labels;
        for (const auto& [text, address] : f->addressesByLabel)
            labels[text] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)) - AddressOfOffset(*f, 0);
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(f->labelsByAddress.size(), row.labels.size());
    }
}

// Files whose block or chunk no 32-bit process can hold, written sparse so they take no room:
// the allocation fails and the file is rejected like any other, with the reason.
TEST(LandTableSize, SizesNoMemoryHoldsAreRejectedWithTheReason) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("landtable_size_" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const uint64_t huge = 0xE0000000u;   // 3.5 GiB
    LandLayout L;
    const Bytes small = WriteLandFile(SmallDescription(LandFormatVariant2), &L);
    const Bytes beforeChunks(small.begin(), small.begin() + L.chunkList);
    auto chunkHead = [&](uint32_t tag, uint64_t size) {
        Bytes b = beforeChunks;
        const uint32_t head[2] = {tag, static_cast<uint32_t>(size)};
        b.insert(b.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 8);
        return b;
    };
    Bytes hugeBlock = beforeChunks;
    Set32(hugeBlock, 12, static_cast<uint32_t>(huge - 4));
    const Bytes end = {'E', 'N', 'D', 0};
    const struct Row {
        const char* name;
        Bytes head, tail;    // the file's first and last bytes, zeros between
        const char* words;   // "" for a file that loads
    } rows[] = {
        {"data block", hugeBlock, end, "not enough memory for the 3584.0 MiB data block"},
        {"opaque chunk", chunkHead(0x47494642, huge - L.chunkList - 12), end,
         "not enough memory for the 3584.0 MiB chunk"},
        // A text chunk is read up to its zero byte, so its size costs nothing.
        {"text chunk", chunkHead(kTagDescription, huge - L.chunkList - 12), end, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (dir / "huge.sa2blvl").string();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(row.head.data()), static_cast<std::streamsize>(row.head.size()));
        }
        std::filesystem::resize_file(path, huge - row.tail.size());
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(row.tail.data()), static_cast<std::streamsize>(row.tail.size()));
        }
        ASSERT_EQ(std::filesystem::file_size(path), huge);
        const LandTableFile f(path);
        if (!*row.words) {
            ASSERT_NE(f.landTable, nullptr) << f.fault.message;
            EXPECT_EQ(f.description, "");
            continue;
        }
        EXPECT_EQ(CheckEmpty(f), "");
        EXPECT_EQ(f.fault.kind, LandFaultKind::OutOfMemory);
        EXPECT_NE(f.fault.message.find(row.words), std::string::npos) << f.fault.message;
    }
    std::filesystem::remove_all(dir);
}

// Chunks past 4 GiB, behind a text chunk of almost 4 GiB (read up to its zero byte and skipped,
// written sparse): the offsets of a fault and of a dropped label print in full.
TEST(LandTableSize, OffsetsPastFourGiBPrintInFull) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("landtable_4gib_" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    LandLayout L;
    const Bytes garden = WriteLandFile(SampleGarden(), &L);   // one velmhaven installs
    Bytes head(garden.begin(), garden.begin() + L.chunkList);
    const uint32_t text[2] = {kTagAuthor, 0xFFFFFFF0u};
    head.insert(head.end(), reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + 8);
    head.push_back('a');   // the text, then zeros
    const uint64_t next = uint64_t{L.chunkList} + 8 + 0xFFFFFFF0u;
    auto words = [](std::initializer_list<uint32_t> w) {
        Bytes b(w.size() * 4);
        std::memcpy(b.data(), w.begin(), b.size());
        return b;
    };
    Bytes labels = words({kTagLabels, 24, 0x7FFFFFF0u, 16, kLabelEnd, kLabelEnd, 0x00726166 /* "far" */, 0, kTagEnd});
    const Bytes cut = {'D', 'A', 'T', 'A', 0, 0};
    char at[24], pair[24];
    std::snprintf(at, sizeof at, "0x%llX", static_cast<unsigned long long>(next));
    std::snprintf(pair, sizeof pair, "0x%llX", static_cast<unsigned long long>(next + 8));
    const struct Row {
        const char* name;
        Bytes tail;           // the bytes at `next`
        int status;
        std::string words;    // what lvltool check says
    } rows[] = {
        {"a dropped label", labels, LvlSound, std::string("1 label(s) dropped, the first at offset ") + pair},
        {"a chunk cut short", cut, LvlFormatFault,
         std::string("offset ") + at + ": chunk \"DATA\" at " + at + ": the file ends inside its header"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (dir / "far.sa2blvl").string();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        }
        std::filesystem::resize_file(path, next);
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(row.tail.data()), static_cast<std::streamsize>(row.tail.size()));
        }
        ASSERT_EQ(std::filesystem::file_size(path), next + row.tail.size());
        const LandTableFile f(path);
        if (row.status == LvlSound) {
            ASSERT_NE(f.landTable, nullptr) << f.fault.message;
            EXPECT_EQ(f.author, "a");
            EXPECT_EQ(f.droppedLabels.firstOffset, next + 8);
        } else {
            EXPECT_EQ(f.fault.offset, next) << f.fault.message;
        }
        std::ostringstream out;
        EXPECT_EQ(LvlCheck(path, out), row.status);
        EXPECT_NE(out.str().find(row.words), std::string::npos) << out.str();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
