// The main job's text report, made from the recorded runs alone.
#pragma once
#include <string>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

// What one mod did: exports, host code and data written, loader services and host routines
// used, every frame, the mod profile's own section, and unloading.
std::string ModSection(const ModRun& run);

// Each mod's share of the host and every host range more than one mod writes.
std::string TogetherSection(const CombinedRun& run);

std::string TextReport(const MainRun& run);

}  // namespace hostsim
