// The visual report: one self-contained HTML file made from the recorded runs.
#pragma once
#include <string>
#include <vector>

#include "hostsim/Report.h"

namespace hostsim {

// extras[i] is the mod-specific text section of runs[i], as printed in the text report.
bool WriteHtmlReport(const std::string& path, const std::vector<ModRun>& runs,
                     const std::vector<std::string>& extras, const CombinedRun& together);

}  // namespace hostsim
