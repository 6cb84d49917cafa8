// The main job's text report, made from the recorded runs alone.
#pragma once
#include <functional>
#include <string>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

// What one mod did: exports, host code and data written, loader services and host routines
// used, every frame, the mod profile's own section, and unloading.
std::string ModSection(const ModRun& run);

// Each mod's share of the host and every host range more than one mod writes.
std::string TogetherSection(const CombinedRun& run);

// The whole text report but the summary, made and handed to out piece by piece (a mod's
// section, the combined run's), so that no more than one piece is held at a time.
void WriteTextReport(const MainRun& run, const std::function<void(const std::string&)>& out);

}  // namespace hostsim
