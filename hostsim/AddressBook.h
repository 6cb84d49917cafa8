// Names for the addresses a run met outside the host's fixed range: a loaded mod's image (by
// its symbols), the data module, blocks a mod allocated, records a mod keeps on its heap.
// Recorded with the run, so that reports name the same things the same way on every machine
// and in every run, wherever Windows put them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

struct NamedRange {
    std::string name;
    uint32_t start = 0, size = 0;
    bool image = false;
    // For an image: (rva, readable name), sorted by rva. An address takes the name of the
    // symbol at or below it.
    std::vector<std::pair<uint32_t, std::string>> symbols;
};

struct AddressBook {
    std::vector<NamedRange> ranges;

    // "mod LockCamRoutine()", "mod GardenPointC+0x4", "mod +0x1E90" (an image without
    // symbols), "kestrun block 1 +0x6"; the host's own addresses by hostsim/HostMap.h; "" when
    // nothing names it.
    std::string Name(uint32_t address) const;
};

}  // namespace hostsim
