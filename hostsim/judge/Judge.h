// The judge: the process that decides the verdict and writes the reports runs no mod code.
// It starts workers (hostsim/worker/Worker.h), each mod alone in one of its own, side by
// side, then all of them together in one more, and makes the main job's record from what the
// workers' journals say and how each worker ended. A worker that ends early (any exit status),
// dies, hangs past its time or runs out of memory is named by its journal: the mod, the step
// and frame it was in, how it ended. That is a fault of the mod; the combined run is run again
// without it, so that every other mod's result is in the report.
#pragma once
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"
#include "hostsim/worker/Run.h"

namespace hostsim {

// The main job over mods/<name> for each name (none: every folder of mods with a mod.ini,
// velmhaven, kestrun and velmorb first, then the others by name). progress, when set, gets a
// line per run.
MainRun JudgeMainJob(const std::string& mods, std::vector<std::string> names, const RunOptions& options,
                     void (*progress)(const std::string&));

}  // namespace hostsim
