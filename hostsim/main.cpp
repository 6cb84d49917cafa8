// The main job: loads each mod of a mods folder into the simulated host, runs Init and a
// scripted stretch of play, and reports what each mod changed; then runs all of them in one
// host and reports the host bytes that more than one mod writes. The usage text below says
// what it takes and returns.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostsim/Compare.h"
#include "hostsim/HostDataModule.h"
#include "hostsim/HostImage.h"
#include "hostsim/HtmlReport.h"
#include "hostsim/ModGuard.h"
#include "hostsim/ModManifest.h"
#include "hostsim/Run.h"
#include "hostsim/Summary.h"
#include "hostsim/TextReport.h"

namespace {

const char kUsage[] =
    "usage: hostsim.exe MODS [--out DIR] [--symbols DIR] [--time-limit MS] [MOD ...]\n"
    "       hostsim.exe --compare MODS_A MODS_B [--symbols DIR] [--time-limit MS] [MOD ...]\n"
    "MODS holds one folder per mod. MOD defaults to every folder of MODS with a mod.ini:\n"
    "velmhaven, kestrun and velmorb first, then the others by name; the other folders are\n"
    "listed as skipped (hidden ones, .name, are not looked at). The debug files of stripped DLLs are looked for beside each DLL, in\n"
    "DIR\\<mod>\\ for each --symbols DIR, and in the build's symbols folder.\n"
    "A call into a mod (load, Init, OnFrame, host code entering it, unload) that faults or\n"
    "runs longer than --time-limit (default 15000 ms) is a fault: recorded, and the mod's\n"
    "code is not run again.\n"
    "--out DIR: the reports DIR/report.txt and DIR/report.html, removed first, always written.\n"
    "exit status (the first that applies):\n"
    "  5 a mod faulted or did not return in time: the report says where;\n"
    "  1 a mod could not be loaded, or the mods folder does not exist;\n"
    "  4 a mod could not use a file of its folder as written (its garden file was not\n"
    "    installed, its config.ini cannot be read or has lines the mod ignores);\n"
    "  0 every mod ran and used its files;\n"
    "  2 wrong command line; 3 the simulated host cannot start or the reports cannot be written.\n"
    "--compare: 0 the host sees the same from both, 1 it does not.\n";

// Exit statuses of the main job.
constexpr int kModNotLoaded = 1, kUsageError = 2, kCannotRun = 3, kInputNotUsed = 4, kModFaulted = 5;

void Progress(const std::string& line) { std::fprintf(stderr, "hostsim: %s\n", line.c_str()); }

// The build's symbols folder, beside the folder this program is in.
std::string BuildSymbols() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::filesystem::path exe(path);
    return (exe.parent_path().parent_path() / "symbols").string();
}

bool Save(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    // Lines end as in the report files, whatever reads the output.
    _setmode(_fileno(stdout), _O_BINARY);
    hostsim::KeepFaultsInProcess();
    std::vector<std::string> dists, names;
    hostsim::RunOptions options;
    std::string outDir;
    bool compare = false, wrong = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--out" && i + 1 < argc) outDir = argv[++i];
        else if (a == "--symbols" && i + 1 < argc) options.symbols.push_back(argv[++i]);
        else if (a == "--time-limit" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long ms = std::strtoul(argv[++i], &end, 10);
            if (*end || ms == 0 || ms > 600000) wrong = true;
            options.timeLimitMs = static_cast<unsigned>(ms);
        } else if (a == "--compare" && i == 1) compare = true;
        else if (a.rfind("--", 0) == 0) wrong = true;
        else if (dists.size() < (compare ? 2u : 1u)) dists.push_back(a);
        else names.push_back(a);
    }
    if (wrong || dists.size() != (compare ? 2u : 1u) || (compare && !outDir.empty())) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    options.symbols.push_back(BuildSymbols());
    const std::string reports[2] = {hostsim::InFolder(outDir, "report.txt"), hostsim::InFolder(outDir, "report.html")};
    if (!outDir.empty()) {
        // A report left from an earlier run must never pass for this run's.
        std::error_code ignored;
        for (const std::string& r : reports) std::filesystem::remove(r, ignored);
    }
    std::string error;
    if (!hostsim::PrepareImage(error) || !hostsim::LoadDataModule(error)) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return kCannotRun;
    }

    if (compare) {
        const hostsim::MainRun a = hostsim::RunMainJob(dists[0], names, options, &Progress);
        const hostsim::MainRun b = hostsim::RunMainJob(dists[1], names, options, &Progress);
        for (const hostsim::MainRun* r : {&a, &b})
            if (!r->error.empty()) {
                std::fprintf(stderr, "hostsim: %s\n", r->error.c_str());
                return kUsageError;
            }
        const hostsim::Comparison c = hostsim::Compare(a, b, dists[0], dists[1]);
        std::fwrite(c.text.data(), 1, c.text.size(), stdout);
        return c.differences == 0 ? 0 : 1;
    }

    const hostsim::MainRun run = hostsim::RunMainJob(dists[0], names, options, &Progress);
    const hostsim::Verdict verdict = hostsim::JudgeRun(run);
    int status = verdict.faults         ? kModFaulted
                 : verdict.notLoaded    ? kModNotLoaded
                 : verdict.unusedInputs ? kInputNotUsed
                                        : 0;
    // The text report ends with the summary, as the output does.
    const std::string body = hostsim::TextReport(run), summary = hostsim::SummaryText(run, status);
    const std::string text = body + summary;
    std::string written;
    if (!outDir.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(outDir, ignored);
        const std::string html = hostsim::HtmlReport(run, status);
        for (const auto& [path, contents] : {std::pair{reports[0], text}, std::pair{reports[1], html}})
            if (!Save(path, contents)) {
                std::fprintf(stderr, "hostsim: cannot write %s\n", path.c_str());
                status = kCannotRun;
            }
        if (status != kCannotRun) written = "reports written: " + reports[0] + " and " + reports[1] + "\n";
    }
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fputs(written.c_str(), stdout);
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    return status;
}
