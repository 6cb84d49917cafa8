// What the reports know about each mod, in one table: its own sections of the text and HTML
// reports and what the comparison follows through the pointers it handed the host. All of it
// made from the recorded run only. A run of the generic profile (ModRun::profile "") gets the
// generic sections alone.
#pragma once
#include <string>
#include <vector>

#include "hostsim/RunRecord.h"

namespace hostsim {

struct ReportProfile {
    std::string name;
    std::string (*textSection)(const ModRun& run) = nullptr;
    std::string (*htmlSection)(const ModRun& run) = nullptr;
    // What the host reaches through the pointers the mod handed it (the land table and its
    // records, the roster names, the sequence tables), by content: one line per fact, for the
    // comparison of two builds. Addresses are left out, pointers said as present or not.
    std::vector<std::string> (*reached)(const ModRun& run) = nullptr;
};

// The report profile of a run's profile (ModRun::profile).
const ReportProfile& ReportProfileOf(const ModRun& run);

// Each mod's report parts (hostsim/Report<Mod>.cpp).
std::string VelmhavenText(const ModRun& run);
std::string KestrunText(const ModRun& run);
std::string VelmorbText(const ModRun& run);
std::string KestrunHtml(const ModRun& run);
std::string VelmorbHtml(const ModRun& run);
std::vector<std::string> VelmhavenReached(const ModRun& run);
std::vector<std::string> KestrunReached(const ModRun& run);

}  // namespace hostsim
