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
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostFrame.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/host/LiveMemory.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/host/Reached.h"
#include "hostsim/record/Recorder.h"
#include "hostsim/loader/RecordingFileOpens.h"
#include "hostsim/worker/Session.h"
#include "hostsim/loader/SimulatedLoader.h"
#include "hostsim/worker/StepTaker.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// --- names ---------------------------------------------------------------------------------

void AddImage(AddressBook& book, const LoadedMod& mod, const std::string& name, const SymbolFolders& symbols) {
    NamedRange r{name, mod.loadedBase, mod.imageSize, true, {}, {}};
    std::vector<std::string> dirs;
    for (const std::string& folder : symbols) dirs.push_back(folder + "\\" + mod.name);
    for (const PeSymbol& s : ReadPeSymbols(mod.dllPath, dirs)) r.symbols.push_back({s.rva, ReadableSymbol(s.name)});
    for (PeSection& s : ReadPeSections(mod.dllPath))
        r.sections.push_back({std::move(s.name), s.rva, s.size, std::move(s.readOnlyData)});
    book.ranges.push_back(std::move(r));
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

// The files the mod opened since the log was cleared, each once, as they are now.
std::vector<FileRead> FilesRead(const LoadedMod& mod) {
    std::vector<FileRead> out;
    const std::string inside = mod.folder + "\\";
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
        const uintmax_t size = fs::file_size(o.path, error);
        it->size = error ? 0 : size;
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
    std::set<std::pair<std::string, uint32_t>> handed;
    auto calls = [&](const std::vector<RecordedCall>& list) {
        for (const RecordedCall& c : list) {
            const HostRoutine* r = FindRoutine(c.routine);
            for (size_t i = 0; r && i < c.args.size() && i < r->args.size(); ++i)
                if (r->args[i].kept && c.args[i].value - base < size) handed.insert({r->name, c.args[i].value});
        }
    };
    calls(run.initCalls);
    for (const FrameRecord& f : run.frames) {
        calls(f.calls);
        for (const HostEntryRecord& e : f.hostEntries) calls(e.calls);
    }
    for (const ServiceCall& c : run.services)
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
    auto step = [&](const std::string& mod, const std::string& what, int frame) {
        out.steps.push_back(taker.Take(mod, what, frame));
        out.steps.back().threadsAlive = session.lastStepThreads;
    };

    for (const std::string& folder : folders) {
        std::string error;
        SessionMod* m = session.Load(folder, error);
        if (!m) {
            errors.push_back(error);
            continue;
        }
        step(m->mod->name, "load", 0);   // static initialisation
        if (hooks.loaded) hooks.loaded(*m->mod);
    }
    if (!session.mods.empty()) AddDataModule(book);
    for (SessionMod& m : session.mods) {
        ClearCalls();   // the runner's own, not the mod's
        const bool initDone = session.Init(m);
        step(m.mod->name, "Init", 0);
        if (hooks.initDone) hooks.initDone(*m.mod, initDone);
        if (const auto name = ProfileFor(*m.mod).nameAddresses; name && initDone) name(*m.mod, book);
    }
    out.frames = hooks.script();
    for (size_t i = 0; i < out.frames.size(); ++i) {
        const int frame = static_cast<int>(i) + 1;
        session.Frame(out.frames[i], frame, [&](const SessionMod* m, const std::string& what) {
            if (m) step(m->mod->name, what, frame);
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
        step(name, "unload", 0);
    }
    out.faults = recorder.faults;
    out.leftRunning = session.leftRunning;
    out.blocksLeft = session.blocksLeft;
}

ModRun RunOne(const std::string& folder, void (*prepareHost)(), const RunOptions& options) {
    ModRun run;
    run.name = FolderName(folder);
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
        AddImage(run.book, mod, "mod", options.symbols);
        base = mod.loadedBase;
        size = mod.imageSize;
    };
    hooks.initDone = [&](const LoadedMod& mod, bool initDone) {
        run.filesRead = FilesRead(mod);
        if (profile->readInputs && initDone) profile->readInputs(mod, run);
    };
    hooks.script = [&] { return profile ? profile->playScript() : std::vector<FrameState>(); };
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
    static_cast<ModSteps&>(run) = StepsOfMod(run.steps, run.name);
    if (!errors.empty()) {
        run.error = errors.front();
        return run;
    }
    run.allocationsRefused = Counters(run.name).virtualAllocRefused;
    // A fault in its unload ended the unload early (what is left is not what it would leave).
    if (std::none_of(run.faults.begin(), run.faults.end(),
                     [](const FaultRecord& f) { return f.step == "unload" && f.code != kLeftRunningCode; }))
        run.leftPointers = LeftInImage(run, *dataBeforeLoad, base, size);
    run.codeLeft = Diff(codeBeforeLoad, HostCodeNow());
    for (ChangedRange& r : run.codeLeft) r.start += kHostCodeStart - host::ImageStart;
    return run;
}

// A fresh folder for a variant run, named like the mod so that it runs as the mod.
fs::path VariantFolder(const std::string& mod, size_t index) {
    return fs::temp_directory_path() /
           ("hostsim_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(index)) / mod;
}

}  // namespace

ModRun RunMod(const std::string& folder, const RunOptions& options) {
    ModRun run = RunOne(folder, nullptr, options);
    if (!run.error.empty()) return run;
    const ModProfile& profile = ProfileNamed(run.profile);
    for (size_t i = 0; i < profile.variants.size(); ++i) {
        const FolderVariant& v = profile.variants[i];
        const fs::path copy = VariantFolder(run.name, i);
        std::error_code error;
        fs::remove_all(copy.parent_path(), error);
        fs::create_directories(copy.parent_path(), error);
        fs::copy(folder, copy, fs::copy_options::recursive, error);
        for (const auto& [file, contents] : v.files) std::ofstream(copy / file, std::ios::binary) << contents;
        VariantRun variant{v.label, {}};
        if (error) variant.run.error = "cannot copy the mod folder to " + copy.string() + ": " + error.message();
        else variant.run = RunOne(copy.string(), v.prepareHost, options);
        run.variants.push_back(std::move(variant));
        fs::remove_all(copy.parent_path(), error);
    }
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

namespace {

// The folders of the mods folder to run, in order; the others are skipped with a reason.
std::vector<std::string> ModFolders(const std::string& mods, std::vector<SkippedFolder>& skipped) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(mods, error)) {
        if (!e.is_directory(error)) continue;
        const std::string name = e.path().filename().string();
        if (name.front() == '.') continue;   // hidden: a tool's own folder, not a mod
        if (fs::exists(e.path() / "mod.ini", error)) names.push_back(name);
        else skipped.push_back({name, "no mod.ini: the loader does not load it"});
    }
    // The mods the main job knows run first, in their profiles' order; every other folder
    // after them, by name.
    const std::vector<std::string> known = KnownFolderOrder();
    auto rank = [&](const std::string& n) {
        return static_cast<size_t>(std::find(known.begin(), known.end(), n) - known.begin());
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    std::sort(skipped.begin(), skipped.end(), [](const SkippedFolder& a, const SkippedFolder& b) { return a.name < b.name; });
    return names;
}

// Folders whose DLLs hold the same bytes, each group in run order.
std::vector<std::vector<std::string>> SameDlls(const std::vector<ModRun>& runs, const std::string& mods) {
    std::map<std::string, std::vector<std::string>> byBytes;
    std::vector<std::string> order;
    for (const ModRun& r : runs) {
        if (!r.error.empty()) continue;
        std::ifstream f(InFolder(InFolder(mods, r.name), r.ini.Get("DLLFile")), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (byBytes[bytes].empty()) order.push_back(bytes);
        byBytes[bytes].push_back(r.name);
    }
    std::vector<std::vector<std::string>> out;
    for (const std::string& bytes : order)
        if (byBytes[bytes].size() > 1) out.push_back(byBytes[bytes]);
    return out;
}

}  // namespace

MainRun RunMainJob(const std::string& mods, std::vector<std::string> names, const RunOptions& options,
                   void (*progress)(const std::string&)) {
    MainRun out;
    std::error_code error;
    if (!fs::is_directory(mods, error)) {
        out.error = "the mods folder " + mods + " does not exist or is not a folder";
        return out;
    }
    if (names.empty()) names = ModFolders(mods, out.skipped);
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        folders.push_back(InFolder(mods, name));
        if (progress) progress("running " + name);
        out.mods.push_back(RunMod(folders.back(), options));
    }
    // The combined script: each profile's script once, in run order; the generic one stands
    // for every mod without a profile of its own.
    std::vector<FrameState> together;
    for (const ModRun& m : out.mods) {
        const std::string name = ScriptName(m);
        if (!m.error.empty() || std::any_of(out.scripts.begin(), out.scripts.end(),
                                            [&](const ScriptUse& s) { return s.name == name; }))
            continue;
        const std::vector<FrameState> script = ProfileNamed(m.profile).playScript();
        out.scripts.push_back({name, script.size()});
        together.insert(together.end(), script.begin(), script.end());
    }
    out.sameDll = SameDlls(out.mods, mods);
    if (progress) progress("running all mods in one host");
    out.together = RunTogether(folders, together, options);
    return out;
}

}  // namespace hostsim
