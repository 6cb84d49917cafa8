// What velmhaven's inspection records while the mod is loaded (hostsim/mods/velmhaven/Profile.cpp)
// for its report sections: the land table as the data module holds it, its entries' objects and
// the host objects Init wrote. Plain values; pointers are kept as numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/LandRecords.h"

namespace hostsim {

struct VelmhavenFacts {
    bool landTableFound = false;
    LandTable landTable{};              // objLandTableHero of the data module
    struct Entry {
        LandEntry entry;
        SceneObject object;             // the entry's object (zero when it has none)
    };
    std::vector<Entry> entries;         // at most 8
    struct HostObject {
        std::string name;
        uint32_t address;
        SceneObject object;
    };
    std::vector<HostObject> hostObjects;   // the six garden objects HostLookupData finds
    uint32_t textureListEntries = 0;       // first word of the hero garden texture list
};

}  // namespace hostsim
