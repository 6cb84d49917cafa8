// What the reports know about each mod: its own sections of the text and HTML reports and
// what the comparison follows through the pointers it handed the host, all made from the
// recorded run only. Each mod's folder under hostsim/mods/ registers its own. A run of the
// generic profile (ModRun::profile "") or of a profile without report parts gets the generic
// sections alone.
#pragma once
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

class Archive;

// The sections get the run's lists (StepsOfMod), made once by the report that shows them.
struct ReportProfile {
    std::string name;
    std::string (*textSection)(const ModRun& run, const ModSteps& lists) = nullptr;
    std::string (*htmlSection)(const ModRun& run, const ModSteps& lists) = nullptr;
    // What the host reaches through the pointers the mod handed it (the land table and its
    // records, the roster names, the sequence tables), by content: one line per fact, for the
    // comparison of two builds. Addresses are left out, pointers said as present or not.
    std::vector<std::string> (*reached)(const ModRun& run) = nullptr;
    // The profile's facts (ModRun::facts) both ways, as the worker hands them to the judge.
    void (*ioFacts)(Archive& archive, std::any& facts) = nullptr;
    // Host data the mod's Init wrote, named as its section names it (a character's physics
    // entry and what it got), for the comparison; "" leaves the host's own name.
    std::string (*dataName)(const ModRun& run, const ChangedRange& range) = nullptr;
    // Where the mod's MODDING.md names what it hands over and cannot take back, as the unload
    // check points to it: "kestrun's MODDING.md, \"Details for modders\", ...".
    const char* handedDoc = nullptr;
};

// Adds a profile to the table; a mod folder calls it from a static initialiser. Returns true.
bool RegisterReportProfile(ReportProfile profile);

// The report profile of a run's profile (ModRun::profile).
const ReportProfile& ReportProfileOf(const ModRun& run);
// The profile of that name; the generic one for "" or an unknown name.
const ReportProfile& ReportProfileNamed(const std::string& name);

}  // namespace hostsim
