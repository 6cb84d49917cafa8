/*
 * Turns an address into report text: host addresses go to PlaceName, others to the first recorded
 * range that holds them.
 */
#include "hostsim/AddressBook.h"

#include <algorithm>
#include <cstdio>

#include "hostsim/HostImage.h"
#include "hostsim/HostMap.h"

namespace hostsim {
namespace {

// "+0x6" after a symbol's name; nothing at the symbol itself.
std::string Plus(uint32_t offset) {
    if (offset == 0) return "";
    char b[16];
    std::snprintf(b, sizeof b, "+0x%X", offset);
    return b;
}

}  // namespace

std::string AddressBook::Name(uint32_t address) const {
    if (InHostRange(address)) return PlaceName(address);
    for (const NamedRange& r : ranges) {
        // Testing the start first keeps the unsigned subtraction from wrapping.
        if (address < r.start || address - r.start >= r.size) continue;
        const uint32_t rva = address - r.start;
        auto it = std::upper_bound(r.symbols.begin(), r.symbols.end(), rva,
                                   [](uint32_t v, const std::pair<uint32_t, std::string>& s) { return v < s.first; });
        // With symbols at 0x10 and 0x40, rva 0x46 takes the second plus "+0x6"; rva 0x8 precedes
        // both and gets a bare offset.
        if (it != r.symbols.begin()) {
            --it;
            return r.name + " " + it->second + Plus(rva - it->first);
        }
        // An image keeps its offset even at its base, as " +0x0".
        if (rva == 0 && !r.image) return r.name;
        char offset[24];
        std::snprintf(offset, sizeof offset, " +0x%X", rva);
        return r.name + offset;
    }
    return "";
}

}  // namespace hostsim
