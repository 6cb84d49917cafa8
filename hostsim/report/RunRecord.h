// What the main job's runs recorded: plain data only. The text and HTML reports and the
// comparison of two mod sets are functions of it; none of them touches the host, a mod or a
// file. Every run records the same steps (RunSteps); hostsim/worker/Run.cpp fills them, by one routine.
#pragma once
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ModLoader.h"
#include "hostsim/host/AddressBook.h"
#include "hostsim/record/Events.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/record/ModManifest.h"
#include "hostsim/host/PlayScript.h"
#include "hostsim/report/RecordedCall.h"

namespace hostsim {

// Host code of a frame that reached the mod's code (a hook, a patched call, a routine it
// handed over), and what it did.
struct HostEntryRecord {
    std::string what;
    std::vector<RecordedCall> calls;
    std::vector<ChangedRange> writes;
};

// Host values read after each frame.
struct FrameProbe {
    uint32_t colourWord = 0;
    uint32_t distanceColour[2] = {0, 0};
    float cameraY = 0;
};

struct FrameRecord {
    int index = 0;                      // from 1
    FrameState state;                   // what the script set before the frame
    FrameProbe probe;
    std::vector<RecordedCall> calls;    // made by OnFrame
    std::vector<ChangedRange> writes;   // host bytes OnFrame changed, whole fields where known
    std::vector<HostEntryRecord> hostEntries;
};

// A file the mod opened in Init, or looked at and did not open, as the runner found it right
// after Init, and what the mod made of it in the words of the mod's own tool (its profile's
// readInputs says).
struct FileRead {
    std::string path;                 // relative to the mod folder when inside it
    std::string opened;               // the path as the mod opened it: for the runner, not for reports
    bool found = false;               // the mod's open succeeded
    std::string unopened;             // not opened, what the path names: "a folder", "a device", "a pipe (FIFO)",
                                      // "a file it did not open"; "" for nothing (not found)
    uint64_t size = 0;
    std::vector<std::pair<std::string, std::string>> about;   // ("format", "SA2BLVL"), ...
    std::string verdict;              // "installed", "not installed: ...", "no warnings", ...
    std::vector<std::string> notes;   // further lines of the verdict, e.g. a checker's warnings
    size_t findings = 0;              // the first notes that are what the verdict heads (its warnings)
    bool used = true;                 // false: the mod could not use (all of) it as written
};

// Something that still leads into the mod's image once Windows released it: a host word
// holding an address inside it, or an address handed through a call to a host routine or a
// loader service (the host or the loader may keep it, and cannot be told to forget it).
struct LeftPointer {
    uint32_t at = 0;          // the host word (or data module word); 0 when handed through a call
    std::string handedTo;     // the routine or loader service it was handed to
    uint32_t value = 0;
};

// An item the host reaches through a pointer into memory outside its own image, keyed by the
// host field path it hangs from (hostsim/host/Reached.h), as it was before and after a step; no
// bytes: not reached then. Its pointer words are named, not shown as numbers, in the reports.
struct ReachedChange {
    std::string path;
    std::vector<uint8_t> before, after;
    std::vector<uint32_t> pointers;      // offsets of the item's pointer words
    bool text = false;                   // the item is a text (a name the host keeps)
};

// One step of a run (a mod's load, its Init, its OnFrame or a piece of host code of a frame
// that reached it, its unload) and what it did to the host.
struct StepRecord {
    std::string mod;                     // whose code ran
    StepKind step = StepKind::None;
    std::string entry;                   // of a host entry: what the host ran
    int frame = 0;                       // 1-based frame of the script, 0 outside the frames
    std::vector<ChangedRange> changes;   // whole fields where the host knows them
    std::vector<CodeWrite> codeWrites;   // the step's process-memory writes, changed or not, then the host
                                         // code it changed otherwise (CodeWrite::throughImport false)
    std::vector<RecordedCall> calls;     // host routines the step called
    std::vector<ServiceCall> services;   // loader services the step called
    std::vector<ReachedChange> reached = {};   // what the host reaches through pointers that the step changed
    // The mods whose threads were alive as the step began (its own among them when it has
    // some): a host byte the step changed may be theirs.
    std::vector<std::string> threadsAlive = {};
};

// What every run records, a mod alone or all mods together: the script it played, the host
// values read after each frame, its steps in order, the faults it caught.
struct RunSteps {
    std::vector<FrameState> frames;      // the script, frame by frame
    std::vector<FrameProbe> probes;      // after each frame
    std::vector<StepRecord> steps;
    std::vector<FaultRecord> faults;
    std::vector<LeftRunning> leftRunning;   // what each mod left running past its steps, at its unload
    std::vector<Allocation> blocksLeft;     // blocks a mod reserved and had not released at its unload
};

// One mod's part of a run's steps, as lists the reports read (StepsOfMod).
struct ModSteps {
    std::vector<CodeWrite> loadWrites;       // host code changed while the DLL was loading
    std::vector<CodeWrite> codeWrites;       // made by Init
    std::vector<ChangedRange> dataWrites;    // host data changed by Init (and loading), code left out
    std::vector<RecordedCall> initCalls;     // made while loading and by Init
    std::vector<ServiceCall> services;       // called while loading and by Init
    std::vector<FrameRecord> frames;         // every frame of the script, once the mod loaded
    std::vector<FaultRecord> faults;         // before unload the one that stopped its code (and its threads'), then its unload's
    std::vector<CodeWrite> unloadWrites;     // made while the DLL was being unloaded
};

// The steps of mod in a run, as lists: a pure function of the steps.
ModSteps StepsOfMod(const RunSteps& run, const std::string& mod);

struct VariantRun;

// One mod alone in a freshly built host: a session of one mod (load, Init, the profile's
// script, the profile's inspection, unload). It holds its steps, every one and every fault of
// them the mod's own, and what the runner found about the mod besides them; its lists are
// StepsOfMod of its steps, made where they are read.
struct ModRun {
    std::string name, error;
    bool noFolder = false;                        // named on the command line, no folder of the mods folder
    std::string profile;                          // the profile its DLL matched; "" for the generic one
    std::string scriptFile;                       // the play script file it played in place of its profile's; "" for none
    ModIni ini;
    uint32_t preferredBase = 0;
    std::vector<std::string> exports;             // sorted
    std::string symbolsNotRead;                   // why its symbols were not read, "" when they were or there are none
    ModDescriptor info{};
    bool hasOnFrame = false;
    RunSteps steps;                          // what the run recorded: the mod's steps and faults
    std::vector<FileRead> filesRead;         // by Init, in the order it first opened them
    std::vector<ChangedRange> codeLeft;      // host code that differs after unload from before loading
    std::vector<LeftPointer> leftPointers;   // after unload, what leads into the released image
    int allocationsRefused = 0;              // reservations refused: the mod held as much as it may
    AddressBook book;
    std::any facts;                          // the profile's inspection (its own type, hostsim/mods/<mod>/Facts.h)
    std::vector<VariantRun> variants;        // the same mod over changed copies of its folder
};

// A mod alone's lists: its part of its own run's steps.
inline ModSteps StepsOfMod(const ModRun& run) { return StepsOfMod(run.steps, run.name); }

// A run of a copy of the mod folder with some files replaced.
struct VariantRun {
    std::string label;
    ModRun run;                           // run.error set: the variant could not run
    std::vector<std::string> notCopied;   // of the mod folder, left out of the copy: "up: a link, not followed"
};

// All mods in one host, as the game's loader runs them: the same steps as a mod alone.
struct CombinedRun : RunSteps {
    std::vector<std::string> mods;       // loaded, in load order
    std::vector<std::string> errors;
    AddressBook book;
    std::vector<SkippedFolder> leftOut;  // mods whose code ended a worker: the run is of the others
};

// A script the combined run played, in the order played.
struct ScriptUse {
    std::string name;    // the profile's name, "generic", or the play script file's (MainRun::scriptFile)
    size_t frames = 0;
};

// The script a run played: the play script file it was given, its profile's, or "generic".
inline std::string ScriptName(const ModRun& run) {
    return !run.scriptFile.empty() ? run.scriptFile : run.profile.empty() ? "generic" : run.profile;
}

// A script as the reports name it: "velmorb script", "generic script", "script: FILE".
inline std::string ScriptWords(const std::string& name, bool file) { return file ? "script: " + name : name + " script"; }
inline std::string ScriptWords(const ModRun& run) { return ScriptWords(ScriptName(run), !run.scriptFile.empty()); }

// The facts of one kind in a run's facts, made empty first when it holds none (or another kind).
template <class Facts>
Facts& FactsOf(std::any& facts) {
    if (!std::any_cast<Facts>(&facts)) facts = Facts{};
    return *std::any_cast<Facts>(&facts);
}

// Everything the main job ran.
struct MainRun {
    std::string error;                       // the mods folder could not be read
    std::vector<ModRun> mods;
    std::vector<SkippedFolder> skipped;
    std::vector<std::vector<std::string>> sameDll;   // folders whose DLLs have the same bytes
    std::vector<ScriptUse> scripts;          // the scripts of the combined run, in order
    std::string scriptFile;                  // the play script file every run played (--script); "" for none
    CombinedRun together;
};

// Every fault the main job caught, alone and together.
inline std::vector<const FaultRecord*> AllFaults(const MainRun& run) {
    std::vector<const FaultRecord*> out;
    for (const ModRun& m : run.mods)
        for (const FaultRecord& f : m.steps.faults) out.push_back(&f);
    for (const FaultRecord& f : run.together.faults) out.push_back(&f);
    return out;
}

// What a file the mod did not open is, for the reports: "not found", or "a folder", ...
inline std::string NotOpenedText(const FileRead& f) { return f.unopened.empty() ? "not found" : f.unopened; }

// The inputs of a mod's own folder (not of its variants) that it could not use as written.
inline std::vector<const FileRead*> UnusedInputs(const ModRun& run) {
    std::vector<const FileRead*> out;
    for (const FileRead& f : run.filesRead)
        if (!f.used) out.push_back(&f);
    return out;
}

}  // namespace hostsim
