// fuzz_make_seeds DIR: writes the land-table seed corpus with our own writer. Each seed is
// small and shows one shape the reader must walk: both variants, both model kinds, shared
// records, children and siblings, empty and negative counts, labels and opaque chunks, and
// object loops and sharing that velmhaven's rule refuses.
// fuzz_make_seeds --large BYTES DIR: every shape of LandShapes.h at about BYTES (the record
// shapes and the chunk lists of many chunks or labels), for the inputs of realistic and large
// size (written into the build tree, never committed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/landtable/LandShapes.h"
#include "velmhaven/LandTableWriter.h"
#include "velmhaven/SampleGarden.h"

namespace {

LandModelDesc Format(LandFormat f) {
    LandModelDesc m;
    m.kind = f == LandFormatVariant1 ? LandModelKind::Block : LandModelKind::List;
    m.vertexSets = 1;
    m.firstMeshCount = 1;
    m.secondMeshCount = 0;
    return m;
}

LandDescription Small(LandFormat f) {
    LandDescription d;
    d.format = f;
    d.formatModelCount = 1;
    d.models = {Format(f), LandModelDesc{}};
    d.models[1].meshSetCount = 1;
    d.objects = {{0, 2, -1, 0}, {1, -1, -1, 0}, {0, -1, -1, 0}};
    d.entries = {{0, 0}, {1, 0}};
    d.textureName = "t";
    d.chunks.push_back(TextChunk(kTagAuthor, "a"));
    LandChunkDesc labels;
    labels.tag = kTagLabels;
    labels.labels = {{{LandRef::Object, 1}, "o"}, {{LandRef::Table, 0}, "t"}};
    d.chunks.push_back(labels);
    LandChunkDesc other;
    other.tag = 0x41544144;   // "DATA"
    other.data = {1, 2, 3};
    d.chunks.push_back(other);
    return d;
}

// Flags decide per entry (count -1), a chain of children and siblings, shared mesh sets.
LandDescription Flagged(LandFormat f) {
    LandDescription d;
    d.format = f;
    d.formatModelCount = -1;
    LandModelDesc basic;
    basic.meshSetCount = 2;
    LandModelDesc shared = basic;
    shared.shareMeshSetsWith = 1;
    LandModelDesc list = Format(f);
    list.vertexSets = 3;
    list.secondMeshCount = 2;
    d.models = {list, basic, shared};
    d.objects = {{0, 1, 3, 0}, {1, 2, -1, 0}, {2, -1, -1, 0}, {1, -1, -1, 0}};
    d.entries = {{0, kFormatModelFlag}, {3, 0}, {1, 0}};
    d.chunks.push_back(TextChunk(kTagTool, "seed"));
    d.chunks.push_back(TextChunk(kTagDescription, "flags"));
    return d;
}

// Counts and fields at their edges: no entry array, empty arrays, no texture name.
LandDescription Edges(LandFormat f, int which) {
    LandDescription d;
    d.format = f;
    d.formatModelCount = 0;
    LandModelDesc empty;
    empty.meshSetCount = 0;
    empty.arrays = false;
    LandModelDesc list = Format(f);
    list.vertexSets = 0;
    list.firstMeshCount = 0;
    d.models = {empty, list};
    d.objects = {{0, -1, -1, 0}, {1, -1, -1, 0}};
    d.entries = {{0, 0}, {1, 0}};
    switch (which) {
    case 0: d.entryArray = false; break;
    case 1: d.entryCount = -3; break;
    case 2: d.hasTextureName = false; d.formatModelCount = 2; break;
    default: d.entries.clear(); d.objects.clear(); d.models.clear(); break;
    }
    return d;
}

bool Save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    std::string why;
    if (SaveLandFile(path, bytes, &why)) return true;
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

bool Save(const std::string& dir, const std::string& name, const LandDescription& d) {
    return Save(dir, name, WriteLandFile(d));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--large") == 0) {
        const uint32_t bytes = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
        bool ok = bytes > 0;
        for (LandShape shape : AllLandShapes())
            ok &= Save(argv[3], std::string(LandShapeName(shape)) + "-" + argv[2], ShapedLand(shape, bytes));
        for (ChunkShape shape : AllChunkShapes())
            ok &= Save(argv[3], std::string(ChunkShapeName(shape)) + "-" + argv[2], ChunkHeavyLand(shape, bytes));
        return ok ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR | --large BYTES DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = Save(dir, "sample-garden.sa2blvl", SampleGarden());
    // Loops and sharing the installer's rule refuses, and a shared subtree it accepts.
    const struct {
        const char* name;
        WalkShape shape;
    } walks[] = {{"own-child", WalkShape::OwnChild},           {"child-loop", WalkShape::ChildLoopsToParent},
                 {"sibling-entries", WalkShape::EntriesAreSiblings}, {"sibling-ring", WalkShape::SiblingRing},
                 {"shared-pairs", WalkShape::SharedPairs},     {"shared-subtree", WalkShape::SharedSubtree}};
    for (const auto& w : walks) ok &= Save(dir, std::string("walk-") + w.name, WalkGarden(w.shape));
    for (LandFormat f : {LandFormatVariant1, LandFormatVariant2}) {
        const std::string v = f == LandFormatVariant1 ? "v1" : "v2";
        ok &= Save(dir, "small-" + v, Small(f));
        ok &= Save(dir, "flagged-" + v, Flagged(f));
        for (int i = 0; i < 4; ++i) ok &= Save(dir, "edges" + std::to_string(i) + "-" + v, Edges(f, i));
    }
    return ok ? 0 : 1;
}
