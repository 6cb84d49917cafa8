// The main job: loads each mod of a dist folder into the simulated host, runs Init and a
// scripted stretch of play, and reports what each mod changed; then runs all of them in one
// host and reports the host bytes that more than one mod writes.
//
//   hostsim.exe MODS [--out DIR] [--symbols DIR] [MOD ...]
//       prints the text report and, with --out, writes DIR/report.txt and DIR/report.html;
//       exit status 1 when a mod could not be loaded, 4 when a mod could not use a file it
//       read (the garden was not installed, config.ini has lines velmorb ignores).
//   hostsim.exe --compare MODS_A MODS_B [--symbols DIR] [MOD ...]
//       prints what the host sees differently from the two builds; exit status 1 when
//       anything differs, 0 when nothing does.
// MODS holds one folder per mod. The debug files of stripped DLLs are looked for beside each
// DLL, in DIR\<mod>\ for each --symbols DIR, and in the build's symbols folder beside this
// program's; a mod without them is shown with its addresses as offsets in its image.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostsim/Compare.h"
#include "hostsim/HostDataModule.h"
#include "hostsim/HostImage.h"
#include "hostsim/HtmlReport.h"
#include "hostsim/Run.h"
#include "hostsim/TextReport.h"

namespace {

const char kUsage[] =
    "usage: hostsim.exe MODS [--out DIR] [--symbols DIR] [MOD ...]\n"
    "       hostsim.exe --compare MODS_A MODS_B [--symbols DIR] [MOD ...]\n"
    "MOD defaults to velmhaven kestrun velmorb.\n"
    "exit status: 0 every mod ran and used its files; 1 a mod could not be loaded; 4 a mod\n"
    "could not use a file of its folder as written (its garden file was not installed, its\n"
    "config.ini cannot be read or has lines the mod ignores): the report says why;\n"
    "2 wrong command line; 3 the simulated host cannot start or the reports cannot be written.\n"
    "--compare: 0 the host sees the same from both, 1 it does not.\n";

// Exit statuses of the main job.
constexpr int kModNotLoaded = 1, kUsageError = 2, kCannotRun = 3, kInputNotUsed = 4;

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
    std::vector<std::string> dists, names, symbols;
    std::string outDir;
    bool compare = false, wrong = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--out" && i + 1 < argc) outDir = argv[++i];
        else if (a == "--symbols" && i + 1 < argc) symbols.push_back(argv[++i]);
        else if (a == "--compare" && i == 1) compare = true;
        else if (a.rfind("--", 0) == 0) wrong = true;
        else if (dists.size() < (compare ? 2u : 1u)) dists.push_back(a);
        else names.push_back(a);
    }
    if (wrong || dists.size() != (compare ? 2u : 1u) || (compare && !outDir.empty())) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    if (names.empty()) names = {"velmhaven", "kestrun", "velmorb"};
    symbols.push_back(BuildSymbols());
    std::string error;
    if (!hostsim::PrepareImage(error) || !hostsim::LoadDataModule(error)) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return kCannotRun;
    }

    if (compare) {
        const hostsim::MainRun a = hostsim::RunMainJob(dists[0], names, symbols, &Progress);
        const hostsim::MainRun b = hostsim::RunMainJob(dists[1], names, symbols, &Progress);
        const hostsim::Comparison c = hostsim::Compare(a, b, dists[0], dists[1]);
        std::fwrite(c.text.data(), 1, c.text.size(), stdout);
        return c.differences == 0 ? 0 : 1;
    }

    const hostsim::MainRun run = hostsim::RunMainJob(dists[0], names, symbols, &Progress);
    const std::string text = hostsim::TextReport(run);
    std::fwrite(text.data(), 1, text.size(), stdout);
    int failures = 0;
    std::vector<std::string> unused;
    for (const hostsim::ModRun& m : run.mods) {
        failures += !m.error.empty();
        for (const hostsim::FileRead* f : hostsim::UnusedInputs(m)) {
            unused.push_back(m.name + " could not use " + f->path + " as written: " + f->verdict);
            for (const std::string& note : f->notes) unused.push_back("  " + note);
        }
    }
    if (!outDir.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(outDir, ignored);
        for (const auto& [file, contents] : {std::pair{"report.txt", text}, std::pair{"report.html", hostsim::HtmlReport(run)}})
            if (!Save(outDir + "\\" + file, contents)) {
                std::fprintf(stderr, "hostsim: cannot write %s\\%s\n", outDir.c_str(), file);
                return kCannotRun;
            }
        std::printf("reports written: %s\\report.txt and %s\\report.html\n", outDir.c_str(), outDir.c_str());
    }
    for (const std::string& line : unused) std::fprintf(stderr, "hostsim: %s\n", line.c_str());
    if (failures) return kModNotLoaded;
    return unused.empty() ? 0 : kInputNotUsed;
}
