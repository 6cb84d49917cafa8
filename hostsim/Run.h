// Runs mods in the simulated host for the main job: the one place where it loads DLLs, calls
// Init and OnFrame, enters host code and runs the profiles' inspections. Everything is
// recorded as plain data (hostsim/RunRecord.h); the reports are made from that afterwards.
#pragma once
#include <string>
#include <vector>

#include "hostsim/HostCode.h"
#include "hostsim/PlayScript.h"
#include "hostsim/RunRecord.h"

namespace hostsim {

// A call that reached a host routine, its arguments read as hostsim/HostMap.h describes them.
RecordedCall RecordCall(const HostCall& call);

// Where the debug files of stripped mod DLLs may be besides the DLL's own folder: folders
// that hold one folder per mod (a build's symbols/), searched as <folder>\<mod>\.
using SymbolFolders = std::vector<std::string>;

// Loads one mod folder into a freshly built host, runs Init, the mod profile's script and
// inspection, unloads, then runs the profile's folder variants the same way.
ModRun RunMod(const std::string& folder, const SymbolFolders& symbols = {});

// Loads all mod folders into one host as the game's loader would (load all, then Init each
// in order), plays the script, unloads in reverse order; records each step's host writes.
CombinedRun RunTogether(const std::vector<std::string>& folders, const std::vector<FrameState>& script,
                        const SymbolFolders& symbols = {});

// The main job over mods/<name> for each name: every mod alone, then all of them together
// playing their scripts one after the other. progress, when set, gets a line per run.
MainRun RunMainJob(const std::string& mods, const std::vector<std::string>& names, const SymbolFolders& symbols,
                   void (*progress)(const std::string&));

}  // namespace hostsim
