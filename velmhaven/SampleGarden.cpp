#include "velmhaven/SampleGarden.h"

// Six entries, "SA2BLVL" variant: list models on the flagged entries, basic models on the
// others, one shared model of each kind, children and siblings. Entry 3 carries the format flag
// that the installer clears.
LandDescription SampleGarden() {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = -1;
    d.textureName = "velm_ghero_tex";

    LandModelDesc list;
    list.kind = LandModelKind::List;
    list.vertexSets = 2;
    list.firstMeshCount = 2;
    list.secondMeshCount = 1;
    LandModelDesc smallList = list;
    smallList.vertexSets = 1;
    smallList.secondMeshCount = 0;
    LandModelDesc basic;
    basic.meshSetCount = 2;
    LandModelDesc plain;
    plain.meshSetCount = 1;
    d.models = {list, smallList, basic, plain, basic};

    d.objects = {
        {0, 6, -1, 0},    // 0: entry 0, ground, with a child
        {1, -1, -1, 0},   // 1: entry 1
        {2, -1, 7, 0},    // 2: entry 2, with a sibling
        {0, -1, -1, 0},   // 3: entry 3, shares entry 0's model
        {2, -1, -1, 0},   // 4: entry 4, shares entry 2's model
        {4, -1, -1, 0},   // 5: entry 5
        {0, -1, -1, 0},   // 6: child of object 0
        {3, -1, -1, 0},   // 7: sibling of object 2
    };
    d.entries = {
        {0, kFormatModelFlag | 0x1},
        {1, kFormatModelFlag | 0x1},
        {2, 0x2},
        {3, kFormatModelFlag | 0x5},
        {4, 0x2},
        {5, 0x2},
    };
    d.chunks.push_back(TextChunk(kTagAuthor, "The velmhaven developers"));
    d.chunks.push_back(TextChunk(kTagTool, "lvltool sample"));
    d.chunks.push_back(TextChunk(kTagDescription, "Placeholder hero garden: six entries, both model kinds."));
    LandChunkDesc labels;
    labels.tag = kTagLabels;
    labels.labels = {
        {{LandRef::Table, 0}, "velm_garden_landtable"},
        {{LandRef::Object, 0}, "velm_garden_ground"},
        {{LandRef::Object, 3}, "velm_garden_river"},
        {{LandRef::Model, 2}, "velm_garden_basic_model"},
    };
    d.chunks.push_back(labels);
    return d;
}
