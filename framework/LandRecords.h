// The host's land table and the records it reaches directly (entries, scene objects), in the
// host's layout (32-bit pointers): velmhaven installs them, the simulated host follows them. A
// land-table file stores them the same way, with file offsets in the pointer fields.
#pragma once
#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "land-table records keep the host's 32-bit layout");

struct SceneObject;

struct LandEntry {
    uint8_t hostFields[16];   // +0x00
    SceneObject* object;      // +0x10
    uint8_t moreFields[8];    // +0x14
    uint32_t flags;           // +0x1C, bit 31: the entry's models are format models
};
static_assert(sizeof(LandEntry) == 32);
static_assert(offsetof(LandEntry, object) == 0x10);
static_assert(offsetof(LandEntry, flags) == 0x1C);

inline constexpr uint32_t kFormatModelFlag = 0x80000000u;

struct LandTable {
    int16_t entryCount;         // +0x00
    int16_t formatModelCount;   // +0x02, -1: each entry's flags say
    uint8_t hostFields[12];     // +0x04
    LandEntry* entries;         // +0x10
    uint32_t hostField14;       // +0x14
    const char* textureName;    // +0x18
    void* textureList;          // +0x1C
};
static_assert(sizeof(LandTable) == 32);
static_assert(offsetof(LandTable, formatModelCount) == 0x02);
static_assert(offsetof(LandTable, entries) == 0x10);
static_assert(offsetof(LandTable, textureName) == 0x18);
static_assert(offsetof(LandTable, textureList) == 0x1C);

struct SceneObject {
    uint32_t hostField00;       // +0x00
    void* model;                // +0x04, format model or BasicModel
    uint8_t hostFields08[16];   // +0x08
    int32_t advance;            // +0x18, moved on by the garden's table hook
    uint8_t hostFields1C[16];   // +0x1C
    SceneObject* child;         // +0x2C
    SceneObject* sibling;       // +0x30
};
static_assert(sizeof(SceneObject) == 52);
static_assert(offsetof(SceneObject, model) == 0x04);
static_assert(offsetof(SceneObject, advance) == 0x18);
static_assert(offsetof(SceneObject, child) == 0x2C);
static_assert(offsetof(SceneObject, sibling) == 0x30);
