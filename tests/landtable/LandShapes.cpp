#include "tests/landtable/LandShapes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "velmhaven/SampleGarden.h"

namespace {

constexpr uint32_t kMaxEntries = 32767;

// The benchmark's garden: entries of `perEntry` objects (two children down, one sibling
// across), models shared by pairs of objects, basic models with 2 to 5 mesh sets (every
// eighth reusing the mesh sets of the one four before), list models for every fourth entry.
LandDescription Garden(uint32_t objects) {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = -1;
    const uint32_t entries = std::clamp<uint32_t>(objects / 24, 1, kMaxEntries);
    const uint32_t perEntry = std::max<uint32_t>(24, (objects + entries - 1) / entries);
    std::vector<int> basicModels;
    int lastBasic = -1, lastList = -1;
    for (uint32_t e = 0; e < entries; ++e) {
        const bool format = e % 4 == 3;
        d.entries.push_back({static_cast<int>(d.objects.size()), (format ? kFormatModelFlag : 0u) | (e & 0xFF)});
        const int first = static_cast<int>(d.objects.size());
        for (uint32_t k = 0; k < perEntry; ++k) {
            LandObjectDesc o;
            const int self = first + static_cast<int>(k);
            if (k + 1 < perEntry) (k % 3 == 2 ? o.sibling : o.child) = self + 1;
            int& last = format ? lastList : lastBasic;
            if (k % 2 == 1 && last >= 0) {
                o.model = last;
            } else {
                LandModelDesc m;
                const int index = static_cast<int>(d.models.size());
                if (format) {
                    m.kind = LandModelKind::List;
                    m.vertexSets = 2 + index % 3;
                    m.firstMeshCount = static_cast<int16_t>(1 + index % 3);
                    m.secondMeshCount = static_cast<int16_t>(index % 2);
                } else {
                    m.meshSetCount = static_cast<uint16_t>(2 + basicModels.size() % 4);
                    if (basicModels.size() >= 4 && basicModels.size() % 8 == 0)
                        m.shareMeshSetsWith = basicModels[basicModels.size() - 4];
                    basicModels.push_back(index);
                }
                d.models.push_back(m);
                o.model = last = index;
            }
            o.advance = static_cast<int32_t>(k);
            d.objects.push_back(o);
        }
    }
    d.textureName = "garden_tex";
    d.chunks.push_back(TextChunk(kTagAuthor, "shapes"));
    d.chunks.push_back(TextChunk(kTagTool, "LandShapes"));
    d.chunks.push_back(TextChunk(kTagDescription, "garden of " + std::to_string(d.objects.size()) + " objects"));
    LandChunkDesc labels;
    labels.tag = kTagLabels;
    labels.labels.push_back({{LandRef::Table, 0}, "landtable"});
    for (uint32_t i = 0; i < d.objects.size(); i += 16)
        labels.labels.push_back({{LandRef::Object, i}, "object_" + std::to_string(i)});
    d.chunks.push_back(labels);
    LandChunkDesc opaque;
    opaque.tag = 0x4E584554;   // "TEXN": kept as raw bytes
    opaque.data.assign(4096, 0x5A);
    d.chunks.push_back(opaque);
    return d;
}

// n objects in one sibling chain, object i with model i; the first four are also entries 0
// to 3, so velmhaven would install the file.
LandDescription Chain(uint32_t n, bool formatModels) {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = formatModels ? -1 : 0;
    for (uint32_t i = 0; i < n; ++i)
        d.objects.push_back({static_cast<int>(i), -1, i + 1 < n ? static_cast<int>(i + 1) : -1, 0});
    for (uint32_t i = 0; i < std::min<uint32_t>(n, 4); ++i)
        d.entries.push_back({static_cast<int>(i), formatModels ? kFormatModelFlag : 0u});
    return d;
}

// Model i enters model 0's list or array at element i. The elements' fields are 0, so no
// field is relocated twice and the file is sound: only the work shows the sharing.
LandDescription SuffixLists(uint32_t n) {
    LandDescription d = Chain(n, true);
    for (uint32_t i = 0; i < n; ++i) {
        LandModelDesc m;
        m.kind = LandModelKind::List;
        m.vertexSets = static_cast<int>(n);
        m.vertexData = false;
        m.firstMeshCount = m.secondMeshCount = 0;
        if (i) m.shareVertexSetsWith = 0, m.shareVertexSetsFrom = i;
        d.models.push_back(m);
    }
    return d;
}

// Counts are 16-bit, so the models come in groups as long as the largest count: the first
// model of a group owns the array, model k of the group enters it at element k and runs to
// the group's end. `share(model, count, owner, from)` sets the array of one model.
template <class Share>
LandDescription Nearby(uint32_t n, bool formatModels, uint32_t group, Share share) {
    LandDescription d = Chain(n, formatModels);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t owner = i / group * group, size = std::min(group, n - owner);
        LandModelDesc m;
        share(m, size - (i - owner), i == owner ? -1 : static_cast<int>(owner), i - owner);
        d.models.push_back(m);
    }
    return d;
}

LandDescription NearbyMeshSets(uint32_t n) {
    return Nearby(n, false, 0xFFFF, [](LandModelDesc& m, uint32_t count, int owner, uint32_t from) {
        m.arrays = false;
        m.meshSetData = false;
        m.meshSetCount = static_cast<uint16_t>(count);
        m.shareMeshSetsWith = owner, m.shareMeshSetsFrom = from;
    });
}

LandDescription NearbyMeshes(uint32_t n) {
    return Nearby(n, true, 0x7FFF, [](LandModelDesc& m, uint32_t count, int owner, uint32_t from) {
        m.kind = LandModelKind::List;
        m.vertexList = false;
        m.meshData = false;
        m.firstMeshCount = static_cast<int16_t>(count);
        m.secondMeshCount = 0;
        m.shareMeshesWith = owner, m.shareMeshesFrom = from;
    });
}

// One child chain of n objects with one shared model; entry j starts j/E of the way down.
LandDescription SharedChains(uint32_t n) {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = 0;
    LandModelDesc basic;
    basic.meshSetCount = 2;
    d.models = {basic};
    for (uint32_t i = 0; i < n; ++i) d.objects.push_back({0, i + 1 < n ? static_cast<int>(i + 1) : -1, -1, 0});
    const uint32_t entries = std::clamp<uint32_t>(n, 1, kMaxEntries);
    for (uint32_t j = 0; j < entries; ++j)
        d.entries.push_back({static_cast<int>(static_cast<uint64_t>(j) * n / entries), 0});
    return d;
}

// A child chain, each object with its own basic model whose one mesh set is its own array: the
// deepest walk stack and one array per object, for the walk's bookkeeping at its largest.
LandDescription SmallRecords(uint32_t n) {
    LandDescription d = SharedChains(n);
    d.entries.resize(std::min<size_t>(d.entries.size(), 4));
    for (uint32_t j = 0; j < d.entries.size(); ++j) d.entries[j].object = static_cast<int>(j);
    d.models.clear();
    for (uint32_t i = 0; i < n; ++i) {
        LandModelDesc m;
        m.meshSetCount = 1;
        m.arrays = false;
        m.meshSetData = false;
        d.models.push_back(m);
        d.objects[i].model = static_cast<int>(i);
    }
    return d;
}

LandDescription BigChunks(uint32_t bytes) {
    LandDescription d = SampleGarden();
    LandChunkDesc opaque;
    opaque.tag = 0x47494642;   // "BFIG"
    opaque.data.resize(bytes / 2);
    for (size_t i = 0; i < opaque.data.size(); ++i) opaque.data[i] = static_cast<uint8_t>(i * 131);
    d.chunks.push_back(opaque);
    d.chunks.push_back(TextChunk(kTagDescription, std::string(bytes / 2, 'd')));
    return d;
}

LandDescription Make(LandShape shape, uint32_t units) {
    switch (shape) {
    case LandShape::Garden: return Garden(units);
    case LandShape::SuffixLists: return SuffixLists(units);
    case LandShape::NearbyMeshSets: return NearbyMeshSets(units);
    case LandShape::NearbyMeshes: return NearbyMeshes(units);
    case LandShape::SharedChains: return SharedChains(units);
    case LandShape::BigChunks: return BigChunks(units);
    case LandShape::SmallRecords: return SmallRecords(units);
    }
    return Garden(units);
}

}  // namespace

const std::vector<LandShape>& AllLandShapes() {
    static const std::vector<LandShape> all = {LandShape::Garden,       LandShape::SuffixLists,
                                               LandShape::NearbyMeshSets, LandShape::NearbyMeshes,
                                               LandShape::SharedChains, LandShape::BigChunks,
                                               LandShape::SmallRecords};
    return all;
}

const char* LandShapeName(LandShape shape) {
    switch (shape) {
    case LandShape::Garden: return "garden";
    case LandShape::SuffixLists: return "suffix-lists";
    case LandShape::NearbyMeshSets: return "nearby-mesh-sets";
    case LandShape::NearbyMeshes: return "nearby-meshes";
    case LandShape::SharedChains: return "shared-chains";
    case LandShape::BigChunks: return "big-chunks";
    case LandShape::SmallRecords: return "small-records";
    }
    return "?";
}

LandDescription ShapedLand(LandShape shape, uint32_t bytes) {
    if (shape == LandShape::BigChunks) return BigChunks(bytes);
    // Bytes per unit from a small sample, then once more from the first full-size try (entry
    // counts stop growing at their limit, so the shapes do not grow quite evenly).
    uint32_t units = 2400;
    for (int pass = 0; pass < 2; ++pass) {
        LandLayout layout;
        WriteLandFile(Make(shape, units), &layout);
        const double perUnit = static_cast<double>(layout.chunkList - kLandHeaderSize) / units;
        units = std::max<uint32_t>(4, static_cast<uint32_t>(bytes / perUnit));
    }
    return Make(shape, units);
}

LandDescription WalkGarden(WalkShape shape, int pairs) {
    LandDescription d = SampleGarden();
    std::vector<LandObjectDesc>& o = d.objects;
    const int added = static_cast<int>(o.size());
    const int basicModel = 3;   // objects added below entries without format models get a basic model
    switch (shape) {
    case WalkShape::OwnChild: o[6].child = 6; break;
    case WalkShape::ChildLoopsToParent: o[6].sibling = 0; break;
    case WalkShape::EntriesAreSiblings: o[0].sibling = 1, o[1].sibling = 0; break;
    case WalkShape::SiblingRing:
        for (int i = 0; i < 10; ++i) o.push_back({basicModel, -1, added + (i + 1) % 10, 0});
        o[5].child = added;
        break;
    case WalkShape::SharedPairs:
        for (int i = 0; i < pairs; ++i) {
            const int next = i + 1 < pairs ? added + i + 1 : -1;
            o.push_back({basicModel, next, next, 0});
        }
        o[5].child = added;
        break;
    case WalkShape::SharedSubtree:
        o.push_back({basicModel, added + 1, -1, 0});
        o.push_back({basicModel, -1, added + 2, 0});
        o.push_back({basicModel, -1, -1, 0});
        for (int e : {2, 4, 5}) o[e].child = added;
        break;
    }
    return d;
}

const std::vector<ChunkShape>& AllChunkShapes() {
    static const std::vector<ChunkShape> all = {ChunkShape::EmptyChunks, ChunkShape::DistinctTags,
                                                ChunkShape::ManyLabels};
    return all;
}

const char* ChunkShapeName(ChunkShape shape) {
    switch (shape) {
    case ChunkShape::EmptyChunks: return "empty-chunks";
    case ChunkShape::DistinctTags: return "distinct-tags";
    case ChunkShape::ManyLabels: return "many-labels";
    }
    return "?";
}

std::vector<uint8_t> ChunkHeavyLand(ChunkShape shape, uint32_t bytes) {
    LandLayout layout;
    std::vector<uint8_t> file = WriteLandFile(SampleGarden(), &layout);
    file.resize(layout.chunkList);   // the sample's own chunks go
    file.reserve(layout.chunkList + bytes + 16);
    auto put32 = [&](uint32_t v) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        file.insert(file.end(), p, p + 4);
    };
    if (shape == ChunkShape::ManyLabels) {
        // Pairs, the end pair, then the names "L0000000" and on (9 bytes each): 17 bytes a label.
        const uint32_t n = bytes / 17, namesAt = n * 8 + 8;
        put32(kTagLabels);
        put32(namesAt + n * 9);
        const uint32_t places = std::min<uint32_t>(layout.chunkList - kLandHeaderSize, 4096);
        for (uint32_t i = 0; i < n; ++i) {
            put32(kLandHeaderSize + i % places);
            put32(namesAt + i * 9);
        }
        put32(kLabelEnd);
        put32(kLabelEnd);
        for (uint32_t i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "L%07u", i % 10000000);
            file.insert(file.end(), name, name + 9);
        }
    } else {
        for (uint32_t i = 0; i < bytes / 8; ++i) {
            put32(shape == ChunkShape::EmptyChunks ? 0x59544D45u : 0x01000000u + i);   // "EMTY"
            put32(0);
        }
    }
    put32(kTagEnd);
    return file;
}
