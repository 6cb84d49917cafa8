// Land-table files of a chosen size in the shapes that matter for the reader's work: the
// dense garden of the benchmark, and the shapes that made a walk quadratic (lists and arrays
// entered again and again from their middles, entries that share one long chain). Used by
// the tests, the benchmark and the fuzzer's large seeds.
#pragma once
#include <cstdint>
#include <vector>

#include "velmhaven/LandTableWriter.h"

enum class LandShape {
    Garden,           // many entries, object trees, shared models and mesh sets, labels
    SuffixLists,      // each list model's vertex-set list starts one record into the one before
    NearbyMeshSets,   // each basic model's mesh-set array starts one element into the one before
    NearbyMeshes,     // the same for list models' mesh arrays
    SharedChains,     // the entries' objects lie along one long child chain
    BigChunks,        // a small garden with one large opaque chunk and a large text chunk
    SmallRecords,     // one child chain of objects, each with its own model of one mesh set
};

const std::vector<LandShape>& AllLandShapes();
const char* LandShapeName(LandShape shape);

// A description whose data block (or, for BigChunks, whose chunks) come to about `bytes`.
LandDescription ShapedLand(LandShape shape, uint32_t bytes);

// The sample garden with objects that make the host's walk of children and siblings loop or
// run away, or that share a subtree moderately (which velmhaven installs).
enum class WalkShape {
    OwnChild,             // entry 0's child object is its own child
    ChildLoopsToParent,   // entry 0's object A has child B, whose next sibling is A
    EntriesAreSiblings,   // the objects of entries 0 and 1 are each other's next siblings
    SiblingRing,          // ten objects below entry 5 whose next siblings come round
    SharedPairs,          // below entry 5, a chain of `pairs` objects whose child and sibling are both the next
    SharedSubtree,        // one subtree of three objects, the child of entries 2, 4 and 5's objects
};
LandDescription WalkGarden(WalkShape shape, int pairs = 24);

// The chunk lists that cost the reader memory beyond the file's size if it keeps what a later
// chunk or label replaces, or pays too much per thing kept: the sample garden followed by
// about `bytes` of chunks, written as bytes (too many chunks for a description).
enum class ChunkShape {
    EmptyChunks,    // empty chunks of one tag: each displaces the one before
    DistinctTags,   // empty chunks each of its own tag: every one is kept
    ManyLabels,     // one label chunk of distinct labels, most of them at one of a few addresses
};
const std::vector<ChunkShape>& AllChunkShapes();
const char* ChunkShapeName(ChunkShape shape);
std::vector<uint8_t> ChunkHeavyLand(ChunkShape shape, uint32_t bytes);
