// Host records the mods read and write, in the host's layout: the mods, the simulated host and
// the tests all use these. Only the fields some code uses have names; the rest is the host's.
#pragma once
#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "host records keep the host's 32-bit layout");

// A player's entity record (element of HostPlayerEntity).
struct HostEntityRecord {
    int8_t action;        // +0x00
    uint8_t host01[3];
    int16_t field04;      // +0x04
    uint8_t host06[2];
    int32_t field08;      // +0x08
    int32_t field0C;      // +0x0C
    int32_t field10;      // +0x10
    float x, y, z;        // +0x14, +0x18 (height), +0x1C
};
static_assert(sizeof(HostEntityRecord) == 0x20);
static_assert(offsetof(HostEntityRecord, field04) == 0x04 && offsetof(HostEntityRecord, field08) == 0x08);
static_assert(offsetof(HostEntityRecord, field0C) == 0x0C && offsetof(HostEntityRecord, field10) == 0x10);
static_assert(offsetof(HostEntityRecord, x) == 0x14 && offsetof(HostEntityRecord, y) == 0x18 &&
              offsetof(HostEntityRecord, z) == 0x1C);

// A player's motion record (element of HostPlayerMotion).
struct HostMotionRecord {
    uint8_t host00;
    int8_t character;     // +0x01
    uint8_t host02;
    int8_t field03;       // +0x03
    uint8_t host04[0x60];
    float speedX;         // +0x64
    float speedY;         // +0x68
};
static_assert(sizeof(HostMotionRecord) == 0x6C);
static_assert(offsetof(HostMotionRecord, character) == 0x01 && offsetof(HostMotionRecord, field03) == 0x03);
static_assert(offsetof(HostMotionRecord, speedX) == 0x64 && offsetof(HostMotionRecord, speedY) == 0x68);

// HostCamera.
struct HostCameraRecord {
    int32_t field00;      // +0x000
    uint8_t host004[0x190];
    float x, y, z;        // +0x194, +0x198 (height), +0x19C
};
static_assert(sizeof(HostCameraRecord) == 0x1A0);
static_assert(offsetof(HostCameraRecord, x) == 0x194 && offsetof(HostCameraRecord, y) == 0x198 &&
              offsetof(HostCameraRecord, z) == 0x19C);

// One of the 528-byte records HostDistanceColour points to.
struct HostDistanceColourRecord {
    uint32_t host00;
    int32_t colour;       // +0x04, 0x00RRGGBB
    float farDistance;    // +0x08
    float nearDistance;   // +0x0C
    uint8_t host10[0x200];
};
static_assert(sizeof(HostDistanceColourRecord) == 0x210);
static_assert(offsetof(HostDistanceColourRecord, colour) == 0x04);
static_assert(offsetof(HostDistanceColourRecord, farDistance) == 0x08);
static_assert(offsetof(HostDistanceColourRecord, nearDistance) == 0x0C);

// A player's HostController; the two are 0x34 bytes apart.
struct HostController {
    uint32_t buttonsA;    // +0x00
    uint32_t host04;
    uint32_t buttonsB;    // +0x08
};
static_assert(sizeof(HostController) == 12 && offsetof(HostController, buttonsB) == 8);

// The state record of a detoured cue routine's object record. Byte +0 is read as a signed
// flag index by the cue window and as an unsigned kind by the player cue.
struct HostCueState {
    union {
        int8_t flagIndex;   // +0x000
        uint8_t kind;
    };
    int8_t playerNumber;    // +0x001, element of HostPlayerMotion
    uint8_t host002;
    int8_t selector;        // +0x003
    int32_t event;          // +0x004
    uint8_t host008[0x170];
    int16_t number;         // +0x178, state number
    uint8_t host17A[0x0A];
    float windowValue;      // +0x184
};
static_assert(sizeof(HostCueState) == 0x188);
static_assert(offsetof(HostCueState, playerNumber) == 0x001 && offsetof(HostCueState, selector) == 0x003);
static_assert(offsetof(HostCueState, event) == 0x004 && offsetof(HostCueState, number) == 0x178);
static_assert(offsetof(HostCueState, windowValue) == 0x184);

// The one stack argument of the detoured cue routines.
struct HostCueObject {
    uint8_t host00[0x34];
    uint32_t positioned;    // +0x34, address of the positioned record
    uint8_t host38[8];
    HostCueState* state;    // +0x40
};
static_assert(sizeof(HostCueObject) == 0x44);
static_assert(offsetof(HostCueObject, positioned) == 0x34 && offsetof(HostCueObject, state) == 0x40);

// The records 12 bytes apart that point the host at its story sequences.
struct HostSequenceRecord {
    uint32_t word;          // +0x00, a host word
    uint32_t table;         // +0x04, address of a sequence table
    uint32_t host08;
};
static_assert(sizeof(HostSequenceRecord) == 12 && offsetof(HostSequenceRecord, table) == 4);

// One entry of HostPhysicsTable: 33 words, word 0 an integer, words 1 to 32 floats.
struct HostPhysicsRecord {
    uint32_t words[33];
};
static_assert(sizeof(HostPhysicsRecord) == 132);

// An entry of the garden's point tables.
struct HostFloat3 {
    float x, y, z;
};
static_assert(sizeof(HostFloat3) == 12);
