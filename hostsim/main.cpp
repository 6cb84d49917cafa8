// The main job: loads each mod of a mods folder into the simulated host, runs Init and a
// scripted stretch of play, and reports what each mod changed; then runs all of them in one
// host and reports the host bytes that more than one mod writes. The usage text below says
// what it takes and returns. This process is the judge and runs no mod code: the mods run in
// worker processes of this same program (hostsim/judge/Judge.h, hostsim/worker/Worker.h).
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "hostsim/report/Compare.h"
#include "hostsim/report/Describe.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/ScriptText.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/record/ModManifest.h"
#include "hostsim/judge/Judge.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/loader/CodePages.h"
#include "hostsim/worker/Run.h"
#include "hostsim/worker/Worker.h"
#include "hostsim/report/Summary.h"
#include "hostsim/report/ReportFiles.h"

namespace {

const char kUsage[] =
    "usage: hostsim.exe MODS [--out DIR] [--symbols DIR] [--time-limit MS] [--script FILE] [MOD ...]\n"
    "       hostsim.exe --compare MODS_A MODS_B [--symbols DIR] [--time-limit MS] [--script FILE] [MOD ...]\n"
    "       hostsim.exe --print-script NAME\n"
    "MODS holds one folder per mod. MOD defaults to every folder of MODS with a mod.ini:\n"
    "velmhaven, kestrun and velmorb first, then the others by name; the other folders are\n"
    "listed as skipped (hidden ones, .name, are not looked at). The debug files of stripped DLLs are looked for beside each DLL, in\n"
    "DIR\\<mod>\\ for each --symbols DIR, and in the build's symbols folder.\n"
    "A call into a mod (load, Init, OnFrame, host code entering it, unload) that faults or\n"
    "runs longer than --time-limit (default 15000 ms) is a fault: recorded, and the mod's\n"
    "code is not run again.\n"
    "The mods run in worker processes of this program, each mod alone side by side, then all\n"
    "together; this process runs no mod code. A worker that ends early (mod code ended the\n"
    "process, an exception no code caught, no memory left, no end within a minute and ten time\n"
    "limits) is a fault of the mod whose step it was in; the combined run goes again without it.\n"
    "--script FILE: every mod alone and all together play the play script FILE in place of\n"
    "their own (each mod's, or the generic one); a line of it that is wrong is named, exit\n"
    "status 2, and nothing runs. --print-script NAME prints a built-in script in that form\n"
    "(NAME: generic, velmhaven, kestrun or velmorb), to start one from; docs/writing-a-mod.md\n"
    "describes it.\n"
    "--out DIR: the reports DIR/report.txt and DIR/report.html, removed first, then written to\n"
    "their end, or the summary says which could not be and why (exit status 3).\n"
    "exit status (the first that applies):\n"
    "  5 a mod faulted or did not return in time, or did not put back at unload a host word\n"
    "    leading into its image: the report says where;\n"
    "  1 a mod or a variant run of it could not be loaded, or the mods folder does not exist;\n"
    "  4 a mod could not use a file of its folder as written (its garden file was not\n"
    "    installed, its config.ini cannot be read or has lines the mod ignores);\n"
    "  0 every mod ran and used its files;\n"
    "  2 wrong command line, or a wrong line in the --script file; 3 the simulated host cannot\n"
    "    start or the reports cannot be written.\n"
    "--compare: 0 the host sees the same from both, 1 it does not.\n";

// Exit statuses of the main job.
constexpr int kModNotLoaded = 1, kUsageError = 2, kCannotRun = 3, kInputNotUsed = 4, kModFaulted = 5;
static_assert(kCannotRun == hostsim::kReportsNotWritten);

// A progress line names a mod folder: shown, never obeyed by the terminal.
void Progress(const std::string& line) { std::fprintf(stderr, "hostsim: %s\n", hostsim::Shown(line).c_str()); }

// The build's symbols folder, beside the folder this program is in.
std::string BuildSymbols() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    const std::filesystem::path exe(path);
    return hostsim::Utf8OfWide((exe.parent_path().parent_path() / "symbols").wstring());
}

// --print-script NAME: the built-in script NAME as a play script file holds it.
int PrintBuiltInScript(const std::string& name) {
    std::vector<std::string> names = hostsim::KnownFolderOrder();
    names.insert(names.begin(), "generic");
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "hostsim: no built-in script %s (the scripts: %s)\n", hostsim::Shown(name).c_str(), list.c_str());
        return kUsageError;
    }
    const std::string text = hostsim::PrintScript(
        hostsim::ProfileNamed(name == "generic" ? "" : name).playScript(),
        "The " + name + " script (hostsim.exe --print-script " + name + "): one line per frame or range of frames;\n" +
            "a field left out has a fresh frame's value. docs/writing-a-mod.md describes the fields.");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

int main() {
    // Paths come as the system has them, in UTF-16, and are kept as UTF-8.
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!wide) return kCannotRun;
    if (argc > 1 && std::wcscmp(wide[1], L"--worker") == 0) return hostsim::RunWorker(argc, wide);
    std::vector<std::string> argv;
    for (int i = 0; i < argc; ++i) argv.push_back(hostsim::Utf8OfWide(wide[i]));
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
        if (a == "--print-script" && i == 1 && argc == 3) return PrintBuiltInScript(argv[2]);
        if (a == "--out" && i + 1 < argc) outDir = argv[++i];
        else if (a == "--script" && i + 1 < argc && options.scriptName.empty()) {
            options.scriptName = argv[++i];
            if (options.scriptName.empty()) wrong = true;
        }
        else if (a == "--symbols" && i + 1 < argc) options.symbols.push_back(argv[++i]);
        else if (a == "--time-limit" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long ms = std::strtoul(argv[++i].c_str(), &end, 10);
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
    if (!options.scriptName.empty()) {
        // Checked before anything runs: a script with a wrong line plays nothing.
        hostsim::Result<std::vector<hostsim::FrameState>> script =
            hostsim::ReadScriptFile(std::filesystem::path(hostsim::WideOfUtf8(options.scriptName)), options.scriptName);
        if (!script) {
            std::fprintf(stderr, "hostsim: %s\n", hostsim::Shown(script.error()).c_str());
            return kUsageError;
        }
        options.script = std::move(*script);
    }
    options.symbols.push_back(BuildSymbols());
    const std::string reports[2] = {hostsim::InFolder(outDir, "report.txt"), hostsim::InFolder(outDir, "report.html")};
    if (!outDir.empty()) {
        // A report left from an earlier run must never pass for this run's.
        std::error_code ignored;
        for (const std::string& r : reports) std::filesystem::remove(std::filesystem::path(hostsim::WideOfUtf8(r)), ignored);
    }
    if (compare) {
        const hostsim::MainRun a = hostsim::JudgeMainJob(dists[0], names, options, &Progress);
        const hostsim::MainRun b = hostsim::JudgeMainJob(dists[1], names, options, &Progress);
        for (const hostsim::MainRun* r : {&a, &b})
            if (!r->error.empty()) {
                std::fprintf(stderr, "hostsim: %s\n", hostsim::Shown(r->error).c_str());
                return kUsageError;
            }
        const hostsim::Comparison c = hostsim::Compare(a, b, dists[0], dists[1]);
        std::fwrite(c.text.data(), 1, c.text.size(), stdout);
        return c.differences == 0 ? 0 : 1;
    }

    const hostsim::MainRun run = hostsim::JudgeMainJob(dists[0], names, options, &Progress);
    const hostsim::Verdict verdict = hostsim::JudgeRun(run);
    const int status = verdict.faults || verdict.wordsLeft ? kModFaulted
                 : verdict.notLoaded || verdict.variantsNotRun ? kModNotLoaded
                 : verdict.unusedInputs ? kInputNotUsed
                                        : 0;
    // The reports, and the output, end with the summary, made after the files are written.
    return hostsim::WriteReports(run, status, outDir, stdout).status;
}
