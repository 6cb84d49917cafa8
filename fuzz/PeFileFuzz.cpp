// Bytes -> the PE reader, in memory and through a file: the layout, sections, exports and
// symbols of whatever it accepts are walked and must lie where the layout says (verify, then
// access); the file reader must agree with the memory reader; an error always says what.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/TempFile.h"
#include "hostsim/loader/PeFile.h"

namespace {

using namespace hostsim;

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

// Parses the same bytes twice, from memory and from the file, and goes on only when both give the
// same verdict and error text. Sections, exports and symbols are then read through the accepted
// layout.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzing::TempPath("pe");
    fuzzing::WriteFile(path, data, size);

    const MemorySource file(data, size);
    const Result<PeLayout> layout = ReadPeLayout(file);
    const Result<PeLayout> fromFile = ReadPeLayout(path);
    // Success is compared before the error text, so a difference in verdict aborts even if the
    // messages agree.
    Check(static_cast<bool>(layout) == static_cast<bool>(fromFile));
    Check(layout.error() == fromFile.error());
    if (!layout) {
        Check(!layout.error().empty());
        return 0;
    }
    const PeLayout& l = *layout;
    Check(l.fileSize == size && fromFile->sections.size() == l.sections.size());
    for (const PeSectionHeader& s : l.sections) {
        // A section without file bytes is exempt, so its rawOffset may hold anything.
        Check(s.rawSize == 0 || Within(s.rawOffset, s.rawSize, size));
        Check(Within(s.rva, std::max(s.virtualSize, s.rawSize), l.imageSize));
    }
    if (l.debugLink) Check(l.debugLink->name.find('\0') == std::string::npos);

    const std::vector<PeSection> sections = ReadPeSections(file, l);
    Check(sections.size() == l.sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        const PeSectionHeader& h = l.sections[i];
        const std::vector<uint8_t>& bytes = sections[i].readOnlyData;
        if (bytes.empty()) continue;
        // The smaller size counts: rawSize 0x200 with virtualSize 0x123 must give 0x123 bytes. A
        // virtualSize of 0 means rawSize alone decides.
        const uint32_t loaded = h.virtualSize ? std::min(h.rawSize, h.virtualSize) : h.rawSize;
        Check(bytes.size() == loaded && std::equal(bytes.begin(), bytes.end(), data + h.rawOffset));
    }

    const Result<PeExports> exports = ReadPeExports(file, l);
    if (exports) {
        for (const PeExport& e : exports->named) {
            Check(e.rva < l.imageSize);
            // The forwarded flag must agree with the address in both directions: set inside the
            // export directory's range, clear outside it.
            Check(e.forwarded == (e.rva - l.exportRva < l.exportSize));
            Check(e.name.find('\0') == std::string::npos);
            // Only exports with 40 bytes inside a section, by InSection's reckoning, are looked
            // for again here; others need only lie below imageSize.
            if (InSection(l, e.rva, 40)) Check(std::any_of(l.sections.begin(), l.sections.end(), [&](const PeSectionHeader& s) {
                return e.rva >= s.rva && e.rva - s.rva < std::max(s.virtualSize, s.rawSize);
            }));
        }
    } else {
        Check(!exports.error().empty());
    }

    const std::vector<PeSymbol> symbols = ReadCoffSymbols(file, l);
    for (size_t i = 0; i < symbols.size(); ++i) {
        Check(!symbols[i].name.empty() && symbols[i].name[0] != '.' && symbols[i].name[0] != '$');
        // Equal addresses are allowed, so two symbols may share an rva.
        if (i) Check(symbols[i - 1].rva <= symbols[i].rva);
    }
    (void)ReadableSymbol(symbols.empty() ? std::string("_Z1fv") : symbols.front().name);
    return 0;
}
