#include "hostsim/host/AddressBook.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"

namespace hostsim {
namespace {

// "+0x6" after a symbol's name; nothing at the symbol itself.
std::string Plus(uint32_t offset) {
    if (offset == 0) return "";
    char b[16];
    std::snprintf(b, sizeof b, "+0x%X", offset);
    return b;
}

bool Inside(const ImageSection& s, uint32_t rva) { return rva >= s.rva && rva - s.rva < s.size; }

const ImageSection* SectionAt(const NamedRange& r, uint32_t rva) {
    for (const ImageSection& s : r.sections)
        if (Inside(s, rva)) return &s;
    return nullptr;
}

// A text of at least four printable characters and its NUL starting at rva of read-only data,
// quoted (cut after 60 characters); "" otherwise. Read-only texts never change, so they name
// their address the same way in every build and on every machine.
std::string QuotedText(const ImageSection& s, uint32_t rva) {
    constexpr size_t kShown = 60;
    std::string text;
    for (size_t i = rva - s.rva; i < s.readOnlyData.size(); ++i) {
        const uint8_t c = s.readOnlyData[i];
        if (c == 0) {
            if (text.size() < 4) return "";
            return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "\"";
        }
        if (c < 0x20 || c > 0x7E) return "";
        text += static_cast<char>(c);
    }
    return "";
}

}  // namespace

std::string AddressBook::Name(uint32_t address) const {
    if (InHostRange(address)) return PlaceName(address);
    for (const NamedRange& r : ranges) {
        if (address < r.start || address - r.start >= r.size) continue;
        const uint32_t rva = address - r.start;
        const ImageSection* section = SectionAt(r, rva);
        auto it = std::upper_bound(r.symbols.begin(), r.symbols.end(), rva,
                                   [](uint32_t v, const std::pair<uint32_t, std::string>& s) { return v < s.first; });
        // The symbol below, when it lies in the address's section: a linker marker at the end
        // of the section before names nothing here.
        const std::pair<uint32_t, std::string>* below = nullptr;
        if (it != r.symbols.begin() && (r.sections.empty() || (section && Inside(*section, std::prev(it)->first))))
            below = &*std::prev(it);
        if (below && below->first == rva) return r.name + " " + below->second;
        if (section) {
            const std::string text = QuotedText(*section, rva);
            if (!text.empty()) return r.name + " " + text;
        }
        if (below) return r.name + " " + below->second + Plus(rva - below->first);
        if (section) return r.name + " " + section->name + Plus(rva - section->rva);
        if (rva == 0 && !r.image) return r.name;
        char offset[24];
        std::snprintf(offset, sizeof offset, " +0x%X", rva);
        return r.name + offset;
    }
    return "";
}

}  // namespace hostsim
