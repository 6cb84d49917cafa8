// The visual report: one self-contained HTML page made from the recorded runs alone.
#pragma once
#include <string>

#include "hostsim/RunRecord.h"

namespace hostsim {

std::string HtmlReport(const MainRun& run);

std::string HtmlEscape(const std::string& text);

}  // namespace hostsim
