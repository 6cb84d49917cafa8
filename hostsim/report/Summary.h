// What the main job comes to, in a few lines: the verdict the text report, the page and the
// exit status share, and the summary printed at the end. Functions of the recorded run.
#pragma once
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

struct Verdict {
    size_t faults = 0, notLoaded = 0, unusedInputs = 0, conflicts = 0;
    size_t reachedConflicts = 0;   // items the host reaches through pointers, changed by more than one mod
    size_t variantsNotRun = 0;     // variant runs (a mod over a changed copy of its folder) that could not run
    // Host words a mod stored and did not put back at unload that lead into its released image,
    // in its run alone.
    size_t wordsLeft = 0;
    bool noModsFolder = false;
};
Verdict JudgeRun(const MainRun& run);

// "crash: Init: access violation (0xC0000005) at crash Init+0x12"
std::string FaultText(const FaultRecord& fault, const AddressBook& book);

// The verdict's parts, in order, each with the kind of finding it counts, so that the page can
// lead from each to where the report shows it; the last is the exit status.
enum class Finding { None, Faults, NotLoaded, UnusedInputs, WordsLeft, VariantsNotRun, Conflicts };
struct VerdictPart {
    std::string text;
    Finding finding = Finding::None;
};
std::vector<VerdictPart> VerdictParts(const MainRun& run, int status);

// One line: "every mod ran and used its files; 7 host fields written by more than one mod",
// or what went wrong, with the exit status.
std::string VerdictLine(const MainRun& run, int status);

// Mods run and skipped, folders holding the same DLL, files not used and why (with the first
// warnings that made it so), host words a mod left leading into its released image, faults,
// reports not written and why ("not written: PATH: why", given by the writer), the verdict:
// the lines printed last.
std::vector<std::string> SummaryLines(const MainRun& run, int status, const std::vector<std::string>& notWritten = {});
std::string SummaryText(const MainRun& run, int status, const std::vector<std::string>& notWritten = {});

// The combined run's script, folded: frames first..last of one script under one label.
struct ScriptStretch {
    int first = 0, last = 0;
    std::string script, label;
};
std::vector<ScriptStretch> CombinedScript(const MainRun& run);

// What two folders with the same DLL mean in the game.
extern const char kSameDllMeaning[];
// What exit status 5 means when no mod code faulted: host words left at unload.
extern const char kLeftAtUnloadMeaning[];

}  // namespace hostsim
