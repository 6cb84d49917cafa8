#include "hostsim/worker/Run.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "framework/HostAccess.h"
#include "framework/PathKind.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostFrame.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/LiveMemory.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/loader/CodePages.h"
#include "hostsim/loader/ModFolders.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/report/Describe.h"
#include "hostsim/host/Reached.h"
#include "hostsim/record/Recorder.h"
#include "hostsim/loader/RecordingFileOpens.h"
#include "hostsim/worker/Session.h"
#include "hostsim/loader/SimulatedLoader.h"
#include "hostsim/worker/StepTaker.h"
#include "hostsim/worker/Variants.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// --- names ---------------------------------------------------------------------------------

// Returns why the image's symbols were not read, "" when they were or there are none.
std::string AddImage(AddressBook& book, const LoadedMod& mod, const std::string& name, const SymbolFolders& symbols) {
    NamedRange r{name, mod.loadedBase, mod.imageSize, true, {}, {}};
    std::vector<std::string> dirs;
    for (const std::string& folder : symbols) dirs.push_back(folder + "\\" + mod.name);
    const PeSymbols read = ReadPeSymbols(mod.dllPath, dirs);
    // Names the DLL gives, shown as the reports show a mod's text, so that none breaks a line.
    for (const PeSymbol& s : read.symbols) r.symbols.push_back({s.rva, Shown(ReadableSymbol(s.name))});
    for (PeSection& s : ReadPeSections(mod.dllPath))
        r.sections.push_back({Shown(s.name), s.rva, s.size, std::move(s.readOnlyData)});
    book.ranges.push_back(std::move(r));
    return read.notRead;
}

void AddDataModule(AddressBook& book) {
    HMODULE data = GetModuleHandleW(L"Data_DLL_orig");
    if (data) book.ranges.push_back({"Data_DLL_orig", AddressOf(data), ImageSize(data), true, {}, {}});
}

// Blocks the mods got from VirtualAlloc in this run, numbered per mod in the order they got
// them; named after owner, or after their mod when owner is empty.
void AddAllocations(AddressBook& book, const std::string& owner) {
    std::map<std::string, int> counts;
    for (const Allocation& a : Allocations())
        book.ranges.push_back({(owner.empty() ? a.module : owner) + " block " + std::to_string(++counts[a.module]), a.address,
                               a.size, false, {}, {}});
}

FrameProbe ReadProbe() {
    FrameProbe p;
    p.colourWord = static_cast<uint32_t>(HostRef(host::stage::ColourWord));
    const uint32_t records = AddressOf(HostRef(host::stage::DistanceColour));
    if (InHostRange(records) && host::ImageEnd - records > 2 * sizeof(HostDistanceColourRecord)) {
        const HostDistanceColourRecord* r = HostRef(host::stage::DistanceColour);
        p.distanceColour[0] = static_cast<uint32_t>(r[0].colour);
        p.distanceColour[1] = static_cast<uint32_t>(r[1].colour);
    }
    p.cameraY = HostRef(host::Camera).y;
    return p;
}

// The files the mod opened or looked at since the log was cleared, each once, as they are now.
std::vector<FileRead> FilesRead(const LoadedMod& mod) {
    std::vector<FileRead> out;
    const std::string inside = mod.initFolder + "\\";   // the mod opens its files by the path Init got
    for (const FileOpen& o : FileOpens()) {
        if (o.module != mod.name) continue;
        std::string path = o.path;
        if (path.size() > inside.size() && _strnicmp(path.c_str(), inside.c_str(), inside.size()) == 0)
            path.erase(0, inside.size());
        auto it = std::find_if(out.begin(), out.end(), [&](const FileRead& f) { return f.path == path; });
        if (it == out.end()) {
            it = out.insert(out.end(), FileRead());
            it->path = path;
            it->opened = o.path;
        }
        it->found = it->found || o.opened;
        std::error_code error;
        const uintmax_t size = fs::file_size(WideOfAnsi(o.path), error);
        it->size = error ? 0 : size;
    }
    for (FileRead& f : out) {
        if (f.found) continue;
        const PathKind kind = KindOfPath(f.opened);
        if (const char* noun = NotAFileNoun(kind)) f.unopened = noun;
        else if (kind == PathKind::RegularFile) f.unopened = "a file it did not open";
    }
    return out;
}

// --- after unload ------------------------------------------------------------------------

// The words of [start, start + size) (now: its bytes, before: as they were before loading)
// that changed to an address in [base, base + imageSize).
void WordsInto(uint32_t start, uint32_t size, const uint8_t* now, const uint8_t* before, uint32_t base, uint32_t imageSize,
               std::vector<LeftPointer>& out) {
    for (uint32_t i = (4 - start % 4) % 4; i + 4 <= size; i += 4) {
        uint32_t value, was;
        std::memcpy(&value, now + i, 4);
        std::memcpy(&was, before + i, 4);
        if (value != was && value - base < imageSize) out.push_back({start + i, "", value});
    }
}

// The host's data and its data module, to tell afterwards what a mod left in them.
struct DataBefore {
    ImageSnapshot host = Snapshot();
    std::vector<uint8_t> module;
    DataBefore() {
        if (HMODULE data = GetModuleHandleW(L"Data_DLL_orig")) {
            const auto* p = reinterpret_cast<const uint8_t*>(data);
            module.assign(p, p + ImageSize(data));
        }
    }
};

// What leads into the image [base, base + size) of a mod that is gone: host data words and
// data module words it changed (host code is checked byte for byte apart), and what it handed
// the host's routines that keep it and the loader's services.
std::vector<LeftPointer> LeftInImage(const ModRun& run, const DataBefore& before, uint32_t base, uint32_t size) {
    std::vector<LeftPointer> out;
    const uint8_t* host = HostBytes(host::ImageStart);
    WordsInto(host::ImageStart, kHostCodeStart - host::ImageStart, host, before.host.data(), base, size, out);
    const uint32_t codeEnd = kHostCodeEnd - host::ImageStart;
    WordsInto(kHostCodeEnd, host::ImageEnd - kHostCodeEnd, host + codeEnd, before.host.data() + codeEnd, base, size, out);
    if (HMODULE data = GetModuleHandleW(L"Data_DLL_orig"))
        WordsInto(AddressOf(data), static_cast<uint32_t>(before.module.size()), reinterpret_cast<const uint8_t*>(data),
                  before.module.data(), base, size, out);
    const ModSteps lists = StepsOfMod(run);
    std::set<std::pair<std::string, uint32_t>> handed;
    auto calls = [&](const std::vector<RecordedCall>& list) {
        for (const RecordedCall& c : list) {
            const HostRoutine* r = FindRoutine(c.routine);
            for (size_t i = 0; r && i < c.args.size() && i < r->args.size(); ++i)
                if (r->args[i].kept && c.args[i].value - base < size) handed.insert({r->name, c.args[i].value});
        }
    };
    calls(lists.initCalls);
    for (const FrameRecord& f : lists.frames) {
        calls(f.calls);
        for (const HostEntryRecord& e : f.hostEntries) calls(e.calls);
    }
    for (const ServiceCall& c : lists.services)
        for (uint32_t v : c.args)
            if (v - base < size) handed.insert({"the loader's " + c.slot, v});
    for (const auto& [to, value] : handed) out.push_back({0, to, value});
    return out;
}

// --- the one path of every run ------------------------------------------------------------

// What a run does besides the session's steps, each at its moment.
struct RunHooks {
    void (*prepareHost)() = nullptr;                              // after the host is built
    std::function<void()> beforeLoad;
    std::function<void(const LoadedMod&)> loaded;
    std::function<void(const LoadedMod&, bool initDone)> initDone;
    std::function<std::vector<FrameState>()> script;              // asked once every mod is in
    std::function<void(const std::vector<SessionMod>&, ImageShadow&)> played;   // before the unloads
};

// Every run, a mod alone or all together, as the game's loader runs mods: load every folder,
// then Init each in order, play the script, unload in reverse order. Each step's host changes,
// code writes, host calls and loader service calls go to its step record. The recorder
// stays the active one until the caller's scope ends.
void PlaySession(Recorder& recorder, const std::vector<std::string>& folders, const RunOptions& options,
                 const RunHooks& hooks, RunSteps& out, AddressBook& book, std::vector<std::string>& errors) {
    BuildHostWorld();
    if (hooks.prepareHost) hooks.prepareHost();
    ImageShadow shadow;
    if (hooks.beforeLoad) hooks.beforeLoad();
    StepTaker taker(recorder, shadow);
    Session session(recorder, options.timeLimitMs);
    auto step = [&](const std::string& mod, StepKind kind, const std::string& entry, int frame) {
        out.steps.push_back(taker.Take(mod, kind, entry, frame));
        out.steps.back().threadsAlive = session.lastStepThreads;
    };

    for (const std::string& folder : folders) {
        const Result<SessionMod*> m = session.Load(folder);
        if (!m) {
            errors.push_back(m.error());
            continue;
        }
        step((*m)->mod->name, StepKind::Load, "", 0);   // static initialisation
        if (hooks.loaded) hooks.loaded(*(*m)->mod);
    }
    if (!session.mods.empty()) AddDataModule(book);
    for (SessionMod& m : session.mods) {
        ClearCalls();   // the runner's own, not the mod's
        const bool initDone = session.Init(m);
        step(m.mod->name, StepKind::Init, "", 0);
        if (hooks.initDone) hooks.initDone(*m.mod, initDone);
        if (const auto name = ProfileFor(*m.mod).nameAddresses; name && initDone) name(*m.mod, book);
    }
    out.frames = hooks.script();
    for (size_t i = 0; i < out.frames.size(); ++i) {
        const int frame = static_cast<int>(i) + 1;
        session.Frame(out.frames[i], frame, [&](const SessionMod* m, StepKind kind, const std::string& entry) {
            if (m) step(m->mod->name, kind, entry, frame);
            else taker.Skip();   // the host's own stores are not the mod's
        });
        out.probes.push_back(ReadProbe());
        ClearCalls();
    }
    if (hooks.played) {
        hooks.played(session.mods, shadow);
        taker.SkipReached();   // the inspection's records are not the unload's
    }
    while (!session.mods.empty()) {
        const std::string name = session.mods.back().mod->name;
        ClearCalls();   // the inspection's, not the mod's
        session.UnloadLast();
        step(name, StepKind::Unload, "", 0);
    }
    out.faults = recorder.faults;
    out.leftRunning = session.leftRunning;
    out.blocksLeft = session.blocksLeft;
}

ModRun RunOne(const std::string& folder, void (*prepareHost)(), const RunOptions& options) {
    ModRun run;
    run.name = FolderName(folder);
    run.scriptFile = options.scriptName;
    Recorder recorder;
    const RecorderScope recording(recorder);
    ImageSnapshot codeBeforeLoad;
    std::optional<DataBefore> dataBeforeLoad;
    uint32_t base = 0, size = 0;
    const ModProfile* profile = nullptr;
    RunHooks hooks;
    hooks.prepareHost = prepareHost;
    hooks.beforeLoad = [&] {
        codeBeforeLoad = HostCodeNow();
        dataBeforeLoad.emplace();
    };
    hooks.loaded = [&](const LoadedMod& mod) {
        profile = &ProfileFor(mod);
        run.profile = profile->name;
        run.ini = mod.ini;
        run.preferredBase = mod.preferredBase;
        run.exports = mod.exports;
        std::sort(run.exports.begin(), run.exports.end());
        run.info = *mod.info;
        run.hasOnFrame = mod.HasOnFrame();
        run.symbolsNotRead = AddImage(run.book, mod, "mod", options.symbols);
        base = mod.loadedBase;
        size = mod.imageSize;
    };
    hooks.initDone = [&](const LoadedMod& mod, bool initDone) {
        run.filesRead = FilesRead(mod);
        if (profile->readInputs && initDone) profile->readInputs(mod, run);
    };
    hooks.script = [&] {
        if (!options.scriptName.empty()) return options.script;
        return profile ? profile->playScript() : std::vector<FrameState>();
    };
    hooks.played = [&](const std::vector<SessionMod>& mods, ImageShadow& shadow) {
        if (mods.empty()) return;
        if (profile->inspect && !mods[0].faulted) {
            // The inspection enters host code with records and landings of its own; the unload
            // that follows must find the host as the script left it, which the shadow holds.
            profile->inspect(*mods[0].mod, run);
            shadow.Restore();
        }
        AddAllocations(run.book, "mod");
    };
    std::vector<std::string> errors;
    PlaySession(recorder, {folder}, options, hooks, run.steps, run.book, errors);
    if (!errors.empty()) {
        run.error = errors.front();
        return run;
    }
    run.allocationsRefused = Counters(run.name).virtualAllocRefused;
    // A fault in its unload ended the unload early (what is left is not what it would leave).
    if (std::none_of(run.steps.faults.begin(), run.steps.faults.end(),
                     [](const FaultRecord& f) { return f.step == StepKind::Unload && f.code != kLeftRunningCode; }))
        run.leftPointers = LeftInImage(run, *dataBeforeLoad, base, size);
    run.codeLeft = Diff(codeBeforeLoad, HostCodeNow());
    for (ChangedRange& r : run.codeLeft) r.start += kHostCodeStart - host::ImageStart;
    return run;
}

}  // namespace

ModRun RunMod(const std::string& folder, const RunOptions& options) {
    ModRun run = RunOne(folder, nullptr, options);
    if (!run.error.empty()) return run;
    run.variants = RunVariants(folder, run.name, ProfileNamed(run.profile).variants,
                               [&](const std::string& copy, void (*prepareHost)()) { return RunOne(copy, prepareHost, options); });
    return run;
}

CombinedRun RunTogether(const std::vector<std::string>& folders, const std::vector<FrameState>& script,
                        const RunOptions& options) {
    CombinedRun run;
    Recorder recorder;
    const RecorderScope recording(recorder);
    RunHooks hooks;
    hooks.loaded = [&](const LoadedMod& mod) {
        run.mods.push_back(mod.name);
        AddImage(run.book, mod, mod.name, options.symbols);
    };
    hooks.script = [&] { return script; };
    hooks.played = [&](const std::vector<SessionMod>&, ImageShadow&) { AddAllocations(run.book, ""); };
    PlaySession(recorder, folders, options, hooks, run, run.book, run.errors);
    return run;
}

std::vector<FolderDll> LoadedDlls(const std::vector<ModRun>& runs, const std::string& mods) {
    std::vector<FolderDll> out;
    for (const ModRun& r : runs)
        if (r.error.empty() && !r.ini.Get("DLLFile").empty())
            out.push_back({r.name, InFolder(InFolder(mods, r.name), r.ini.Get("DLLFile"))});
    return out;
}

}  // namespace hostsim
