/*
 * Folds the recorded steps, in order, into a map from host byte to the mods that wrote it, then
 * joins neighbouring bytes with the same writers into conflicts. The second stage depends on the
 * map's ascending address order.
 */
#include "hostsim/Conflicts.h"

#include <algorithm>
#include <set>

#include "hostsim/HostImage.h"

namespace hostsim {
namespace {

void Own(ByteOwners& owners, const std::string& mod, uint32_t address, uint8_t value, bool code) {
    std::vector<ByteOwner>& list = owners[address];
    auto it = std::find_if(list.begin(), list.end(), [&](const ByteOwner& o) { return o.mod == mod; });
    if (it == list.end()) it = list.insert(list.end(), ByteOwner{mod, false, 0});
    // The code flag stays set once any write was code, while the value is replaced each time, so
    // the latest step wins.
    it->code = it->code || code;
    it->value = value;
}

}  // namespace

ByteOwners Owners(const CombinedRun& run) {
    ByteOwners owners;
    for (const StepRecord& s : run.steps) {
        std::set<uint32_t> code;
        for (const CodeWrite& w : s.codeWrites)
            for (uint32_t k = 0; k < w.bytes.size(); ++k)
                if (w.address + k >= host::ImageStart && w.address + k < host::ImageEnd) {
                    // Bytes noted here are skipped in the change loop below, so the step's code
                    // write supplies the value, not its diff.
                    code.insert(w.address + k);
                    Own(owners, s.mod, w.address + k, w.bytes[k], true);
                }
        // A change in the read-only code section can only have come through a code write.
        for (const ChangedRange& r : s.changes)
            for (uint32_t k = 0; k < r.after.size(); ++k)
                if (code.count(r.start + k) == 0)
                    Own(owners, s.mod, r.start + k, r.after[k], r.start + k >= kHostCodeStart && r.start + k < kHostCodeEnd);
    }
    return owners;
}

std::vector<Conflict> Conflicts(const ByteOwners& owners) {
    std::vector<Conflict> out;
    auto modsOf = [](const std::vector<ByteOwner>& v) {
        std::vector<std::string> m;
        for (const ByteOwner& o : v) m.push_back(o.mod);
        // Owners are listed by first write, so sorting makes A, B and B, A compare equal.
        std::sort(m.begin(), m.end());
        return m;
    };
    std::vector<std::string> lastMods;
    for (const auto& [address, list] : owners) {
        if (list.size() < 2) continue;
        const std::vector<std::string> mods = modsOf(list);
        // If two mods share bytes 0, 1 and 3 but only one wrote byte 2, this gives two conflicts,
        // of lengths 2 and 1.
        if (!out.empty() && out.back().start + out.back().length == address && mods == lastMods) {
            out.back().length++;
            // Both mod lists are equal here, so every writer gains one byte and its bytes stay as
            // long as the range.
            for (const ByteOwner& o : list)
                for (ConflictWrite& w : out.back().writers)
                    if (w.mod == o.mod) {
                        w.bytes.push_back(o.value);
                        w.code = w.code || o.code;
                    }
            continue;
        }
        Conflict c;
        c.start = address;
        c.length = 1;
        for (const ByteOwner& o : list) c.writers.push_back({o.mod, o.code, {o.value}});
        out.push_back(std::move(c));
        lastMods = mods;
    }
    return out;
}

}  // namespace hostsim
