// What the reader's walk of the entries' objects tells about the host's walk of them.
//
// The host draws and collides a land table by walking each entry's object with its children
// and siblings, and keeps no record of what it has walked: an object reached two ways is
// walked twice, and a loop never ends. The reader walks the same objects once, in the same
// order (an entry's object, its child tree, then its next sibling), so its own walk finds the
// loops and counts the host's visits: the visits from an object are 1 + those from its child
// + those from its sibling, summed as the walk finishes each object.
#pragma once
#include <cstdint>
#include <vector>

#include "velmhaven/LandTable.h"

// The most objects velmhaven lets the host's walk of all entries visit (2^24). An unshared
// garden visits each object once and would need about 870 MB of objects to reach it; sharing
// multiplies (a chain of n shared pairs doubles n times), so a file of a few kilobytes can
// ask for billions.
inline constexpr uint32_t kMaxGardenWalk = 1u << 24;

// Counts saturate one past the bound, so nothing overflows however the file shares.
inline constexpr uint32_t kWalkCountSaturated = kMaxGardenWalk + 1;
inline uint32_t AddVisits(uint32_t a, uint32_t b) {
    const uint64_t sum = uint64_t{a} + b;
    return sum < kWalkCountSaturated ? static_cast<uint32_t>(sum) : kWalkCountSaturated;
}

struct ObjectWalk {
    uint32_t objects = 0;   // the objects the entries reach through children and siblings
    // The first loop in walk order, by the entry whose walk found it: its first objects, each
    // reached from the one before by its first child (viaChild) or next sibling; the last
    // leads back to loop[0].
    static constexpr int kShownLoop = 8;
    uint32_t loopLength = 0;   // 0: no loop
    int loopEntry = 0;
    const SceneObject* loop[kShownLoop] = {};
    bool viaChild[kShownLoop] = {};
    // Without a loop: the first entry by which the host's walk of the entries so far visits
    // more than kMaxGardenWalk objects (-1: none), and then the object it visits most often
    // (the first such in walk order, parents first) and how often (saturated).
    int pastBound = -1;
    const SceneObject* mostVisited = nullptr;
    uint32_t visits = 0;
};

// The loaded records the counts need: the block (pointers in it are relocated) and the objects
// in the order the walk finished them (children and siblings before the object), as offsets.
struct FinishedObjects {
    const uint8_t* block;
    uint32_t blockSize;
    const LandTable& table;
    const std::vector<uint32_t>& offsets;
};

// With no object reached twice, the walk's own sums are the counts: `entryVisits` holds the
// visits from each entry's object (0 for none).
void CountTreeWalk(const FinishedObjects& f, const std::vector<uint32_t>& entryVisits, ObjectWalk& walk);

// When an object is reached again (shared, or the object of a second entry), the sums need
// the visits of objects finished earlier: one pass over the finished objects in their order,
// numbering them by place in the block, reading each one's child and sibling.
void CountSharedWalk(const FinishedObjects& f, ObjectWalk& walk);
