/*
 * Keeps one table of registered profiles and finds a run's profile in it by name.
 */
#include "hostsim/report/ReportProfiles.h"

namespace hostsim {
namespace {

// Filled by the mod folders' static initialisers, before main.
std::vector<ReportProfile>& Profiles() {
    // Built on first call, so registration works whichever file's static initialisers run first.
    static std::vector<ReportProfile> profiles;
    return profiles;
}

}  // namespace

bool RegisterReportProfile(ReportProfile profile) {
    Profiles().push_back(std::move(profile));
    return true;
}

const ReportProfile& ReportProfileOf(const ModRun& run) { return ReportProfileNamed(run.profile); }

const ReportProfile& ReportProfileNamed(const std::string& name) {
    // Stays empty, its section pointers null: callers get a reference even without a match.
    static const ReportProfile generic;
    for (const ReportProfile& p : Profiles())
        if (!name.empty() && p.name == name) return p;
    return generic;
}

}  // namespace hostsim
