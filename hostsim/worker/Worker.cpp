/*
 * Turns one command line into one run of mods and leaves the outcome in a journal file. RunWorker
 * checks the arguments, opens the journal, reads the play script if one is given, prepares the
 * host and registers Notice as the step watcher; then Work runs the mods and stores the serialized
 * record. The journal has to be open before the watcher is registered, because Notice writes
 * through the shared pointer without a check. Failures before the run go to stderr and the exit
 * status.
 */
#include "hostsim/worker/Worker.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/ScriptText.h"
#include "hostsim/journal/Journal.h"
#include "hostsim/loader/CodePages.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/worker/Run.h"
#include "hostsim/worker/Session.h"

namespace hostsim {
namespace {

// Points at the writer on RunWorker's stack, set once the file is open; Notice and Work use it
// without a null check.
JournalWriter* journal = nullptr;

// Room for the worker to go on recording: a mod that took the address space leaves it none,
// and the worker would end somewhere in its own code, unnamed.
constexpr SIZE_T kRoomToGoOn = 64u << 20;

// Reserves without committing, so the probe takes address space and no memory. It needs one free
// range of 64 MiB: many smaller gaps count as no room.
bool RoomToGoOn() {
    void* probe = VirtualAlloc(nullptr, kRoomToGoOn, MEM_RESERVE, PAGE_NOACCESS);
    if (!probe) return false;
    VirtualFree(probe, 0, MEM_RELEASE);
    return true;
}

void Notice(bool begins, const std::string& mod, StepKind step, const std::string& entry, int frame,
            const std::vector<std::string>& threads) {
    if (!begins && !RoomToGoOn()) {
        // Said while the step still counts as running: the step took it.
        journal->OutOfMemory();
        ExitProcess(kWorkerOutOfMemory);
    }
    // The thread list goes in ahead of the step's begin entry; at a step's end the argument is
    // ignored.
    if (begins) journal->Threads(threads);
    journal->Step(begins ? JournalEntry::StepBegins : JournalEntry::StepEnds, mod, step, entry, frame);
}

// Empty pieces are dropped: "a,,b" gives a and b, and an empty list gives nothing. After the last
// piece, at becomes size + 1, which ends the loop.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) out.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

int Work(const std::string& kind, const std::vector<std::string>& folders, const std::vector<std::string>& scripts,
         const RunOptions& options) {
    Archive out = Archive::Writer();
    if (kind == "alone") {
        ModRun run = RunMod(folders.front(), options);
        Io(out, run);
    } else {
        // A play script file's frames, or the profiles' scripts one after the other.
        std::vector<FrameState> script = options.script;
        if (options.scriptName.empty())
            for (const std::string& name : scripts) {
                // An empty name cannot pass through Split, so the list says generic where the
                // profile lookup takes an empty name.
                const std::vector<FrameState> part = ProfileNamed(name == "generic" ? "" : name).playScript();
                script.insert(script.end(), part.begin(), part.end());
            }
        CombinedRun run = RunTogether(folders, script, options);
        Io(out, run);
    }
    journal->Result(out.Bytes());
    return kWorkerDone;
}

}  // namespace

int RunWorker(int argc, wchar_t** argv) {
    KeepFaultsInProcess();
    std::string kind;
    std::wstring journalPath;
    std::vector<std::string> folders, scripts;
    RunOptions options;
    std::string scriptCopy;
    bool wrong = argc < 3;
    if (!wrong) kind = Utf8OfWide(argv[2]);
    for (int i = 3; i < argc && !wrong; ++i) {
        const std::wstring a = argv[i];
        // An option given last has no value, fails its own test and falls through to the -- check,
        // which rejects it.
        const bool value = i + 1 < argc;
        if (a == L"--journal" && value) journalPath = argv[++i];
        else if (a == L"--symbols" && value) options.symbols.push_back(Utf8OfWide(argv[++i]));
        else if (a == L"--time-limit" && value) options.timeLimitMs = static_cast<unsigned>(std::wcstoul(argv[++i], nullptr, 10));
        else if (a == L"--scripts" && value) scripts = Split(Utf8OfWide(argv[++i]));
        else if (a == L"--script" && value) scriptCopy = Utf8OfWide(argv[++i]);
        else if (a == L"--script-name" && value) options.scriptName = Utf8OfWide(argv[++i]);
        else if (a.rfind(L"--", 0) == 0) wrong = true;
        else folders.push_back(Utf8OfWide(a));
    }
    // Text that is no number reads as a time limit of 0 and is refused here, and --script and
    // --script-name must come together or not at all.
    if (wrong || journalPath.empty() || folders.empty() || (kind != "alone" && kind != "together") ||
        (kind == "alone" && folders.size() != 1) || options.timeLimitMs == 0 || scriptCopy.empty() != options.scriptName.empty()) {
        std::fputs("hostsim worker: wrong command line (the judge starts workers: see hostsim.exe --help)\n", stderr);
        return kWorkerUsage;
    }
    JournalWriter writer(journalPath);
    if (!writer.Open()) {
        std::fprintf(stderr, "hostsim worker: cannot write the journal\n");
        return kWorkerCannotStart;
    }
    journal = &writer;
    if (!scriptCopy.empty()) {
        // The judge's own copy of the script it checked: it reads as it did then.
        Result<std::vector<FrameState>> script = ReadScriptFile(std::filesystem::path(WideOfUtf8(scriptCopy)), scriptCopy);
        if (!script) {
            std::fprintf(stderr, "hostsim worker: %s\n", script.error().c_str());
            return kWorkerCannotStart;
        }
        options.script = std::move(*script);
    }
    if (const Status host = PrepareHost(); !host) {
        std::fprintf(stderr, "hostsim: %s\n", host.error().c_str());
        return kWorkerCannotStart;
    }
    WatchSteps(&Notice);
    try {
        // Allocation can also fail away from a step's end, for instance while Work serializes the
        // record.
        return Work(kind, folders, scripts, options);
    } catch (const std::bad_alloc&) {
        // A mod took the address space: what the worker would record next cannot be made.
        writer.OutOfMemory();
        ExitProcess(kWorkerOutOfMemory);
    }
}

}  // namespace hostsim
