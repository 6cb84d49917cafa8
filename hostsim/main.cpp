// The main job: loads each mod of a dist folder into the simulated host, runs Init and a
// scripted stretch of play, and prints what each mod changed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/HostImage.h"
#include "hostsim/ModLoader.h"
#include "hostsim/Report.h"

int main(int argc, char** argv) {
    const std::string dist = argc > 1 ? argv[1] : "dist";
    std::string error;
    if (!hostsim::PrepareImage(error) || !hostsim::LoadDataModule(error)) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> folders;
    if (argc > 2) {
        for (int i = 2; i < argc; ++i) folders.push_back(dist + "\\" + argv[i]);
    } else {
        for (const char* mod : {"velmhaven", "kestrun", "velmorb"}) folders.push_back(dist + "\\" + mod);
    }
    int failures = 0;
    for (const std::string& folder : folders) {
        const hostsim::ModRun run = hostsim::RunMod(folder, hostsim::PlayScriptFor(hostsim::FolderName(folder)));
        hostsim::PrintReport(run, stdout);
        if (!run.error.empty()) ++failures;
    }
    // All mods together, as the game's loader runs them: who writes which host bytes.
    std::vector<hostsim::FrameState> together;
    for (const std::string& folder : folders)
        for (const auto& f : hostsim::PlayScriptFor(hostsim::FolderName(folder))) together.push_back(f);
    hostsim::PrintConflicts(hostsim::RunTogether(folders, together), stdout);
    return failures ? 1 : 0;
}
