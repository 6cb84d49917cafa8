// The start records handed to the loader's SetCharacterStart and SetCharacterAltStart, in
// the loader's layout: velmorb hands them over, the simulated loader records them.
#pragma once
#include <cstddef>
#include <cstdint>

struct CharacterStartRecord {
    int16_t stage;          // +0x00
    uint16_t angles[3];     // +0x02
    float positions[3][3];  // +0x08: three x, y, z
};
static_assert(sizeof(CharacterStartRecord) == 44);
static_assert(offsetof(CharacterStartRecord, angles) == 2);
static_assert(offsetof(CharacterStartRecord, positions) == 8);

struct AltStartRecord {
    int16_t stage;          // +0x00
    uint16_t angles[3];     // +0x02
    float positions[2][3];  // +0x08: two x, y, z
};
static_assert(sizeof(AltStartRecord) == 32);
static_assert(offsetof(AltStartRecord, positions) == 8);
