// Who wrote which host bytes in the combined run, and the bytes more than one mod wrote:
// functions of the recorded steps.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hostsim/RunRecord.h"

namespace hostsim {

// Which mod wrote a host byte, and how.
struct ByteOwner {
    std::string mod;
    bool code = false;   // through a code patch (or a change in host code), not a plain store
    uint8_t value = 0;   // the last value the mod left there
};
using ByteOwners = std::map<HostAddress, std::vector<ByteOwner>>;

// Every host byte a step wrote belongs to the step's mod: each byte of its process-memory
// writes (changed or not) and each byte it changed otherwise, whole fields where the host
// knows them.
ByteOwners Owners(const CombinedRun& run);

// A run of host bytes that the same several mods wrote, with what each left there.
struct ConflictWrite {
    std::string mod;
    bool code = false;
    std::vector<uint8_t> bytes;
};
struct Conflict {
    HostAddress start = 0;
    uint32_t length = 0;
    std::vector<ConflictWrite> writers;
};
std::vector<Conflict> Conflicts(const ByteOwners& owners);

}  // namespace hostsim
