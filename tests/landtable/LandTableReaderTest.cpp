// The reader on sound files, all made by the writer: which fields are relocated, which
// records are walked once, and how the metadata chunks are kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/landtable/LandTestSupport.h"

namespace {

LandModelDesc Model(LandModelKind kind) {
    LandModelDesc m;
    m.kind = kind;
    return m;
}

// Each row is a sound file whose records the writer laid out exactly as the reader must walk
// them, so every pointer the writer wrote is relocated and no other byte changes.
struct WalkRow {
    const char* name;
    LandDescription description;
};

std::vector<WalkRow> WalkRows() {
    std::vector<WalkRow> rows;
    const LandModelDesc list = Model(LandModelKind::List), block = Model(LandModelKind::Block),
                        basic = Model(LandModelKind::Basic);
    {
        // Count 2: entries 0 and 1 have format models whatever their flags say; children inherit.
        LandDescription d;
        d.format = LandFormatVariant2;
        d.formatModelCount = 2;
        d.models = {list, list, basic, list, basic};
        d.objects = {{0, 3, -1, 0}, {1, -1, -1, 0}, {2, 4, -1, 0}, {3, -1, -1, 0}, {4, -1, -1, 0}};
        d.entries = {{0, 0}, {1, 0}, {2, kFormatModelFlag}};
        rows.push_back({"variant 2, format models by count", d});
        d.format = LandFormatVariant1;
        d.models = {block, block, basic, block, basic};
        rows.push_back({"variant 1, format models by count", d});
    }
    {
        // Count -1: the flag decides, per entry; siblings and children inherit it.
        LandDescription d;
        d.format = LandFormatVariant2;
        d.formatModelCount = -1;
        d.models = {basic, list, basic, list};
        d.objects = {{0, -1, 2, 0}, {1, 3, -1, 0}, {2, -1, -1, 0}, {3, -1, -1, 0}};
        d.entries = {{0, 0x7}, {1, kFormatModelFlag}};
        rows.push_back({"variant 2, format models by flag", d});
        d.format = LandFormatVariant1;
        d.models = {basic, block, basic, block};
        rows.push_back({"variant 1, format models by flag", d});
    }
    {
        // One object behind two entries: relocated twice over, walked once with the first
        // entry's choice (format), although the second entry says basic.
        LandDescription d;
        d.formatModelCount = 1;
        d.models = {list};
        d.objects = {{0, -1, -1, 0}};
        d.entries = {{0, 0}, {0, 0}};
        rows.push_back({"shared object, first entry decides (format)", d});
        d.formatModelCount = -1;
        d.models = {basic};
        d.entries = {{0, 0}, {0, kFormatModelFlag}};
        rows.push_back({"shared object, first entry decides (basic)", d});
    }
    {
        // One model behind two objects of entries that disagree.
        LandDescription d;
        d.formatModelCount = 1;
        d.models = {list};
        d.objects = {{0, -1, -1, 0}, {0, -1, -1, 0}};
        d.entries = {{0, 0}, {1, 0}};
        rows.push_back({"shared model, first visit decides (format)", d});
        d.formatModelCount = -1;
        d.models = {basic};
        d.entries = {{0, 0}, {1, kFormatModelFlag}};
        rows.push_back({"shared model, first visit decides (basic)", d});
    }
    {
        // An entry's object that is also another object's child and sibling: walked once.
        LandDescription d;
        d.formatModelCount = 0;
        d.models = {basic, basic};
        d.objects = {{0, 1, 1, 0}, {1, -1, -1, 0}};
        d.entries = {{0, 0}, {1, 0}};
        rows.push_back({"object reached as entry, child and sibling", d});
    }
    {
        // Cycles: a child that is its own ancestor, siblings that come round.
        LandDescription d;
        d.formatModelCount = 0;
        d.models = {basic};
        d.objects = {{0, 0, 1, 0}, {0, 0, 2, 0}, {-1, -1, 0, 0}};
        d.entries = {{0, 0}};
        rows.push_back({"child and sibling cycles", d});
    }
    {
        // Shared mesh-set arrays, empty vertex-set list, empty and missing mesh arrays.
        LandDescription d;
        d.formatModelCount = 1;
        LandModelDesc a = basic, b = basic, l = list;
        a.meshSetCount = 3;
        b.meshSetCount = 3;
        b.shareMeshSetsWith = 0;
        l.vertexSets = 0;
        l.firstMeshCount = 0;
        l.secondMeshCount = -3;
        LandModelDesc bare = basic;
        bare.arrays = false;
        bare.meshSetArray = false;
        d.models = {a, b, l, bare};
        d.objects = {{2, -1, -1, 0}, {0, -1, 2, 0}, {1, -1, 3, 0}, {3, -1, -1, 0}};
        d.entries = {{0, 0}, {1, 0}, {-1, 0}};
        rows.push_back({"shared mesh sets, empty lists, missing arrays, entry without object", d});
    }
    {
        // An empty mesh-set array walks nothing, so it does not count as a visit: a later model
        // with elements at the same address still gets them relocated.
        LandDescription d;
        d.formatModelCount = 0;
        LandModelDesc full = basic, empty = basic;
        full.meshSetCount = 2;
        empty.meshSetCount = 0;
        empty.shareMeshSetsWith = 0;
        d.models = {full, empty};
        d.objects = {{1, -1, -1, 0}, {0, -1, -1, 0}};
        d.entries = {{0, 0}, {1, 0}};
        rows.push_back({"empty mesh-set array first, the same array with elements later", d});
    }
    {
        // Lists and arrays shared from their middle, or with a larger count than at their first
        // visit: every element is still relocated exactly once, in whichever order they come.
        LandDescription d;
        d.formatModelCount = 0;
        LandModelDesc owner = basic, middle = basic, shorter = basic;
        owner.meshSetCount = 3;
        middle.meshSetCount = 2, middle.shareMeshSetsWith = 0, middle.shareMeshSetsFrom = 1;
        shorter.meshSetCount = 2, shorter.shareMeshSetsWith = 0;
        d.models = {owner, middle, shorter};
        d.objects = {{2, -1, -1, 0}, {0, -1, -1, 0}, {1, -1, -1, 0}};
        d.entries = {{0, 0}, {1, 0}, {2, 0}};
        rows.push_back({"mesh-set array shared from its middle and with a larger count later", d});

        d.formatModelCount = 3;
        LandModelDesc lists[3] = {list, list, list};
        lists[0].vertexSets = 3, lists[0].firstMeshCount = 3;
        lists[1].shareVertexSetsWith = 0, lists[1].shareVertexSetsFrom = 1;
        lists[1].firstMeshCount = 2, lists[1].shareMeshesWith = 0, lists[1].shareMeshesFrom = 1;
        lists[2].shareVertexSetsWith = 0, lists[2].shareVertexSetsFrom = 2;
        lists[2].firstMeshCount = 3, lists[2].shareMeshesWith = 0;
        d.models = {lists[0], lists[1], lists[2]};
        d.objects = {{1, -1, -1, 0}, {0, -1, -1, 0}, {2, -1, -1, 0}};
        rows.push_back({"vertex-set list and mesh array shared from their middle, middle first", d});
        d.objects = {{0, -1, -1, 0}, {2, -1, -1, 0}, {1, -1, -1, 0}};
        rows.push_back({"vertex-set list and mesh array shared from their middle, start first", d});
    }
    {
        // The land table placed last, so that the entry array is the block's first record: an
        // offset of 0x10, the block's first byte, is relocated like any other.
        LandDescription d = SmallDescription(LandFormatVariant2);
        d.tableLast = true;
        rows.push_back({"entry array at the block's first byte", d});
    }
    {
        LandDescription d;
        d.hasTextureName = false;
        d.models = {list};
        d.objects = {{0, -1, -1, 0}};
        d.entries = {{0, kFormatModelFlag}};
        rows.push_back({"no texture name", d});
    }
    return rows;
}

TEST(LandTableReader, RelocatesEveryPointerOnceAndNothingElse) {
    for (const WalkRow& row : WalkRows()) {
        SCOPED_TRACE(row.name);
        LandLayout layout;
        const Bytes file = WriteLandFile(row.description, &layout);
        if (row.description.tableLast) {
            ASSERT_EQ(layout.entries, kLandHeaderSize);
        }
        const auto f = LoadBytes(file);
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        EXPECT_EQ(f->format, row.description.format);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(f->landTable), f->BlockData() + (layout.table - 16));
        EXPECT_EQ(f->buffers.front().get(), f->BlockData());
        EXPECT_EQ(f->BlockSize(), layout.chunkList - 16);
        EXPECT_EQ(CheckAllRelocated(*f, file, layout), "");
    }
}

TEST(LandTableReader, SameRecordsReadAsBlockModelOrListModelByVariant) {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = 1;
    LandModelDesc list = Model(LandModelKind::List);
    list.vertexSets = 1;
    list.secondMeshCount = 0;
    d.models = {list};
    d.objects = {{0, -1, -1, 0}};
    d.entries = {{0, 0}};
    LandLayout layout;
    Bytes file = WriteLandFile(d, &layout);
    const uint32_t model = layout.models[0];
    Set32(file, model + offsetof(ListModel, hostField04), 0);   // so the block-model view is sound too

    const auto asList = LoadBytes(file);
    ASSERT_NE(asList->landTable, nullptr);
    EXPECT_EQ(CheckAllRelocated(*asList, file, layout), "");

    Bytes v1 = file;
    Set32(v1, 0, kMagicWord0Variant1);
    Set32(v1, 4, kMagicLowVariant1 | 3u << 24);
    const auto asBlock = LoadBytes(v1);
    ASSERT_NE(asBlock->landTable, nullptr);
    EXPECT_EQ(asBlock->format, LandFormatVariant1);
    // As a block model only its two first words are offsets: the vertex list moves, the mesh
    // array at +0x08 and everything inside the list stay as stored.
    std::vector<LandLayout::Pointer> expected;
    for (const LandLayout::Pointer& p : layout.pointers)
        if (p.at < model || p.at == model + offsetof(ListModel, vertexSets)) expected.push_back(p);
    EXPECT_EQ(CheckRelocation(*asBlock, v1, expected), "");
    EXPECT_EQ(BlockWord(*asBlock, model + offsetof(ListModel, firstMeshes)), Get32(v1, model + 8));
}

TEST(LandTableReader, EntryCountsThatWalkNothing) {
    struct Row {
        const char* name;
        int32_t count;
        bool entryArray;
    };
    for (const Row& row : {Row{"count 0", 0, true}, Row{"count -1", -1 & 0xFFFF, true},
                           Row{"count -32768", 0x8000, true}, Row{"no entry array, count 2", 2, false}}) {
        SCOPED_TRACE(row.name);
        LandDescription d;
        d.models = {Model(LandModelKind::Basic)};
        d.objects = {{0, -1, -1, 0}};
        d.entries = {{0, 0}, {0, 0}};
        d.entryCount = row.count;
        d.entryArray = row.entryArray;
        LandLayout layout;
        const Bytes file = WriteLandFile(d, &layout);
        const auto f = LoadBytes(file);
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        // Only the land table's own two offsets change: entries and texture name.
        std::vector<LandLayout::Pointer> expected;
        for (const LandLayout::Pointer& p : layout.pointers)
            if (p.at == layout.table + offsetof(LandTable, entries) ||
                p.at == layout.table + offsetof(LandTable, textureName))
                expected.push_back(p);
        EXPECT_EQ(CheckRelocation(*f, file, expected), "");
        EXPECT_STREQ(f->landTable->textureName, "land_tex");
    }
}

TEST(LandTableReader, EmptyMeshSetArrayAndEmptyVertexListAreNotEntered) {
    LandDescription d;
    d.formatModelCount = 1;
    LandModelDesc list = Model(LandModelKind::List);
    list.vertexSets = 0;
    list.firstMeshCount = 0;
    list.secondMeshCount = 0;
    LandModelDesc basic = Model(LandModelKind::Basic);
    basic.meshSetCount = 0;   // the writer still places one mesh set's room
    d.models = {list, basic};
    d.objects = {{0, -1, -1, 0}, {1, -1, -1, 0}};
    d.entries = {{0, 0}, {1, 0}};
    LandLayout layout;
    Bytes file = WriteLandFile(d, &layout);
    // Plant offsets where a reader that entered the empty array or list would relocate them.
    const uint32_t sets = Get32(file, layout.models[1] + offsetof(BasicModel, meshSets));
    const uint32_t list0 = Get32(file, layout.models[0] + offsetof(ListModel, vertexSets));
    ASSERT_NE(sets, 0u);
    ASSERT_NE(list0, 0u);
    for (uint32_t k = 0; k < 5; ++k) Set32(file, sets + 4 + 4 * k, layout.table);
    Set32(file, list0 + offsetof(VertexSet, data), layout.table);
    const auto f = LoadBytes(file);
    ASSERT_NE(f->landTable, nullptr) << f->fault.message;
    EXPECT_EQ(CheckAllRelocated(*f, file, layout), "");   // planted words unchanged
    const auto* model = reinterpret_cast<const BasicModel*>(f->BlockData() + layout.models[1] - 16);
    EXPECT_EQ(model->materials, reinterpret_cast<void*>(AddressOfOffset(*f, Get32(file, layout.models[1] + 0x10))));
}

// Arrays reached against block order: the first lies last in the block and is walked at once;
// the two reached after it lie before it, the later one lowest, with records between them.
// Every element of each is relocated.
TEST(LandTableReader, ArraysReachedAgainstBlockOrderAreRelocatedWhole) {
    // Two padding models of 40 bytes between array owners bring the arrays to one phase (the
    // same offset modulo their element size), where the reader must order them itself.
    LandModelDesc pad = Model(LandModelKind::Basic);
    pad.arrays = false;
    pad.meshSetArray = false;
    LandModelDesc sets = Model(LandModelKind::Basic);
    sets.arrays = false;
    sets.meshSetCount = 2;
    LandModelDesc meshes = Model(LandModelKind::List);
    meshes.vertexList = false;
    meshes.firstMeshCount = 2;
    meshes.secondMeshCount = 0;
    const struct Row {
        const char* name;
        std::vector<LandModelDesc> models;
        int owners[3];        // the models with arrays, in block order
        uint32_t arrayField, elemSize;
    } rows[] = {
        {"mesh-set arrays", {sets, pad, pad, sets, pad, pad, sets}, {0, 3, 6}, offsetof(BasicModel, meshSets),
         sizeof(BasicMeshSet)},
        {"mesh arrays", {meshes, meshes, meshes}, {0, 1, 2}, offsetof(ListModel, firstMeshes), sizeof(MeshEntry)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LandDescription d;
        d.formatModelCount = row.models[0].kind == LandModelKind::List ? 3 : 0;
        d.models = row.models;
        // Entry 0 reaches the last owner in the block, entry 2 the first.
        d.objects = {{row.owners[2], -1, -1, 0}, {row.owners[1], -1, -1, 0}, {row.owners[0], -1, -1, 0}};
        d.entries = {{0, 0}, {1, 0}, {2, 0}};
        LandLayout layout;
        const Bytes file = WriteLandFile(d, &layout);
        uint32_t at[3];
        for (int k = 0; k < 3; ++k) at[k] = Get32(file, layout.models[row.owners[k]] + row.arrayField);
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(at[k] % row.elemSize, at[k + 1] % row.elemSize) << "one phase";
            ASSERT_LT(at[k] + 2 * row.elemSize, at[k + 1]) << "a gap after array " << k;
        }
        const auto f = LoadBytes(file);
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        EXPECT_EQ(CheckAllRelocated(*f, file, layout), "");
    }
}

TEST(LandTableReader, LongChainsLoadWithoutDeepRecursion) {
    for (bool children : {true, false}) {
        SCOPED_TRACE(children ? "child chain" : "sibling chain");
        LandDescription d;
        d.formatModelCount = 0;
        d.models = {Model(LandModelKind::Basic)};
        const int n = 100000;
        for (int i = 0; i < n; ++i)
            d.objects.push_back({0, children && i + 1 < n ? i + 1 : -1, !children && i + 1 < n ? i + 1 : -1, 0});
        d.entries = {{0, 0}};
        LandLayout layout;
        const Bytes file = WriteLandFile(d, &layout);
        const auto f = LoadBytes(file);
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        EXPECT_EQ(CheckAllRelocated(*f, file, layout), "");
        const SceneObject* o = f->landTable->entries[0].object;
        int count = 0;
        for (; o; o = children ? o->child : o->sibling) ++count;
        EXPECT_EQ(count, n);
    }
}

TEST(LandTableReader, LabelsAndChunksFollowTheReplacementRules) {
    LandDescription d;
    d.models = {Model(LandModelKind::Basic)};
    d.objects = {{0, -1, -1, 0}, {0, -1, -1, 0}};
    d.entries = {{0, 0}, {1, 0}};
    LandChunkDesc labels;
    labels.tag = kTagLabels;
    labels.labels = {
        {{LandRef::Object, 0}, "same"},        // same text twice: the later address wins
        {{LandRef::Object, 1}, "same"},
        {{LandRef::Table, 0}, "first"},        // same address twice: the later text wins
        {{LandRef::Table, 0}, "second"},
        {{LandRef::FileOffset, 17}, "odd byte"},
        {{LandRef::Entry, 1}, ""},
    };
    LandChunkDesc empty;
    empty.tag = 0x4F46494E;   // "NIFO"
    LandChunkDesc emptyAgain = empty;
    LandChunkDesc other;
    other.tag = 0x31524854;   // "THR1"
    other.data = {9, 8, 7, 6, 5};
    d.chunks = {TextChunk(kTagAuthor, "first author"), TextChunk(kTagTool, "tool"), labels, empty,
                TextChunk(kTagAuthor, "second \xE9 author"), TextChunk(kTagDescription, "desc"), other, emptyAgain};
    // A text chunk longer than its text: only the bytes before the zero count.
    d.chunks[1].data.insert(d.chunks[1].data.end(), {'x', 'y'});
    LandLayout layout;
    const Bytes file = WriteLandFile(d, &layout);
    const auto f = LoadBytes(file);
    ASSERT_NE(f->landTable, nullptr) << f->fault.message;
    auto at = [&](uint32_t offset) { return reinterpret_cast<void*>(AddressOfOffset(*f, offset)); };

    EXPECT_EQ(f->author, "second \xE9 author");
    EXPECT_EQ(f->tool, "tool");
    EXPECT_EQ(f->description, "desc");
    EXPECT_EQ(f->addressesByLabel.size(), 5u);
    EXPECT_EQ(f->addressesByLabel.at("same"), at(layout.objects[1]));
    EXPECT_EQ(f->addressesByLabel.at("first"), at(layout.table));
    EXPECT_EQ(f->addressesByLabel.at("second"), at(layout.table));
    EXPECT_EQ(f->addressesByLabel.at("odd byte"), at(17));
    EXPECT_EQ(f->addressesByLabel.at(""), at(layout.entries + 32));
    EXPECT_EQ(f->labelsByAddress.size(), 5u);
    EXPECT_EQ(f->labelsByAddress.at(at(layout.objects[0])), "same");
    EXPECT_EQ(f->labelsByAddress.at(at(layout.objects[1])), "same");
    EXPECT_EQ(f->labelsByAddress.at(at(layout.table)), "second");

    // Kept chunks: the later of two with one tag, whose copy alone is owned; size 0 is kept.
    ASSERT_EQ(f->chunks.size(), 2u);
    EXPECT_EQ(f->chunks.at(0x4F46494E).size, 0u);
    ASSERT_EQ(f->chunks.at(0x31524854).size, 5u);
    EXPECT_EQ(std::vector<uint8_t>(f->chunks.at(0x31524854).data, f->chunks.at(0x31524854).data + 5),
              other.data);
    ASSERT_EQ(f->buffers.size(), 3u);   // block, THR1, the second NIFO in file order: the first is let go
    auto it = f->buffers.begin();
    EXPECT_EQ((++it)->get(), f->chunks.at(0x31524854).data);
    EXPECT_EQ((++it)->get(), f->chunks.at(0x4F46494E).data);
    EXPECT_EQ(VerifyLoaded(*f), "");
}

// A label whose address or name cannot be used is left out alone; the file and the other
// labels load. The first dropped pair is reported with its file offset.
TEST(LandTableReader, UnusableLabelsAreDroppedAlone) {
    const struct Row {
        const char* name;
        uint32_t address, nameOffset;   // the middle pair's words; nameOffset counts from the chunk data
        const char* words;
    } rows[] = {
        {"address past the block", 0x7FFFFFF0, 34, "address lies outside"},
        {"address in the header", 8, 34, "address lies outside"},
        {"only the address at the end value", 0xFFFFFFFF, 34, "address lies outside"},
        {"only the name at the end value", 16, 0xFFFFFFFF, "name is not a terminated text"},
        {"name past the chunk", 16, 40, "name is not a terminated text"},
        {"name without its zero byte", 16, 38, "name is not a terminated text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Three pairs, the end pair, then the names "a", "b", "c" (at 32, 34, 36) and "zz" with
        // no zero byte: the chunk ends there.
        Bytes labels;
        for (uint32_t w : {16u, 32u, row.address, row.nameOffset, 20u, 36u, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&w);
            labels.insert(labels.end(), p, p + 4);
        }
        labels.insert(labels.end(), {'a', 0, 'b', 0, 'c', 0, 'z', 'z'});
        LandDescription d = SmallDescription(LandFormatVariant2);
        LandChunkDesc c;
        c.tag = kTagLabels;
        c.data = labels;
        c.raw = true;
        d.chunks = {c, TextChunk(kTagAuthor, "after")};
        LandLayout layout;
        const Bytes file = WriteLandFile(d, &layout);
        const auto f = LoadBytes(file);
        ASSERT_NE(f->landTable, nullptr) << f->fault.message;
        EXPECT_EQ(CheckAllRelocated(*f, file, layout), "");
        EXPECT_EQ(f->author, "after");
        EXPECT_EQ(f->addressesByLabel.size(), 2u);
        EXPECT_EQ(f->addressesByLabel.at("a"), reinterpret_cast<void*>(AddressOfOffset(*f, 16)));
        EXPECT_EQ(f->addressesByLabel.at("c"), reinterpret_cast<void*>(AddressOfOffset(*f, 20)));
        EXPECT_EQ(f->labelsByAddress.size(), 2u);
        EXPECT_EQ(f->droppedLabels.count, 1u);
        EXPECT_EQ(f->droppedLabels.firstOffset, layout.chunkList + 8 + 8);
        EXPECT_NE(f->droppedLabels.firstReason.find(row.words), std::string::npos) << f->droppedLabels.firstReason;
    }
}

TEST(LandTableReader, EndRightAfterTheBlockLeavesMetadataEmpty) {
    LandDescription d;
    d.models = {Model(LandModelKind::Basic)};
    d.objects = {{0, -1, -1, 0}};
    d.entries = {{0, 0}};
    LandLayout layout;
    const Bytes file = WriteLandFile(d, &layout);
    ASSERT_EQ(file.size(), layout.chunkList + 4u);
    const auto f = LoadBytes(file);
    ASSERT_NE(f->landTable, nullptr);
    EXPECT_TRUE(f->author.empty() && f->tool.empty() && f->description.empty());
    EXPECT_TRUE(f->chunks.empty() && f->labelsByAddress.empty() && f->addressesByLabel.empty());
    EXPECT_EQ(f->buffers.size(), 1u);
}

TEST(LandTableReader, RejectsMagicsAndVersionsAndReadsNothingAfterThem) {
    struct Row {
        const char* name;
        uint32_t w0, w1;
    };
    const Row rows[] = {
        {"variant 1, version 2", kMagicWord0Variant1, kMagicLowVariant1 | 2u << 24},
        {"variant 2, version 4", kMagicWord0Variant2, kMagicLowVariant2 | 4u << 24},
        {"variant 1 word, variant 2 tail", kMagicWord0Variant1, kMagicLowVariant2 | 3u << 24},
        {"variant 2 word, variant 1 tail", kMagicWord0Variant2, kMagicLowVariant1 | 3u << 24},
        {"lower-case magic", 0x6C326173, kMagicLowVariant2 | 3u << 24},
        {"version 0", kMagicWord0Variant2, kMagicLowVariant2},
    };
    const Bytes good = WriteLandFile(SmallDescription(LandFormatVariant2));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b = good;
        Set32(b, 0, row.w0);
        Set32(b, 4, row.w1);
        const auto f = LoadBytes(b);
        EXPECT_EQ(CheckEmpty(*f), "");
        EXPECT_LT(f->fault.offset, 8u);
    }
    // Eight bytes of a sound magic and nothing else: rejected by the header, not by a crash.
    for (size_t cut : {0u, 1u, 7u, 8u, 15u}) {
        SCOPED_TRACE(cut);
        const auto f = LoadBytes(Bytes(good.begin(), good.begin() + cut));
        EXPECT_EQ(CheckEmpty(*f), "");
    }
}

TEST(LandTableReader, ReadsFromAPathAndReportsAMissingFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "landtable_reader_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "small.sa2blvl").string();
    LandLayout layout;
    const Bytes file = WriteLandFile(SmallDescription(LandFormatVariant2), &layout);
    ASSERT_TRUE(SaveLandFile(path, file));
    const LandTableFile f(path);
    ASSERT_NE(f.landTable, nullptr) << f.fault.message;
    EXPECT_EQ(CheckAllRelocated(f, file, layout), "");
    EXPECT_EQ(f.author, "a");

    const LandTableFile missing((dir / "missing.sa2blvl").string());
    EXPECT_EQ(CheckEmpty(missing), "");
    EXPECT_TRUE(missing.fault.rejected);
    std::filesystem::remove_all(dir);
}

}  // namespace
