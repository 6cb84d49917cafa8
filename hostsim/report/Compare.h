// What differs between two builds of the mods as the host sees them: host code and data
// written, calls made, loader services used, per-frame effects, and the bytes the mods share.
// A function of two recorded main-job runs.
#pragma once
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

// What the host sees of one mod's run, one self-contained line per fact, in run order.
std::vector<std::string> HostView(const ModRun& run);

// A fact of the combined run, as its lines are printed when one set has it. A clash (a host
// field or an item the host reaches that more than one mod changed) is also named by what it
// is about and what the mods did to it, so that a clash both sets have, with other values, is
// one changed entry with both sides.
struct HostFact {
    std::vector<std::string> lines;
    std::string clash;                 // what a clash is about; "" for any other fact
    std::vector<std::string> writes;   // a clash's writers with their values
};
// Of the combined run: what loaded, each mod's share of the host, and the clashes.
std::vector<HostFact> HostFacts(const CombinedRun& run);

struct Comparison {
    std::string text;     // the differences, or a line saying there are none
    size_t differences = 0;   // lines only in A, lines only in B, changed entries
};
// Addresses in a mod are named by its symbols only where both builds have them.
Comparison Compare(MainRun a, MainRun b, const std::string& nameA, const std::string& nameB);

}  // namespace hostsim
