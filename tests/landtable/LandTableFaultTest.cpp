// Malformed files, one row per fault class: each is rejected as a whole, leaves the reader
// empty, and names the file offset of the fault.
#include <gtest/gtest.h>

#include <functional>

#include "tests/landtable/LandTestSupport.h"

namespace {

struct Fixture {
    LandLayout layout;
    Bytes bytes;
};

Fixture Small() {
    Fixture f;
    f.bytes = WriteLandFile(SmallDescription(LandFormatVariant2), &f.layout);
    return f;
}

Bytes RawChunkFile(uint32_t tag, const Bytes& data, LandLayout& layout) {
    LandDescription d = SmallDescription(LandFormatVariant2);
    LandChunkDesc c;
    c.tag = tag;
    c.data = data;
    c.raw = true;
    d.chunks = {c};
    return WriteLandFile(d, &layout);
}

struct FaultRow {
    const char* name;
    // Makes the damaged file and says at which file offset the fault lies.
    std::function<Bytes(uint32_t& offset)> make;
    const char* words;   // a phrase the message holds
};

std::vector<FaultRow> FaultRows() {
    const Fixture s = Small();
    const LandLayout& L = s.layout;
    const uint32_t end = L.chunkList, table = L.table, entries = L.entries;
    const uint32_t listModel = L.models[0], basicModel = L.models[1], object0 = L.objects[0];
    auto edit = [s](std::function<void(Bytes&)> change, uint32_t at) {
        return [s, change, at](uint32_t& offset) {
            Bytes b = s.bytes;
            change(b);
            offset = at;
            return b;
        };
    };
    const uint32_t listOffset = Get32(s.bytes, listModel + offsetof(ListModel, vertexSets));

    return {
        {"chunk-list offset below 16", edit([](Bytes& b) { Set32(b, 12, 8); }, 12), "below 16"},
        {"chunk-list offset 0xFFFFFFFF", edit([](Bytes& b) { Set32(b, 12, 0xFFFFFFFF); }, 12), "file has"},
        {"file shorter than its chunk-list offset", edit([end](Bytes& b) { b.resize(end - 1); }, 12), "file has"},
        {"land table outside the block", edit([end](Bytes& b) { Set32(b, 8, end); }, 8), "land table"},
        {"land table straddling the block end", edit([end](Bytes& b) { Set32(b, 8, end - 16); }, 8), "land table"},
        {"land table in the header", edit([](Bytes& b) { Set32(b, 8, 4); }, 8), "land table"},
        {"land table not aligned", edit([](Bytes& b) { Set32(b, 8, 18); }, 8), "is not 4-byte aligned"},
        {"entry count reaching past the block", edit([table](Bytes& b) { Set16(b, table, 0x7FFF); }, table + 0x10),
         "runs past"},
        {"entry array outside the block", edit([=](Bytes& b) { Set32(b, table + 0x10, end); }, table + 0x10),
         "outside"},
        {"object straddling the block end", edit([=](Bytes& b) { Set32(b, entries + 0x10, end - 20); }, entries + 0x10),
         "runs past"},
        {"object not aligned", edit([=](Bytes& b) { Set32(b, entries + 0x10, object0 + 2); }, entries + 0x10),
         "aligned"},
        {"basic model straddling the block end",
         edit([=](Bytes& b) { Set32(b, L.objects[1] + 4, end - 8); }, L.objects[1] + 4), "runs past"},
        {"list model straddling the block end", edit([=](Bytes& b) { Set32(b, object0 + 4, end - 16); }, object0 + 4),
         "runs past"},
        {"mesh-set count reaching past the block",
         edit([=](Bytes& b) { Set16(b, basicModel + 0x14, 0xFFFF); }, basicModel + 0x0C), "runs past"},
        {"mesh count reaching past the block",
         edit([=](Bytes& b) { Set16(b, listModel + 0x10, 0x7FFF); }, listModel + 0x08), "runs past"},
        {"point array at the block end", edit([=](Bytes& b) { Set32(b, basicModel, end); }, basicModel), "outside"},
        {"point array in the header", edit([=](Bytes& b) { Set32(b, basicModel, 15); }, basicModel), "outside"},
        {"texture name far outside", edit([=](Bytes& b) { Set32(b, table + 0x18, 0xFFFFFFFF); }, table + 0x18),
         "outside"},
        {"texture name without its zero byte",
         edit([=](Bytes& b) {
             Set32(b, table + 0x18, end - 1);
             b[end - 1] = 'x';
         }, table + 0x18),
         "zero byte"},
        {"vertex-set list without an end record",
         edit([=](Bytes& b) {
             // The end record and everything after it become plain zero records.
             std::fill(b.begin() + listOffset + sizeof(VertexSet), b.begin() + end, 0);
         }, listOffset),
         "no end record"},
        {"vertex set straddling the block end",
         edit([=](Bytes& b) {
             Set32(b, listModel, end - 4);
             b[end - 4] = 1;
         }, end - 4),
         "no end record"},
        {"overlapping objects share a field",
         // An object 0x28 bytes into object 0: its model field is object 0's child field.
         edit([=](Bytes& b) { Set32(b, entries + 32 + 0x10, object0 + 0x28); }, object0 + 0x2C), "twice"},
        {"an object used as a model",
         edit([=](Bytes& b) { Set32(b, L.objects[1] + 4, object0); }, object0), "both as object and as model"},
        {"chunk list without END", edit([](Bytes& b) { b.resize(b.size() - 4); }, static_cast<uint32_t>(s.bytes.size() - 4)),
         "END"},
        {"chunk header cut short", edit([end](Bytes& b) { b.resize(end + 6); }, end), "cut short"},
        {"chunk running past the end of the file",
         edit([=](Bytes& b) { Set32(b, L.chunkSizes[0], 0xFFFFFFF0); }, L.chunkSizes[0]), "past the end of the file"},
        {"label list without its end pair",
         [](uint32_t& offset) {
             LandLayout layout;
             Bytes bytes = RawChunkFile(kTagLabels, {16, 0, 0, 0, 8, 0, 0, 0, 'n', 0}, layout);
             offset = layout.chunkList + 8 + 8;
             return bytes;
         },
         "end pair"},
        {"text chunk without its zero byte",
         [](uint32_t& offset) {
             LandLayout layout;
             Bytes bytes = RawChunkFile(kTagDescription, {'a', 'b', 'c'}, layout);
             offset = layout.chunkList + 8;
             return bytes;
         },
         "zero byte"},
    };
}

TEST(LandTableFaults, EachFaultRejectsTheWholeFileAndSaysWhere) {
    ASSERT_NE(LoadBytes(Small().bytes)->landTable, nullptr);   // the rows damage a sound file
    for (const FaultRow& row : FaultRows()) {
        SCOPED_TRACE(row.name);
        uint32_t offset = 0;
        const Bytes bytes = row.make(offset);
        const auto f = LoadBytes(bytes);
        EXPECT_EQ(CheckEmpty(*f), "");
        EXPECT_TRUE(f->fault.rejected);
        EXPECT_EQ(f->fault.offset, offset) << f->fault.message;
        EXPECT_NE(f->fault.message.find(row.words), std::string::npos) << f->fault.message;
    }
}

}  // namespace
