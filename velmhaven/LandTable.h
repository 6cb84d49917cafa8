// The host's level-geometry records, in the host's layout (32-bit pointers). A land-table
// file stores them the same way, with file offsets in the pointer fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/LandRecords.h"

struct BasicMeshSet {
    uint32_t hostField00;   // +0x00
    void* arrays[5];        // +0x04 .. +0x14
};
static_assert(sizeof(BasicMeshSet) == 24);
static_assert(offsetof(BasicMeshSet, arrays) == 0x04);

// Only the first 22 bytes are read; the host fields after them are the host's.
struct BasicModel {
    void* points;             // +0x00
    void* normals;            // +0x04
    uint32_t hostField08;     // +0x08
    BasicMeshSet* meshSets;   // +0x0C
    void* materials;          // +0x10
    uint16_t meshSetCount;    // +0x14
    uint16_t hostField16;     // +0x16
    uint8_t hostFields18[16]; // +0x18
};
static_assert(sizeof(BasicModel) == 40);
static_assert(offsetof(BasicModel, meshSets) == 0x0C);
static_assert(offsetof(BasicModel, materials) == 0x10);
static_assert(offsetof(BasicModel, meshSetCount) == 0x14);
inline constexpr uint32_t kBasicModelUsed = 0x16;

// Format model of the "SA2LVL" variant: two blocks of host data.
struct BlockModel {
    void* first;               // +0x00
    void* second;              // +0x04
    uint8_t hostFields08[16];  // +0x08
};
static_assert(sizeof(BlockModel) == 24);
static_assert(offsetof(BlockModel, second) == 0x04);
inline constexpr uint32_t kBlockModelUsed = 0x08;

struct VertexSet {
    uint8_t kind;              // +0x00, 0xFF ends the list
    uint8_t hostFields01[7];   // +0x01
    void* data;                // +0x08
    uint32_t hostField0C;      // +0x0C
};
static_assert(sizeof(VertexSet) == 16);
static_assert(offsetof(VertexSet, data) == 0x08);
inline constexpr uint8_t kVertexSetEnd = 0xFF;

struct MeshEntry {
    void* first;           // +0x00
    uint32_t hostField04;  // +0x04
    void* second;          // +0x08
    uint32_t hostField0C;  // +0x0C
};
static_assert(sizeof(MeshEntry) == 16);
static_assert(offsetof(MeshEntry, second) == 0x08);

// Format model of the "SA2BLVL" variant. Only the first 20 bytes are read.
struct ListModel {
    VertexSet* vertexSets;     // +0x00
    uint32_t hostField04;      // +0x04
    MeshEntry* firstMeshes;    // +0x08
    MeshEntry* secondMeshes;   // +0x0C
    int16_t firstMeshCount;    // +0x10
    int16_t secondMeshCount;   // +0x12
    uint8_t hostFields14[12];  // +0x14
};
static_assert(sizeof(ListModel) == 32);
static_assert(offsetof(ListModel, firstMeshes) == 0x08);
static_assert(offsetof(ListModel, secondMeshes) == 0x0C);
static_assert(offsetof(ListModel, firstMeshCount) == 0x10);
static_assert(offsetof(ListModel, secondMeshCount) == 0x12);
inline constexpr uint32_t kListModelUsed = 0x14;

// File header and chunk tags.
inline constexpr uint32_t kMagicWord0Variant1 = 0x4C324153;   // "SA2L"
inline constexpr uint32_t kMagicWord0Variant2 = 0x42324153;   // "SA2B"
inline constexpr uint32_t kMagicLowVariant1 = 0x004C56;       // "VL", 0
inline constexpr uint32_t kMagicLowVariant2 = 0x4C564C;       // "LVL"
inline constexpr uint8_t kLandFileVersion = 3;
inline constexpr uint32_t kLandHeaderSize = 16;

inline constexpr uint32_t kTagEnd = 0x00444E45;    // "END"
inline constexpr uint32_t kTagAuthor = 0x48545541; // "AUTH"
inline constexpr uint32_t kTagTool = 0x4C4F4F54;   // "TOOL"
inline constexpr uint32_t kTagDescription = 0x43534544; // "DESC"
inline constexpr uint32_t kTagLabels = 0x4C42414C; // "LABL"
inline constexpr uint32_t kLabelEnd = 0xFFFFFFFFu;
