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
};

const std::vector<LandShape>& AllLandShapes();
const char* LandShapeName(LandShape shape);

// A description whose data block (or, for BigChunks, whose chunks) come to about `bytes`.
LandDescription ShapedLand(LandShape shape, uint32_t bytes);
