// The main job: loads each mod of a dist folder into the simulated host, runs Init and a
// scripted stretch of play, and reports what each mod changed; then runs all of them in one
// host and reports the host bytes that more than one mod writes.
//
//   hostsim.exe DIST [--out DIR] [MOD ...]
// prints the text report and, with --out, writes DIR/report.txt and DIR/report.html.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/HostImage.h"
#include "hostsim/HtmlReport.h"
#include "hostsim/ModLoader.h"
#include "hostsim/Report.h"

namespace {

// What a printer writes to a FILE*, as a string (through a scratch file in dir).
template <class Print>
std::string Captured(const std::string& dir, Print print) {
    const std::string path = dir + "\\.capture.tmp";
    FILE* f = std::fopen(path.c_str(), "wb+");
    if (!f) return {};
    print(f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    std::remove(path.c_str());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dist = "dist", outDir;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) outDir = argv[++i];
        else if (i == 1) dist = a;
        else names.push_back(a);
    }
    if (names.empty()) names = {"velmhaven", "kestrun", "velmorb"};
    std::string error;
    if (!hostsim::PrepareImage(error) || !hostsim::LoadDataModule(error)) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return 1;
    }
    const std::string scratch = outDir.empty() ? std::string(".") : outDir;
    if (!outDir.empty()) CreateDirectoryA(outDir.c_str(), nullptr);

    std::vector<std::string> folders;
    for (const std::string& n : names) folders.push_back(dist + "\\" + n);
    std::vector<hostsim::ModRun> runs;
    std::vector<std::string> extras;
    std::string text;
    int failures = 0;
    for (const std::string& folder : folders) {
        runs.push_back(hostsim::RunMod(folder, hostsim::PlayScriptFor(hostsim::FolderName(folder))));
        if (!runs.back().error.empty()) ++failures;
        text += Captured(scratch, [&](FILE* f) { hostsim::PrintReport(runs.back(), f); });
        extras.push_back(Captured(scratch, [&](FILE* f) { hostsim::PrintModExtras(runs.back(), f); }));
    }

    // All mods together, as the game's loader runs them: who writes which host bytes.
    std::vector<hostsim::FrameState> together;
    for (const std::string& folder : folders)
        for (const auto& f : hostsim::PlayScriptFor(hostsim::FolderName(folder))) together.push_back(f);
    const hostsim::CombinedRun combined = hostsim::RunTogether(folders, together);
    text += Captured(scratch, [&](FILE* f) { hostsim::PrintConflicts(combined, f); });

    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!outDir.empty()) {
        std::ofstream(outDir + "\\report.txt", std::ios::binary) << text;
        if (!hostsim::WriteHtmlReport(outDir + "\\report.html", runs, extras, combined)) {
            std::fprintf(stderr, "hostsim: cannot write %s\\report.html\n", outDir.c_str());
            return 1;
        }
        std::printf("reports written: %s\\report.txt and %s\\report.html\n", outDir.c_str(), outDir.c_str());
    }
    return failures ? 1 : 0;
}
