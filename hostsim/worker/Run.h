// The main job's runs: a mod alone and all mods together, each a session (hostsim/worker/Session.h)
// with a recorder of its own, and the profiles' inspections. Everything is recorded as plain
// data (hostsim/report/RunRecord.h), the same steps for both; the reports are made from that afterwards.
#pragma once
#include <string>
#include <vector>

#include "hostsim/host/HostCode.h"
#include "hostsim/host/PlayScript.h"
#include "hostsim/loader/ModFolders.h"
#include "hostsim/report/RunRecord.h"
#include "hostsim/worker/Session.h"

namespace hostsim {

// Where the debug files of stripped mod DLLs may be besides the DLL's own folder: folders
// that hold one folder per mod (a build's symbols/), searched as <folder>\<mod>\.
using SymbolFolders = std::vector<std::string>;

struct RunOptions {
    SymbolFolders symbols;
    unsigned timeLimitMs = kDefaultTimeLimitMs;   // for each call into a mod's code
    // A play script file (--script) played in place of every profile's script: its name as
    // given, "" for none, and its frames.
    std::string scriptName;
    std::vector<FrameState> script;
};

// Loads one mod folder into a freshly built host, runs Init, the script and inspection of the
// profile its DLL matches, unloads, then runs the profile's folder variants the same way.
// Every call into the mod is guarded: a fault is recorded and the mod's code not run again.
ModRun RunMod(const std::string& folder, const RunOptions& options = {});

// Loads all mod folders into one host as the game's loader would (load all, then Init each
// in order), plays the script, unloads in reverse order; records each step's host writes.
CombinedRun RunTogether(const std::vector<std::string>& folders, const std::vector<FrameState>& script,
                        const RunOptions& options = {});

// The DLL of each mod that loaded alone, for the same-DLL check (hostsim/loader/ModFolders.h).
std::vector<FolderDll> LoadedDlls(const std::vector<ModRun>& runs, const std::string& mods);

}  // namespace hostsim
