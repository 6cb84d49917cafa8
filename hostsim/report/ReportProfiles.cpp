#include "hostsim/report/ReportProfiles.h"

namespace hostsim {
namespace {

// Filled by the mod folders' static initialisers, before main.
std::vector<ReportProfile>& Profiles() {
    static std::vector<ReportProfile> profiles;
    return profiles;
}

}  // namespace

bool RegisterReportProfile(ReportProfile profile) {
    Profiles().push_back(std::move(profile));
    return true;
}

const ReportProfile& ReportProfileOf(const ModRun& run) {
    static const ReportProfile generic;
    for (const ReportProfile& p : Profiles())
        if (!run.profile.empty() && p.name == run.profile) return p;
    return generic;
}

}  // namespace hostsim
