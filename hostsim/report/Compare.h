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
// Of the combined run: what loaded, each mod's share of the host, and the shared bytes.
std::vector<std::string> HostView(const CombinedRun& run);

struct Comparison {
    std::string text;     // the differences, or a line saying there are none
    size_t differences = 0;
};
// Addresses in a mod are named by its symbols only where both builds have them.
Comparison Compare(MainRun a, MainRun b, const std::string& nameA, const std::string& nameB);

}  // namespace hostsim
