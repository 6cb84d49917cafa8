// Builds land-table files of either variant from a description. Every record is written in
// the layouts of LandTable.h, so the reader and the writer cannot drift apart. Host data that
// the records point to (points, normals, materials, mesh data) is filled with a byte pattern.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "velmhaven/LandTableFile.h"

enum class LandModelKind { Basic, Block, List };

// Arrays and lists can be shared with an earlier model of the same kind, entered at one of
// its elements (`...From`), so that files where records are reached from the middle of a
// list or array can be written.
struct LandModelDesc {
    LandModelKind kind = LandModelKind::Basic;
    // Basic
    uint16_t meshSetCount = 1;
    bool meshSetArray = true;      // false: the field is 0 (the count is written anyway)
    int shareMeshSetsWith = -1;    // index of an earlier Basic model whose mesh-set array is used
    uint32_t shareMeshSetsFrom = 0;
    bool meshSetData = true;       // false: the mesh sets' five fields are 0
    bool arrays = true;            // points, normals, materials (false: all three are 0)
    // List
    bool vertexList = true;        // false: the field is 0
    int vertexSets = 2;            // records before the end record
    int shareVertexSetsWith = -1;  // index of an earlier List model whose vertex-set list is used
    uint32_t shareVertexSetsFrom = 0;
    bool vertexData = true;        // false: the vertex sets' data fields are 0
    int16_t firstMeshCount = 1, secondMeshCount = 1;
    int shareMeshesWith = -1;      // index of an earlier List model whose first mesh array is used
    uint32_t shareMeshesFrom = 0;
    bool meshData = true;          // false: the mesh entries' two fields are 0
};

struct LandObjectDesc {
    int model = -1;     // index into models, -1: none
    int child = -1;     // index into objects, -1: none
    int sibling = -1;
    int32_t advance = 0;
};

struct LandEntryDesc {
    int object = -1;
    uint32_t flags = 0;
};

// A place in the data block that a label names.
struct LandRef {
    enum Kind { Table, Entry, Object, Model, FileOffset } kind = Table;
    uint32_t index = 0;   // entry, object or model index, or the raw file offset
};

struct LandLabelDesc {
    LandRef where;
    std::string name;
};

struct LandChunkDesc {
    uint32_t tag = 0;
    std::vector<uint8_t> data;          // for any tag but "LABL"
    std::vector<LandLabelDesc> labels;  // for "LABL": pairs, end pair, then the names
    bool raw = false;                   // write data as it is, whatever the tag
};

struct LandDescription {
    LandFormat format = LandFormatVariant2;
    int16_t formatModelCount = -1;
    bool entryArray = true;            // false: the entry-array field is 0
    int32_t entryCount = -1;           // -1: entries.size()
    std::vector<LandEntryDesc> entries;
    std::vector<LandObjectDesc> objects;
    std::vector<LandModelDesc> models;
    bool hasTextureName = true;
    std::string textureName = "land_tex";
    bool tableLast = false;            // the land table as the data block's last record, not its first
    uint32_t textureListWord = 0;      // stored as it is
    std::vector<LandChunkDesc> chunks; // in file order, END is added
};

LandChunkDesc TextChunk(uint32_t tag, const std::string& text);

// Where the writer put things: file offsets, for tests that check or damage single fields.
struct LandLayout {
    struct Pointer {
        uint32_t at;       // file offset of the field
        uint32_t target;   // file offset stored in it (0: none)
    };
    uint32_t table = 0, entries = 0, textureName = 0, chunkList = 0, fileSize = 0;
    std::vector<uint32_t> objects, models;
    std::vector<Pointer> pointers;     // every pointer field of every record written
    std::vector<uint32_t> counts;      // 16-bit count fields
    std::vector<uint32_t> chunkSizes;  // size word of each chunk
    std::vector<uint32_t> labelWords;  // both words of every label pair, end pair included
};

std::vector<uint8_t> WriteLandFile(const LandDescription& description, LandLayout* layout = nullptr);
// Writes into a new file of a unique name beside the target, created exclusively, and renames
// it over the target: a failed write leaves no cut file at `path`, an earlier file there stays
// as it was, and no other file is touched. A symbolic link at `path` is followed: the file it
// leads to is replaced and the link stays. On failure, why (if given) says what went wrong.
bool SaveLandFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why = nullptr);
