// Names for the addresses a run met outside the host's fixed range: a loaded mod's image (by
// its symbols), the data module, blocks a mod allocated, records a mod keeps on its heap.
// Recorded with the run, so that reports name the same things the same way on every machine
// and in every run, wherever Windows put them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// A section of an image; read-only data with its bytes as the DLL file holds them.
struct ImageSection {
    std::string name;
    uint32_t rva = 0, size = 0;
    std::vector<uint8_t> readOnlyData;
};

struct NamedRange {
    std::string name;
    uint32_t start = 0, size = 0;
    bool image = false;
    // For an image: (rva, readable name), sorted by rva. An address takes the name of the
    // symbol at or below it in its section.
    std::vector<std::pair<uint32_t, std::string>> symbols;
    std::vector<ImageSection> sections;   // of an image, in rva order
};

struct AddressBook {
    std::vector<NamedRange> ranges;

    // "mod LockCamRoutine()" (a symbol at the address), "mod \"Landtables\\x.bin\"" (a text in
    // read-only data), "mod GardenPointC+0x4" (the symbol below it in its section),
    // "mod .rdata+0xE98" (no symbol below it in its section), "mod +0x40" (outside every
    // section), "kestrun block 1 +0x6"; the host's own addresses by hostsim/host/HostMap.h; "" when
    // nothing names it.
    std::string Name(uint32_t address) const;
};

}  // namespace hostsim
