// The two stage-31 start records handed to the loader for characters 0..7.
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

inline constexpr CharacterStartRecord kCharacterStart = {
    31, {0xC225, 0xC225, 0xC225},
    {{-54.789127f, 835.5946f, 54.22697f}, {-54.789127f, 835.5946f, 54.22697f}, {-19.789127f, 835.5946f, 54.22697f}}};

inline constexpr AltStartRecord kAltStart = {
    31, {0, 0, 0}, {{-54.789127f, 809.5946f, 54.22697f}, {-54.789127f, 809.5946f, 54.22697f}}};

inline constexpr int kStartCharacters = 8;   // characters 0..7
