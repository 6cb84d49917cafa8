#include "hostsim/judge/Judge.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "hostsim/host/ScriptText.h"
#include "hostsim/journal/Journal.h"
#include "hostsim/loader/CodePages.h"
#include "hostsim/record/ModManifest.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/worker/Worker.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// An argument as the C runtime splits a command line back into argv.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, L'\\');
    return out + L"\"";
}

std::wstring ThisProgram() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The judge's own folder for the workers' journals and error output, removed when it ends.
struct WorkFolder {
    fs::path path;
    WorkFolder() {
        std::error_code e;
        path = fs::temp_directory_path(e) / ("hostsim_judge_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(path, e);
        fs::create_directories(path, e);
    }
    ~WorkFolder() {
        std::error_code e;
        fs::remove_all(path, e);
    }
};

// One worker process: what it was started to run, its journal, how it ended.
struct Worker {
    std::wstring journal, errors;
    PROCESS_INFORMATION process{};
    bool started = false, timedOut = false;
    DWORD exitStatus = 0;
    ULONGLONG deadline = 0;
    std::string startError;
};

void Start(Worker& w, const std::vector<std::wstring>& args, const fs::path& folder, const std::string& tag,
           unsigned timeLimitMs) {
    w.journal = (folder / (tag + ".journal")).wstring();
    w.errors = (folder / (tag + ".stderr")).wstring();
    std::wstring line = Quoted(ThisProgram()) + L" --worker";
    for (const std::wstring& a : args) line += L" " + Quoted(a);
    line += L" --journal " + Quoted(w.journal);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE err = CreateFileW(w.errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = err;
    w.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &w.process);
    if (!w.started) w.startError = "cannot start a worker (error " + std::to_string(GetLastError()) + ")";
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    // Every call into a mod is limited by the worker's own guard; this bounds the whole worker
    // with room for a slow machine: a minute, and ten calls given up for time.
    w.deadline = GetTickCount64() + 60000 + 10ull * timeLimitMs;
}

// Waits for the worker to end, or stops it at its deadline.
void Finish(Worker& w) {
    if (!w.started) return;
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = now >= w.deadline ? 0 : static_cast<DWORD>(w.deadline - now);
    if (WaitForSingleObject(w.process.hProcess, wait) == WAIT_TIMEOUT) {
        w.timedOut = true;
        TerminateProcess(w.process.hProcess, 1);
        WaitForSingleObject(w.process.hProcess, INFINITE);
    }
    GetExitCodeProcess(w.process.hProcess, &w.exitStatus);
    CloseHandle(w.process.hProcess);
    CloseHandle(w.process.hThread);
    w.started = false;
}

// The last line of what the worker printed that says a C++ exception ended it, if any.
std::string EndingLine(const Worker& w) {
    std::ifstream f{fs::path(w.errors)};
    std::string line, last;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("terminate called", 0) == 0) last = line;
    }
    return last;
}

// How the worker ended: "with status 0", "with exception 0xC0000005", ...
std::string HowItEnded(const Worker& w) {
    // The C runtime's abort ends with status 3; what it printed before says why.
    const std::string terminate = w.exitStatus == 3 ? EndingLine(w) : "";
    if (!terminate.empty()) return "by an exception no code caught (\"" + terminate + "\")";
    char status[32];
    if (w.exitStatus >= 0xC0000000u) {
        std::snprintf(status, sizeof status, "0x%08lX", static_cast<unsigned long>(w.exitStatus));
        return std::string("by exception ") + status;
    }
    return "with status " + std::to_string(w.exitStatus);
}

// Whose code ended a worker: the mods whose threads were alive at the step (its own mod
// among them only if it had one: the run again without them shows whether the step's mod ends
// it alone); else the step's mod.
std::vector<std::string> Blamed(const WorkerAccount& account) {
    std::vector<std::string> mods = account.threads;
    if (mods.empty()) mods.push_back(account.mod);
    return mods;
}

// The fault a worker that ended early is, for the mod its journal names: "velmorb's Init"
// (FaultText) and then what kind says.
FaultRecord EndedFault(const Worker& w, const WorkerAccount& account, const std::string& fallbackMod,
                       unsigned timeLimitMs) {
    FaultRecord f;
    f.mod = account.mod.empty() ? fallbackMod : account.mod;
    f.step = account.step == StepKind::None ? StepKind::Load : account.step;
    f.entry = account.entry;
    f.frame = account.frame;
    f.code = kWorkerEndedCode;
    const std::vector<std::string>& threads = account.threads;
    if (!threads.empty() && !w.timedOut) {
        std::string owners;
        for (const std::string& m : threads) owners += (owners.empty() ? "" : " or ") + m;
        const std::string during = StepName(f.step, f.entry) + (f.frame ? " in frame " + std::to_string(f.frame) : "");
        f.mod = owners;
        f.step = StepKind::Thread;
        f.entry = "thread (alive while " + account.mod + "'s " + during + " ran)";
        f.frame = 0;
        f.kind = "ended the process " + HowItEnded(w) + ", or the step did: which cannot be told; the game would have closed";
        return f;
    }
    if (w.timedOut)
        f.kind = "did not end within " + std::to_string((60000 + 10ull * timeLimitMs) / 1000) +
                 " s: the worker that ran it was stopped";
    else if (account.outOfMemory || w.exitStatus == kWorkerOutOfMemory)
        f.kind = "left the process without memory (under 64 MiB of address space free after it): the game would have closed";
    else if (account.stepEnded)
        f.kind = "had returned when the process ended " + HowItEnded(w) +
                 ": code of a loaded mod still running (a thread, a timer) ended it; the game would have closed";
    else
        f.kind = "ended the process " + HowItEnded(w) + ": the game would have closed";
    if (!account.readable) f.kind += " (the worker's journal was cut or written over)";
    return f;
}

// The worker's record of its run, read back; false when it has none or it does not parse.
template <class Run>
bool ResultOf(const WorkerAccount& account, Run& run) {
    if (!account.result) return false;
    Archive a = Archive::Reader(reinterpret_cast<const uint8_t*>(account.result->data()), account.result->size());
    Io(a, run);
    return !a.Failed() && a.Left() == 0;
}

// Where the judge keeps its copy of the play script file it checked, for the workers.
fs::path ScriptCopy(const fs::path& work) { return work / "play_script.txt"; }

std::vector<std::wstring> CommonArgs(const RunOptions& options, const fs::path& work) {
    std::vector<std::wstring> args;
    if (!options.scriptName.empty())
        args.insert(args.end(), {L"--script", ScriptCopy(work).wstring(), L"--script-name", WideOfUtf8(options.scriptName)});
    for (const std::string& s : options.symbols) {
        args.push_back(L"--symbols");
        args.push_back(WideOfUtf8(s));
    }
    args.push_back(L"--time-limit");
    args.push_back(std::to_wstring(options.timeLimitMs));
    return args;
}

// Each mod alone, side by side: as many workers at once as the machine has processors.
std::vector<ModRun> RunAlone(const std::vector<std::string>& folders, const RunOptions& options, const fs::path& work,
                             void (*progress)(const std::string&)) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t parallel = std::clamp<size_t>(si.dwNumberOfProcessors, 1, 8);
    std::vector<Worker> workers(folders.size());
    std::vector<ModRun> runs(folders.size());
    auto finish = [&](size_t i) {
        Finish(workers[i]);
        const WorkerAccount account = ReadJournal(workers[i].journal);
        const std::string name = FolderName(folders[i]);
        if (!workers[i].startError.empty()) {
            runs[i].name = name;
            runs[i].error = folders[i] + ": " + workers[i].startError;
        } else if (!ResultOf(account, runs[i])) {
            runs[i] = ModRun();
            runs[i].name = name;
            runs[i].scriptFile = options.scriptName;
            // What the manifest says is read here as the loader reads it: no mod code runs for it.
            if (Result<ModIni> ini = ReadModIni(InFolder(folders[i], "mod.ini"))) runs[i].ini = *ini;
            runs[i].steps.faults.push_back(EndedFault(workers[i], account, name, options.timeLimitMs));
            runs[i].steps.faults.back().mod = name;   // a mod alone: whatever ran was its code
        }
    };
    for (size_t i = 0; i < folders.size(); ++i) {
        if (i >= parallel) finish(i - parallel);
        if (progress) progress("running " + FolderName(folders[i]));
        std::vector<std::wstring> args{L"alone"};
        for (std::wstring& a : CommonArgs(options, work)) args.push_back(std::move(a));
        args.push_back(WideOfUtf8(folders[i]));
        Start(workers[i], args, work, "alone_" + std::to_string(i), options.timeLimitMs);
    }
    for (size_t i = folders.size() > parallel ? folders.size() - parallel : 0; i < folders.size(); ++i) finish(i);
    return runs;
}

// All of them together; a mod whose code ends the worker is left out and the rest run again.
CombinedRun RunTogetherJudged(std::vector<std::string> folders, const std::vector<ScriptUse>& scripts,
                              std::vector<SkippedFolder> leftOut, const RunOptions& options, const fs::path& work) {
    std::string names;
    for (const ScriptUse& s : scripts) names += (names.empty() ? "" : ",") + s.name;
    std::vector<FaultRecord> ended;
    for (int attempt = 0;; ++attempt) {
        std::vector<std::wstring> args{L"together"};
        for (std::wstring& a : CommonArgs(options, work)) args.push_back(std::move(a));
        args.push_back(L"--scripts");
        args.push_back(WideOfUtf8(names));
        for (const std::string& f : folders) args.push_back(WideOfUtf8(f));
        Worker w;
        CombinedRun run;
        if (!folders.empty()) {
            Start(w, args, work, "together_" + std::to_string(attempt), options.timeLimitMs);
            Finish(w);
        }
        const WorkerAccount account = folders.empty() ? WorkerAccount{} : ReadJournal(w.journal);
        if (folders.empty() || !w.startError.empty() || ResultOf(account, run)) {
            if (!w.startError.empty()) run.errors.push_back(w.startError);
            run.faults.insert(run.faults.begin(), ended.begin(), ended.end());
            run.leftOut = std::move(leftOut);
            return run;
        }
        const FaultRecord f = EndedFault(w, account, "", options.timeLimitMs);
        ended.push_back(f);
        const std::vector<std::string> blamed = w.timedOut ? std::vector<std::string>{account.mod} : Blamed(account);
        auto named = std::find_if(folders.begin(), folders.end(), [&](const std::string& d) {
            return std::find(blamed.begin(), blamed.end(), FolderName(d)) != blamed.end();
        });
        if (named == folders.end()) {
            // It ended before any mod's code ran: nothing to leave out.
            CombinedRun failed;
            failed.errors.push_back("the combined run's worker ended before any mod's code ran: " + f.kind);
            failed.faults = ended;
            failed.leftOut = std::move(leftOut);
            return failed;
        }
        for (const std::string& m : blamed) {
            auto it = std::find_if(folders.begin(), folders.end(), [&](const std::string& d) { return FolderName(d) == m; });
            if (it == folders.end()) continue;
            leftOut.push_back({m, "its code ended the combined run's worker; the others ran again without it"});
            folders.erase(it);
        }
    }
}

// A name of the command line that is no folder of mods, with the folders that could run.
std::string NoFolderText(const std::string& mods, const std::string& name) {
    std::vector<SkippedFolder> skipped;
    const std::vector<std::string> there = ListModFolders(mods, KnownFolderOrder(), skipped);
    std::string s = "no folder " + name + " in " + mods + "; ";
    if (there.empty()) return s + "it has no mod folder";
    s += there.size() == 1 ? "its mod folder is " : "its mod folders are ";
    for (size_t i = 0; i < there.size(); ++i) s += (i ? ", " : "") + there[i];
    return s;
}

}  // namespace

MainRun JudgeMainJob(const std::string& mods, std::vector<std::string> names, const RunOptions& options,
                     void (*progress)(const std::string&)) {
    MainRun out;
    std::error_code error;
    if (!fs::is_directory(fs::path(WideOfUtf8(mods)), error)) {
        out.error = "the mods folder " + mods + " does not exist or is not a folder";
        return out;
    }
    if (names.empty()) names = ListModFolders(mods, KnownFolderOrder(), out.skipped);
    // A name given that is no folder of mods is not run: its entry says so ("" in folders).
    std::vector<std::string> folders, present;
    for (const std::string& name : names) {
        const std::string folder = InFolder(mods, name);
        folders.push_back(fs::is_directory(fs::path(WideOfUtf8(folder)), error) ? folder : "");
        if (!folders.back().empty()) present.push_back(folder);
    }
    const WorkFolder work;
    if (!options.scriptName.empty()) {
        // The workers read the script as the judge checked it, whatever happens to the file since.
        std::ofstream copy(ScriptCopy(work.path), std::ios::binary);
        copy << PrintScript(options.script, "the play script " + options.scriptName + ", as the judge read it");
        if (!copy.flush()) {
            out.error = "cannot copy the play script " + options.scriptName + " for the workers";
            return out;
        }
        out.scriptFile = options.scriptName;
        out.scripts.push_back({options.scriptName, options.script.size()});
    }
    std::vector<ModRun> ran = RunAlone(present, options, work.path, progress);
    for (size_t i = 0, next = 0; i < names.size(); ++i) {
        if (!folders[i].empty()) {
            out.mods.push_back(std::move(ran[next++]));
            continue;
        }
        out.mods.emplace_back();
        out.mods.back().name = names[i];
        out.mods.back().error = NoFolderText(mods, names[i]);
        out.mods.back().noFolder = true;
    }
    // The combined script: each profile's script once, in run order; the generic one stands
    // for every mod without a profile of its own.
    std::vector<std::string> together;
    std::vector<SkippedFolder> leftOut;
    for (size_t i = 0; i < out.mods.size(); ++i) {
        const ModRun& m = out.mods[i];
        if (folders[i].empty()) continue;
        const bool ended = std::any_of(m.steps.faults.begin(), m.steps.faults.end(), [](const FaultRecord& f) { return f.code == kWorkerEndedCode; });
        if (ended) {
            leftOut.push_back({m.name, "its code ended the worker that ran it alone"});
            continue;
        }
        together.push_back(folders[i]);
        const std::string script = ScriptName(m);
        if (!m.error.empty() || !out.scriptFile.empty() || std::any_of(out.scripts.begin(), out.scripts.end(),
                                            [&](const ScriptUse& s) { return s.name == script; }))
            continue;
        out.scripts.push_back({script, ProfileNamed(m.profile).playScript().size()});
    }
    out.sameDll = SameDlls(LoadedDlls(out.mods, mods));
    if (progress) progress("running all mods in one host");
    out.together = RunTogetherJudged(together, out.scripts, std::move(leftOut), options, work.path);
    return out;
}

}  // namespace hostsim
