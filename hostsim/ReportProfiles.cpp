/*
 * Picks a run's report functions by exact match of its profile string; any other profile gets an
 * entry of null pointers, so callers must test each pointer before calling it.
 */
#include "hostsim/ReportProfiles.h"

namespace hostsim {

const ReportProfile& ReportProfileOf(const ModRun& run) {
    static const std::vector<ReportProfile> profiles = {
        {"velmhaven", &VelmhavenText, nullptr, &VelmhavenReached},
        {"kestrun", &KestrunText, &KestrunHtml, &KestrunReached},
        {"velmorb", &VelmorbText, &VelmorbHtml, nullptr},
    };
    static const ReportProfile generic = {"", nullptr, nullptr, nullptr};
    for (const ReportProfile& p : profiles)
        if (p.name == run.profile) return p;
    return generic;
}

}  // namespace hostsim
