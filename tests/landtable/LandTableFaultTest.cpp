// Malformed files, one row per fault class and per record kind and field: each is rejected as
// a whole, leaves the reader empty, and names the file offset of the fault, the record and
// its field in the format's terms, and what to check.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tests/landtable/LandTestSupport.h"

namespace {

// Upper-case digits without leading zeros, as the expected messages write offsets: Hex(18) gives
// "0x12". The longest result, 0x and 16 digits with the zero byte, takes 19 of the 24 characters.
std::string Hex(uint64_t v) {
    char t[24];
    std::snprintf(t, sizeof t, "0x%llX", static_cast<unsigned long long>(v));
    return t;
}

// A written file together with the places of its records. The offsets in layout hold only for
// these bytes, so a row must not mix one fixture's layout with another's bytes.
struct Fixture {
    LandLayout layout;
    Bytes bytes;
};

// WriteLandFile fills the layout through the pointer while it returns the bytes, so both come from
// the same write.
Fixture Written(const LandDescription& d) {
    Fixture f;
    f.bytes = WriteLandFile(d, &f.layout);
    return f;
}

Fixture Small(LandFormat format) { return Written(SmallDescription(format)); }

// The small file with more arrays of each kind, so that a fault can lie in an array walked
// after another of its kind: the list model's second mesh array holds 2 meshes; object 1's
// siblings have a basic model whose 3 mesh sets start one into model 1's (now 3 long), so they
// wait until the objects are done, and a basic model with 2 mesh sets of its own.
Fixture MoreArrays() {
    // The indices below rest on the small description having two models and three objects: the
    // models added become 2 and 3, the objects 3 and 4.
    LandDescription d = SmallDescription(LandFormatVariant2);
    d.models[0].secondMeshCount = 2;
    d.models[1].meshSetCount = 3;
    // Both copies are taken after the count became 3 and before the sharing is set, so shared
    // keeps 3 mesh sets and own shares nothing.
    LandModelDesc shared = d.models[1], own = d.models[1];
    // Entered at element 1, the 3 mesh sets are elements 1, 2 and 3 of model 1's array. Model 1
    // itself reaches only 0 to 2, so the last one is met through this model alone.
    shared.shareMeshSetsWith = 1;
    shared.shareMeshSetsFrom = 1;
    own.meshSetCount = 2;
    d.models.push_back(shared);
    d.models.push_back(own);
    // Objects 3 and 4 hang on object 1 as a sibling chain, 1 to 3 to 4, and bring in models 2 and
    // 3 in that order.
    d.objects[1].sibling = 3;
    d.objects.push_back({2, -1, 4, 0});
    d.objects.push_back({3, -1, -1, 0});
    return Written(d);
}

// Writes the small file with one chunk whose data are the given bytes, even under a label or text
// tag. That lets a row leave out an end pair or a zero byte. The layout of this very file goes
// back through the reference.
Bytes RawChunkFile(uint32_t tag, const Bytes& data, LandLayout& layout) {
    LandDescription d = SmallDescription(LandFormatVariant2);
    LandChunkDesc c;
    c.tag = tag;
    c.data = data;
    c.raw = true;
    // Replaces the description's own chunks, so this one starts at layout.chunkList and
    // chunkSizes[0] is the place of its size.
    d.chunks = {c};
    return WriteLandFile(d, &layout);
}

// One damaged file and what the reader must say of it. The file is not made until the test calls
// make, so whatever make needs has to be held by the function itself.
struct FaultRow {
    const char* name;
    // Makes the damaged file and says at which file offset the fault lies.
    std::function<Bytes(uint32_t& offset)> make;
    std::string words;   // the message, whole
};

// Writes the sound files first, takes from them the offsets of the records to damage, and then
// builds the rows. The expected messages are put together from the same offsets, so they follow
// the layout if the small description changes. The row functions run after this function has
// returned and therefore hold copies, never references to its locals.
std::vector<FaultRow> FaultRows() {
    // The small file of both variants: entry 0's object (0) has a list or block model and a
    // child (2) with the same model; entry 1's object (1) has a basic model with one mesh set.
    const Fixture s = Small(LandFormatVariant2), v1 = Small(LandFormatVariant1);
    const LandLayout& L = s.layout;
    // The data block ends where the chunk list starts, so end is the first offset that no pointer
    // field may hold, and end - 1 is the block's last byte.
    const uint32_t end = L.chunkList, table = L.table, entries = L.entries;
    const uint32_t listModel = L.models[0], basicModel = L.models[1], object0 = L.objects[0], object1 = L.objects[1];
    // This offset belongs to the variant-1 file and is used only in rows that edit v1.
    const uint32_t blockModel = v1.layout.models[0];
    // Builds a row's make function: it copies the sound bytes, applies the change and reports at.
    // The place reported need not be the place changed. A land table with too large an entry count
    // is changed at table but reported at table + 0x10, the field that leads to the array.
    auto edit = [](const Fixture& f, std::function<void(Bytes&)> change, uint32_t at) {
        return [f, change, at](uint32_t& offset) {
            Bytes b = f.bytes;
            change(b);
            offset = at;
            return b;
        };
    };
    // For the common case in which the bad value's own place is the fault's place. The reference
    // capture is used only while the rows are being built; the function returned holds copies of
    // the fixture, at and v.
    auto set32 = [&](uint32_t at, uint32_t v) { return edit(s, [at, v](Bytes& b) { Set32(b, at, v); }, at); };
    // Pointer fields in the file hold file offsets, so the value read here is directly the place
    // of the list in s.bytes. The same goes for the arrays below.
    const uint32_t vertexList = Get32(s.bytes, listModel + offsetof(ListModel, vertexSets));
    const uint32_t meshes = Get32(s.bytes, listModel + offsetof(ListModel, firstMeshes));
    const uint32_t meshSets = Get32(s.bytes, basicModel + offsetof(BasicModel, meshSets));
    const std::string outside = " lies outside the data block";
    const std::string overlap = ": two records overlap (check the offsets that lead to them)";
    // Entry 2 of a count of 3 for two entries is the first 32 bytes of object 0.
    const uint32_t junk = Get32(s.bytes, entries + 2 * sizeof(LandEntry) + offsetof(LandEntry, object));
    // Written once only to learn where the chunk list starts. The data block does not depend on
    // the chunk, so the same start serves the messages of every row made with RawChunkFile.
    LandLayout raw;
    RawChunkFile(kTagDescription, {}, raw);
    const uint32_t rawChunks = raw.chunkList;   // where the one chunk of RawChunkFile starts
    // A chunk of the given tag whose size runs past the end of the file: its message names the tag.
    auto oddTag = [](uint32_t tag) {
        // The tag is captured by value, since the file is written only when the row runs.
        return [tag](uint32_t& offset) {
            LandLayout layout;
            Bytes bytes = RawChunkFile(tag, {}, layout);
            // The fault is placed at the chunk's size field, four bytes past the tag, while the
            // message names the chunk's start.
            offset = layout.chunkSizes[0];
            // A size this large also tests the arithmetic: added to a data start of 0x100 in 32
            // bits it would wrap to 0xF0 and seem to lie inside the file.
            Set32(bytes, offset, 0xFFFFFFF0);
            return bytes;
        };
    };
    // A tag takes four bytes whatever its value, so the files made by oddTag have this size too.
    const uint32_t rawSize = static_cast<uint32_t>(RawChunkFile(kTagDescription, {}, raw).size());
    // The AUTH chunk made to run exactly to the end of the file, or one byte past it.
    const uint32_t toFileEnd = static_cast<uint32_t>(s.bytes.size()) - (end + 8);
    // A second fixture with its own offsets. Names taken from M go with m.bytes and setMore; those
    // taken from L go with s.bytes and set32.
    const Fixture m = MoreArrays();
    const LandLayout& M = m.layout;
    auto setMore = [&](uint32_t at, uint32_t v) { return edit(m, [at, v](Bytes& b) { Set32(b, at, v); }, at); };
    // Meshes are 16 bytes apart, so secondMeshes + 16 + 0x08 in the row below is the +0x08 field
    // of mesh 1.
    const uint32_t moreList = M.models[0], secondMeshes = Get32(m.bytes, moreList + offsetof(ListModel, secondMeshes));
    // Mesh sets are 24 bytes apart, so ownSets + 24 + 0x04 is the first pointer field of model 3's
    // second and last mesh set.
    const uint32_t ownSets = Get32(m.bytes, M.models[3] + offsetof(BasicModel, meshSets));
    // This is already one element into model 1's array. Two further, at sharedSets + 2 * 24, lies
    // the mesh set that model 1 does not reach, so the message has to name model 2 and count from
    // model 2's start.
    const uint32_t sharedSets = Get32(m.bytes, M.models[2] + offsetof(BasicModel, meshSets));

    // An array that runs too far is reported at the pointer field leading to it, not at its count:
    // a mesh-set count changed at +0x14 gives a fault at +0x0C. For a bad field inside a counted
    // array, the question about the count is expected only from the second record on, since a
    // count that is too large cannot explain a fault in record 0. Each damage is chosen so that no
    // other fault is met before the one named.
    return {
        // The header.
        {"file shorter than its magic", edit(s, [](Bytes& b) { b.resize(5); }, 0),
         "shorter than the 8-byte magic and version"},
        {"version 2", edit(s, [](Bytes& b) { b[7] = 2; }, 7), "version 2, only 3 is read"},
        {"variant-1 magic word with variant-2 low bits", edit(s, [](Bytes& b) { Set32(b, 0, kMagicWord0Variant1); }, 0),
         "magic is neither SA2LVL nor SA2BLVL"},
        {"chunk-list offset below 16", edit(s, [](Bytes& b) { Set32(b, 12, 8); }, 12),
         "header: the chunk-list offset 0x8 is below 16, where the data block starts"},
        {"chunk-list offset 0xFFFFFFFF", edit(s, [](Bytes& b) { Set32(b, 12, 0xFFFFFFFF); }, 12),
         "header: the chunk-list offset 0xFFFFFFFF lies past the end of the file (" + Hex(s.bytes.size()) +
             " bytes): is the file cut short?"},
        {"file shorter than its chunk-list offset", edit(s, [end](Bytes& b) { b.resize(end - 1); }, 12),
         "header: the chunk-list offset " + Hex(end) + " lies past the end of the file (" + Hex(end - 1) +
             " bytes): is the file cut short?"},
        {"header cut short", edit(s, [](Bytes& b) { b.resize(12); }, 8),
         "header cut short: the file ends before its land-table and chunk-list offsets"},
        {"land table outside the block", edit(s, [end](Bytes& b) { Set32(b, 8, end); }, 8),
         "header: the land table at " + Hex(end) + " does not fit the data block (0x10 up to " + Hex(end) + ")"},
        {"land table straddling the block end", edit(s, [end](Bytes& b) { Set32(b, 8, end - 16); }, 8),
         "header: the land table at " + Hex(end - 16) + " does not fit the data block (0x10 up to " + Hex(end) + ")"},
        {"land table in the header", edit(s, [](Bytes& b) { Set32(b, 8, 4); }, 8),
         "header: the land table at 0x4 does not fit the data block (0x10 up to " + Hex(end) + ")"},
        {"land table not aligned", edit(s, [](Bytes& b) { Set32(b, 8, 18); }, 8),
         "header: the land table at 0x12 is not on a 4-byte boundary"},
        {"empty data block", edit(s, [](Bytes& b) { Set32(b, 12, 16); }, 8),
         "header: the land table at 0x10 does not fit the data block (0x10 up to 0x10)"},

        // The land table.
        {"entry count reaching past the block", edit(s, [table](Bytes& b) { Set16(b, table, 0x7FFF); }, table + 0x10),
         "land table at " + Hex(table) + ": its entry array offset " + Hex(entries) +
             " for 32767 entries runs past the end of the data block at " + Hex(end) + " (is the entry count right?)"},
        {"entry array outside the block", set32(table + 0x10, end),
         "land table at " + Hex(table) + ": its entry array offset " + Hex(end) + outside},
        {"texture name far outside", set32(table + 0x18, 0xFFFFFFFF),
         "land table at " + Hex(table) + ": its texture name offset 0xFFFFFFFF" + outside},
        {"texture name without its zero byte",
         edit(s, [=](Bytes& b) {
             // The name starts at the block's last byte. That byte must not be zero, or it would
             // be a sound empty name; the search must then stop at end and not go on into the
             // chunk list.
             Set32(b, table + 0x18, end - 1);
             b[end - 1] = 'x';
         }, table + 0x18),
         "land table at " + Hex(table) + ": its texture name at " + Hex(end - 1) +
             " has no zero byte before the end of the data block"},

        // Entries.
        {"entry count of 3 for 2 entries", edit(s, [table](Bytes& b) { Set16(b, table, 3); }, entries + 0x50),
         "entry 2 of 3: its object offset " + Hex(junk) + outside + " (is the entry count right?)"},
        {"entry's object outside the block", set32(entries + 0x10, 0xFFF0),
         "entry 0 of 2: its object offset 0xFFF0" + outside},
        {"object straddling the block end", set32(entries + 32 + 0x10, end - 20),
         "entry 1 of 2: its object offset " + Hex(end - 20) +
             ": the object there runs past the end of the data block at " + Hex(end) + " (is the entry count right?)"},
        {"object not aligned", set32(entries + 0x10, object0 + 2),
         "entry 0 of 2: its object offset " + Hex(object0 + 2) + " is not on a 4-byte boundary"},

        // Objects.
        {"object's model outside the block", set32(object1 + 0x04, 0xFFF0),
         "object at " + Hex(object1) + ": its model offset 0xFFF0" + outside},
        {"object's first child outside the block", set32(object0 + 0x2C, 0xFFF0),
         "object at " + Hex(object0) + ": its first child offset 0xFFF0" + outside},
        {"object's next sibling outside the block", set32(object1 + 0x30, 0xFFF0),
         "object at " + Hex(object1) + ": its next sibling offset 0xFFF0" + outside},
        {"basic model straddling the block end", set32(object1 + 4, end - 8),
         "object at " + Hex(object1) + ": its model offset " + Hex(end - 8) +
             ": the basic model there runs past the end of the data block at " + Hex(end)},
        {"list model straddling the block end", set32(object0 + 4, end - 16),
         "object at " + Hex(object0) + ": its model offset " + Hex(end - 16) +
             ": the list model there runs past the end of the data block at " + Hex(end)},

        // Basic models and their mesh sets.
        {"point array at the block end", set32(basicModel, end),
         "basic model at " + Hex(basicModel) + ": its point array offset " + Hex(end) + outside},
        {"point array in the header", set32(basicModel, 15),
         "basic model at " + Hex(basicModel) + ": its point array offset 0xF" + outside},
        {"normal array outside the block", set32(basicModel + 0x04, end),
         "basic model at " + Hex(basicModel) + ": its normal array offset " + Hex(end) + outside},
        {"mesh-set array outside the block", set32(basicModel + 0x0C, end),
         "basic model at " + Hex(basicModel) + ": its mesh-set array offset " + Hex(end) + outside},
        {"mesh-set count reaching past the block",
         edit(s, [=](Bytes& b) { Set16(b, basicModel + 0x14, 0xFFFF); }, basicModel + 0x0C),
         "basic model at " + Hex(basicModel) + ": its mesh-set array offset " + Hex(meshSets) +
             " for 65535 mesh sets runs past the end of the data block at " + Hex(end) +
             " (is the mesh-set count right?)"},
        {"material array outside the block", set32(basicModel + 0x10, end),
         "basic model at " + Hex(basicModel) + ": its material array offset " + Hex(end) + outside},
        {"mesh set's field outside the block", set32(meshSets + 0x0C, end),
         "basic model at " + Hex(basicModel) + ", mesh set 0: its field 2 (+0x0C) offset " + Hex(end) + outside},
        {"mesh-set count of 2 for 1 mesh set",
         edit(s, [=](Bytes& b) {
             // Raising the count makes the walk read the 24 bytes after the only mesh set as mesh
             // set 1. Their first pointer field is then given a value outside the block, so the
             // row does not depend on what happened to lie there.
             Set16(b, basicModel + 0x14, 2);
             Set32(b, meshSets + 24 + 0x04, 0xFFF0);
         }, meshSets + 24 + 0x04),
         "basic model at " + Hex(basicModel) + ", mesh set 1: its field 0 (+0x04) offset 0xFFF0" + outside +
             " (is the mesh-set count right?)"},

        // Block models (variant 1).
        {"block model's first block outside the block",
         edit(v1, [=](Bytes& b) { Set32(b, blockModel, 0xFFF0); }, blockModel),
         "block model at " + Hex(blockModel) + ": its first block offset 0xFFF0" + outside},
        {"block model's second block outside the block",
         edit(v1, [=](Bytes& b) { Set32(b, blockModel + 4, 0xFFF0); }, blockModel + 4),
         "block model at " + Hex(blockModel) + ": its second block offset 0xFFF0" + outside},

        // List models, their vertex sets and meshes.
        {"vertex-set list outside the block", set32(listModel, end),
         "list model at " + Hex(listModel) + ": its vertex-set list offset " + Hex(end) + outside},
        {"vertex set's data outside the block", set32(vertexList + 0x08, 0xFFF0),
         "list model at " + Hex(listModel) + ", vertex set 0: its data offset 0xFFF0" + outside},
        {"vertex-set list without an end record",
         edit(s, [=](Bytes& b) {
             // The end record and everything after it become plain zero records.
             std::fill(b.begin() + vertexList + sizeof(VertexSet), b.begin() + end, 0);
         }, vertexList),
         "list model at " + Hex(listModel) + ": its vertex-set list at " + Hex(vertexList) +
             " runs to the end of the data block without an end record (kind 0xFF)"},
        {"vertex set straddling the block end",
         edit(s, [=](Bytes& b) {
             // Only 4 bytes are left for a record whose data field alone starts at +0x08. The kind
             // byte is set to 1 because 0xFF there would mark the end of the list. The fault is
             // expected at the record that does not fit, end - 4, rather than at the model's list
             // field.
             Set32(b, listModel, end - 4);
             b[end - 4] = 1;
         }, end - 4),
         "list model at " + Hex(listModel) + ": its vertex-set list at " + Hex(end - 4) +
             " runs to the end of the data block without an end record (kind 0xFF)"},
        {"mesh count reaching past the block",
         edit(s, [=](Bytes& b) { Set16(b, listModel + 0x10, 0x7FFF); }, listModel + 0x08),
         "list model at " + Hex(listModel) + ": its first mesh array offset " + Hex(meshes) +
             " for 32767 meshes runs past the end of the data block at " + Hex(end) +
             " (is the first mesh count right?)"},
        {"second mesh array outside the block",
         edit(s, [=](Bytes& b) {
             // The array needs a count as well as an offset: with one mesh in it, the offset has
             // to lead somewhere, whatever count the small description gave.
             Set16(b, listModel + 0x12, 1);
             Set32(b, listModel + 0x0C, end);
         }, listModel + 0x0C),
         "list model at " + Hex(listModel) + ": its second mesh array offset " + Hex(end) + outside},
        {"mesh's field outside the block", set32(meshes + 0x08, 0xFFF0),
         "list model at " + Hex(listModel) + ", mesh 0 of the mesh array at " + Hex(meshes) +
             ": its field 1 (+0x08) offset 0xFFF0" + outside},
        {"mesh's field outside the block, in the second mesh array", setMore(secondMeshes + 16 + 0x08, 0xFFF0),
         "list model at " + Hex(moreList) + ", mesh 1 of the mesh array at " + Hex(secondMeshes) +
             ": its field 1 (+0x08) offset 0xFFF0" + outside + " (is the mesh count right?)"},

        // Mesh-set arrays walked after another: each names its own model and counts from its own start.
        {"mesh set's field outside the block, in a later model's array", setMore(ownSets + 24 + 0x04, 0xFFF0),
         "basic model at " + Hex(M.models[3]) + ", mesh set 1: its field 0 (+0x04) offset 0xFFF0" + outside +
             " (is the mesh-set count right?)"},
        {"mesh set's field outside the block, in an array walked after the objects",
         setMore(sharedSets + 2 * 24 + 0x04, 0xFFF0),
         "basic model at " + Hex(M.models[2]) + ", mesh set 2: its field 0 (+0x04) offset 0xFFF0" + outside +
             " (is the mesh-set count right?)"},

        // Records that overlap.
        {"overlapping objects share a field",
         // An object 0x28 bytes into object 0: its model field is object 0's child field.
         edit(s, [=](Bytes& b) { Set32(b, entries + 32 + 0x10, object0 + 0x28); }, object0 + 0x2C),
         "object at " + Hex(object0 + 0x28) + ": its model field was relocated already as a field of another record" +
             overlap},
        {"a mesh-set count on a field relocated earlier",
         // A basic model 0x18 bytes into object 0: its count is object 0's child field, its
         // point and normal arrays object 0's host words (made 0).
         edit(s, [=](Bytes& b) {
             // The model laid over object 0 has its count at 0x18 + 0x14 = 0x2C, exactly the child
             // field, which was relocated when object 0 was walked. Object 1 leads to it because
             // its model is reached after that.
             Set32(b, object1 + 4, object0 + 0x18);
             // The model's point and normal arrays, at its +0x00 and +0x04, fall on 0x18 and 0x1C
             // of object 0. As null offsets they cannot become the fault reported in place of the
             // count.
             Set32(b, object0 + 0x18, 0);
             Set32(b, object0 + 0x1C, 0);
         }, object0 + 0x2C),
         "basic model at " + Hex(object0 + 0x18) + ": its mesh-set count overlaps a pointer field relocated earlier" +
             overlap},
        {"an object used as a model", set32(object1 + 4, object0),
         "object at " + Hex(object1) + ": its model offset " + Hex(object0) +
             " leads to a record walked as an object already: one record cannot be both (check this offset)"},
        {"an object used as a vertex-set list", set32(listModel + offsetof(ListModel, vertexSets), object0),
         "list model at " + Hex(listModel) + ": its vertex-set list offset " + Hex(object0) +
             " leads to a record walked as an object already: one record cannot be both (check this offset)"},
        {"a vertex-set list used as a mesh array", set32(listModel + offsetof(ListModel, firstMeshes), vertexList),
         "list model at " + Hex(listModel) + ": its first mesh array offset " + Hex(vertexList) +
             " leads to a record walked as a vertex-set list already: one record cannot be both (check this offset)"},
        {"a mesh's field on a vertex set's kind byte",
         // The first mesh's +0x00 field is made the vertex list's end record, whose kind byte the
         // walk read: relocating it would change the list's end.
         edit(s, [=](Bytes& b) {
             // The list model's vertex sets are walked before its meshes, so the end record's kind
             // byte has been read by the time mesh 0 is laid over it.
             Set32(b, listModel + 0x08, vertexList + sizeof(VertexSet));
             // The end record's data field is the mesh's field 1. Null, it leaves field 0 as the
             // one fault in this mesh.
             Set32(b, vertexList + sizeof(VertexSet) + 0x08, 0);
         }, vertexList + sizeof(VertexSet)),
         "list model at " + Hex(listModel) + ", mesh 0 of the mesh array at " + Hex(vertexList + sizeof(VertexSet)) +
             ": its field 0 (+0x00) overlaps a count, flags or kind byte read earlier" + overlap},

        // The chunk list.
        {"chunk list without END", edit(s, [](Bytes& b) { b.resize(b.size() - 4); }, static_cast<uint32_t>(s.bytes.size() - 4)),
         "chunk list: the file ends where a chunk's tag or END should be (is a chunk's size wrong?)"},
        {"chunk header cut short", edit(s, [end](Bytes& b) { b.resize(end + 6); }, end),
         "chunk \"AUTH\" at " + Hex(end) + ": the file ends inside its header"},
        {"chunk running past the end of the file", set32(L.chunkSizes[0], 0xFFFFFFF0),
         "chunk \"AUTH\" at " + Hex(end) + ": its size 0xFFFFFFF0 runs past the end of the file (" +
             Hex(s.bytes.size()) + " bytes)"},
        {"chunk running one byte past the end of the file", set32(L.chunkSizes[0], toFileEnd + 1),
         "chunk \"AUTH\" at " + Hex(end) + ": its size " + Hex(toFileEnd + 1) + " runs past the end of the file (" +
             Hex(s.bytes.size()) + " bytes)"},
        {"chunk running exactly to the end of the file",
         edit(s, [=](Bytes& b) { Set32(b, L.chunkSizes[0], toFileEnd); }, static_cast<uint32_t>(s.bytes.size())),
         "chunk list: the file ends where a chunk's tag or END should be (is a chunk's size wrong?)"},
        {"file ending where the chunk list starts", edit(s, [end](Bytes& b) { b.resize(end); }, end),
         "chunk list: the file ends where a chunk's tag or END should be (is a chunk's size wrong?)"},
        // Printable ASCII is 0x20 to 0x7E; the bytes on either side of it, a quote and a backslash are escaped.
        {"chunk tag at the edges of printable ASCII", oddTag(0x7F7E1F20),
         "chunk \" \\x1F~\\x7F\" at " + Hex(rawChunks) + ": its size 0xFFFFFFF0 runs past the end of the file (" +
             Hex(rawSize) + " bytes)"},
        {"chunk tag with a quote and a backslash", oddTag(0x80615C22),
         "chunk \"\\x22\\x5Ca\\x80\" at " + Hex(rawChunks) + ": its size 0xFFFFFFF0 runs past the end of the file (" +
             Hex(rawSize) + " bytes)"},
        {"label list without its end pair",
         [](uint32_t& offset) {
             LandLayout layout;
             // Pair 0 is sound: address 16, the start of the data block, and a name at byte 8 of
             // the chunk's data, which is "n". After its 8 bytes only the 2 bytes of the name
             // remain, too few for another pair, so the list ends without its end pair.
             Bytes bytes = RawChunkFile(kTagLabels, {16, 0, 0, 0, 8, 0, 0, 0, 'n', 0}, layout);
             // The chunk's 8-byte header and the 8 bytes of pair 0 come first; the fault is where
             // pair 1 would start.
             offset = layout.chunkList + 8 + 8;
             return bytes;
         },
         "chunk \"LABL\" at " + Hex(rawChunks) + ", label pair 1: the label list has no end pair (0xFFFFFFFF, "
         "0xFFFFFFFF) inside its chunk"},
        {"text chunk without its zero byte",
         [](uint32_t& offset) {
             LandLayout layout;
             // The size covers just the three letters. A zero byte that follows in the file,
             // outside the chunk, must not pass for the end of the text.
             Bytes bytes = RawChunkFile(kTagDescription, {'a', 'b', 'c'}, layout);
             // Past the tag and size, at the first byte of the text, while the message gives the
             // chunk's own start.
             offset = layout.chunkList + 8;
             return bytes;
         },
         "chunk \"DESC\" at " + Hex(rawChunks) + ": its text has no zero byte within its 3 bytes"},
    };
}

// Runs the rows one after another, each on a freshly made file, and compares what the reader holds
// and reports with what the row expects.
TEST(LandTableFaults, EachFaultRejectsTheWholeFileAndSaysWhereAndWhat) {
    // If a sound file did not load, the rows would be rejected for some reason other than their
    // damage, so the test stops here in that case. Both variants are tried because the block-model
    // rows start from the variant-1 file.
    for (LandFormat format : {LandFormatVariant1, LandFormatVariant2})   // the rows damage sound files
        ASSERT_NE(LoadBytes(Small(format).bytes)->landTable, nullptr);
    for (const FaultRow& row : FaultRows()) {
        // Adds the row's name to any failure in this pass of the loop; the checks below are
        // EXPECTs, so one bad row does not hide the rows after it.
        SCOPED_TRACE(row.name);
        uint32_t offset = 0;
        // Fills offset as well, so it has to run before the comparisons.
        const Bytes bytes = row.make(offset);
        const auto f = LoadBytes(bytes);
        // CheckEmpty answers in words, and an empty answer means nothing of the rejected file was
        // left in the reader.
        EXPECT_EQ(CheckEmpty(*f), "");
        EXPECT_TRUE(f->fault.rejected);
        // The message is printed when the offsets differ, since it shows which fault the reader
        // met instead.
        EXPECT_EQ(f->fault.offset, offset) << f->fault.message;
        // The whole text is compared, so a change to the reader's wording has to be made in the
        // rows as well.
        EXPECT_EQ(f->fault.message, row.words);
    }
}

}  // namespace
