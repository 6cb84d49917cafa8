// Records every store to chosen host words while armed: the pages holding them are made
// read-only, each faulting store is let through by one single step and then logged with the
// value it left. This counts stores that write the value already there, which a comparison
// of memory before and after a frame cannot see.
#pragma once
#include <cstdint>
#include <vector>

namespace watch {

struct Store {
    uint32_t address;   // the watched word (or half-word) written
    uint32_t value;     // the 32 bits at that address after the store
    uint64_t sequence;  // in the order of hostsim's call log
};

// Words to watch (addresses of 4-byte or 2-byte items); replaces the previous set.
void SetWatched(const std::vector<uint32_t>& addresses);
void Arm();
void Disarm();
const std::vector<Store>& Stores();
void Clear();

}  // namespace watch
