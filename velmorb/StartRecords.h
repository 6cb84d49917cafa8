// The two stage-31 start records handed to the loader for characters 0..7.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/StartRecords.h"

inline constexpr CharacterStartRecord kCharacterStart = {
    31, {0xC225, 0xC225, 0xC225},
    {{-54.789127f, 835.5946f, 54.22697f}, {-54.789127f, 835.5946f, 54.22697f}, {-19.789127f, 835.5946f, 54.22697f}}};

inline constexpr AltStartRecord kAltStart = {
    31, {0, 0, 0}, {{-54.789127f, 809.5946f, 54.22697f}, {-54.789127f, 809.5946f, 54.22697f}}};

inline constexpr int kStartCharacters = 8;   // characters 0..7
