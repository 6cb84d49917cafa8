// Two scripts compared field by field, floats by their bits (a NaN equals itself), each
// difference named by frame and field.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hostsim/host/PlayScript.h"

inline uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline void ExpectSameFrames(const std::vector<hostsim::FrameState>& want, const std::vector<hostsim::FrameState>& got) {
    // The loop indexes got by want's length, so a size mismatch has to end the function here.
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const hostsim::FrameState &a = want[i], &b = got[i];
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(a.label, b.label);
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.stage, b.stage);
        EXPECT_EQ(a.characterNumber, b.characterNumber);
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE("player " + std::to_string(p + 1));
            const hostsim::PlayerState &x = a.players[p], &y = b.players[p];
            EXPECT_EQ(x.present, y.present);
            EXPECT_EQ(x.action, y.action);
            EXPECT_EQ(Bits(x.x), Bits(y.x));
            EXPECT_EQ(Bits(x.y), Bits(y.y));
            EXPECT_EQ(Bits(x.z), Bits(y.z));
            EXPECT_EQ(Bits(x.speedX), Bits(y.speedX));
            EXPECT_EQ(Bits(x.speedY), Bits(y.speedY));
            EXPECT_EQ(x.character, y.character);
            EXPECT_EQ(x.buttonsA, y.buttonsA);
            EXPECT_EQ(x.buttonsB, y.buttonsB);
        }
        // The coordinates are compared even when neither frame places the camera, so a state built
        // by hand must leave them at their defaults if setCamera is false.
        EXPECT_EQ(a.setCamera, b.setCamera);
        EXPECT_EQ(Bits(a.cameraX), Bits(b.cameraX));
        EXPECT_EQ(Bits(a.cameraY), Bits(b.cameraY));
        EXPECT_EQ(Bits(a.cameraZ), Bits(b.cameraZ));
        EXPECT_EQ(a.colourPhase, b.colourPhase);
        EXPECT_EQ(a.colourStep, b.colourStep);
    }
}
