/*
 * Reduces a recorded run to counts and puts them into words at several lengths. JudgeRun does the
 * counting, VerdictParts words the counts, VerdictLine joins those parts into one line, and
 * SummaryLines sets the details above that line. The exit status is passed in by the caller, not
 * worked out here, and affects the wording only. CombinedScript stands apart: it folds the
 * combined run's frames by script and label. No state is kept between calls, so each verdict is
 * counted afresh from the run.
 */
#include "hostsim/report/Summary.h"

#include <cstdio>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/Describe.h"
#include "hostsim/report/Lines.h"

namespace hostsim {
namespace {

// An unlisted status gives an empty string rather than null, because VerdictParts builds a
// std::string from the result.
const char* StatusMeaning(int status) {
    switch (status) {
    case 0: return "every mod ran and used its files";
    case 1: return "a mod or a variant run of it could not be loaded, or there is no mods folder";
    case 3: return "the reports could not be written";
    case 4: return "a mod could not use a file of its folder as written";
    case 5: return "mod code faulted or did not return in time";
    default: return "";
    }
}

}  // namespace

const char kLeftAtUnloadMeaning[] = "a mod did not put back at unload what it could";

const char kSameDllMeaning[] =
    "the game's loader loads both, their Init runs twice and both run every frame, patching the same host code twice";

Verdict JudgeRun(const MainRun& run) {
    Verdict v;
    v.noModsFolder = !run.error.empty();
    v.faults = AllFaults(run).size();
    for (const ModRun& m : run.mods) {
        // The bool adds 0 or 1. A mod with both an error and a fault record is not counted here,
        // so a fault while loading is not also reported as a plain load failure. SummaryLines
        // tests the same condition for its "not loaded:" lines.
        v.notLoaded += !m.error.empty() && m.steps.faults.empty();
        v.unusedInputs += UnusedInputs(m).size();
        v.wordsLeft += LeftWordLines(m).size();
        for (const VariantRun& variant : m.variants) {
            v.variantsNotRun += !variant.run.error.empty();
            // Variant faults are added to the AllFaults count set above, so the verdict gives one
            // number for both.
            v.faults += variant.run.steps.faults.size();
        }
    }
    // A missing mods folder counts as one thing not loaded, so notLoaded is nonzero even with no
    // mods in the run. VerdictParts leaves that number out and shows the run's error instead.
    v.notLoaded += v.noModsFolder;
    v.conflicts = Conflicts(Owners(run.together)).size();
    v.reachedConflicts = ReachedConflicts(run.together).size();
    return v;
}

std::string FaultText(const FaultRecord& f, const AddressBook& book) {
    // Frame 0 stands for a step outside the frames and adds no words; frame 12 adds " in frame
    // 12".
    const std::string frame = f.frame ? " in frame " + std::to_string(f.frame) : "";
    // Found from outside, by the judge: the worker's account names the step, not an address.
    if (f.code == kWorkerEndedCode) return Shown(f.mod + "'s " + StepName(f.step, f.entry) + frame + " " + f.kind);
    char code[64];
    std::snprintf(code, sizeof code, " (0x%08X) at ", f.code);
    std::string where = book.Name(f.address);
    // For a mod called crash, "mod Init+0x12" becomes "crash Init+0x12": substr(3) keeps the
    // space. Matching "mod " with its space leaves alone a name that merely begins with those
    // three letters.
    if (where.rfind("mod ", 0) == 0) where = f.mod + where.substr(3);   // a run of one mod names its image "mod"
    // An address the book has no name for is shown as a bare number, so that the line does not
    // break off after "at".
    if (where.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", f.address);
        where = hex;
    }
    return Shown(f.mod + ": " + StepName(f.step, f.entry) + frame + ": " + f.kind + code + where);
}

std::vector<VerdictPart> VerdictParts(const MainRun& run, int status) {
    const Verdict v = JudgeRun(run);
    std::vector<VerdictPart> parts;
    const auto add = [&](std::string text, Finding finding = Finding::None) { parts.push_back({std::move(text), finding}); };
    if (v.noModsFolder) add(run.error);
    if (v.faults)
        add(std::to_string(v.faults) + (v.faults == 1 ? " fault" : " faults") + " in mod code (the game itself would have stopped there)",
            Finding::Faults);
    if (v.notLoaded && !v.noModsFolder) add(std::to_string(v.notLoaded) + " not loaded", Finding::NotLoaded);
    if (v.unusedInputs) add(std::to_string(v.unusedInputs) + " file(s) not used as written", Finding::UnusedInputs);
    if (v.wordsLeft)
        add(std::to_string(v.wordsLeft) + (v.wordsLeft == 1 ? " host word" : " host words") +
                " a mod stored and did not put back, leading into its released image",
            Finding::WordsLeft);
    if (v.variantsNotRun) add(std::to_string(v.variantsNotRun) + " variant run(s) not run", Finding::VariantsNotRun);
    // Tested before the conflicts are added, so shared fields are reported without taking back the
    // good result: a run with 7 of them and no other finding reads "every mod ran and used its
    // files; 7 host fields written by more than one mod; exit status 0".
    if (parts.empty()) add(StatusMeaning(0));
    // Stated even at zero, as "0 host fields", but then with Finding::None, since there is no
    // conflict to lead to.
    if (!v.noModsFolder)
        add(std::to_string(v.conflicts) + " host " + (v.conflicts == 1 ? "field" : "fields") + " written by more than one mod",
            v.conflicts ? Finding::Conflicts : Finding::None);
    if (v.reachedConflicts)
        add(std::to_string(v.reachedConflicts) + (v.reachedConflicts == 1 ? " item" : " items") +
                " the host reaches through pointers changed by more than one mod",
            Finding::Conflicts);
    // Status 5 is also what a mod left at unload: the words say which it was.
    const std::string meaning = status == 5 && !v.faults ? kLeftAtUnloadMeaning : StatusMeaning(status);
    add("exit status " + std::to_string(status) + (status ? " (" + meaning + ")" : ""));
    return parts;
}

std::string VerdictLine(const MainRun& run, int status) {
    std::vector<std::string> texts;
    for (const VerdictPart& p : VerdictParts(run, status)) texts.push_back(p.text);
    return "verdict: " + Join(texts, "; ");
}

std::vector<std::string> SummaryLines(const MainRun& run, int status, const std::vector<std::string>& notWritten) {
    std::vector<std::string> out;
    // With a run error, only the reports not written and the verdict are listed; the verdict
    // carries the error text itself.
    if (run.error.empty()) {
        std::vector<std::string> ran;
        for (const ModRun& m : run.mods)
            ran.push_back(m.name + (m.error.empty() ? " (" + ScriptWords(m) + ")" : " (not loaded)"));
        out.push_back("mods run: " + (ran.empty() ? std::string("none") : Join(ran)));
        for (const SkippedFolder& s : run.skipped) out.push_back("skipped " + s.name + ": " + s.reason);
        for (const std::vector<std::string>& same : run.sameDll)
            out.push_back("same DLL in " + Join(same, " and ") + ": " + kSameDllMeaning);
        for (const ModRun& m : run.mods) {
            if (!m.error.empty() && m.steps.faults.empty()) out.push_back("not loaded: " + m.error);
            for (const FileRead* f : UnusedInputs(m))
                out.push_back("not used: " + m.name + " " + f->path + ": " + FileVerdictLine(*f, m.name));
            for (const std::string& word : LeftWordLines(m))
                out.push_back("left at unload, leading into the released image: " + m.name + " " + word);
            for (const VariantRun& variant : m.variants)
                if (!variant.run.error.empty())
                    out.push_back("variant not run: " + m.name + " with " + variant.label + ": " + variant.run.error);
        }
        // A second pass over the mods, so that faults follow the load and file findings of all of
        // them. Each fault is named through the address book of the run it happened in; a variant
        // run has its own.
        for (const ModRun& m : run.mods) {
            for (const FaultRecord& f : m.steps.faults) out.push_back("fault, alone: " + FaultText(f, m.book));
            for (const VariantRun& variant : m.variants)
                for (const FaultRecord& f : variant.run.steps.faults)
                    out.push_back("fault, with " + variant.label + ": " + FaultText(f, variant.run.book));
        }
        for (const FaultRecord& f : run.together.faults) out.push_back("fault, together: " + FaultText(f, run.together.book));
        for (const SkippedFolder& s : run.together.leftOut) out.push_back("left out of the combined run: " + s.name + ": " + s.reason);
    }
    out.insert(out.end(), notWritten.begin(), notWritten.end());
    out.push_back(VerdictLine(run, status));
    // Each a line of its own, whatever the names and paths of the mods hold.
    for (std::string& line : out) line = Shown(line);
    return out;
}

std::string SummaryText(const MainRun& run, int status, const std::vector<std::string>& notWritten) {
    std::string s = "summary:\n";
    for (const std::string& line : SummaryLines(run, status, notWritten)) s += "  " + line + "\n";
    return s;
}

// Lays the scripts end to end over the recorded frames. If script A takes 3 frames labelled x, x,
// y and script B takes 1 labelled y, the result is A x 1..2, A y 3..3, B y 4..4; comparing the
// script name as well as the label keeps the last two apart.
std::vector<ScriptStretch> CombinedScript(const MainRun& run) {
    std::vector<ScriptStretch> out;
    int frame = 0;
    for (const ScriptUse& script : run.scripts) {
        // The second limit ends the walk when the combined run recorded fewer frames than its
        // scripts ask for, which keeps the lookup below in range.
        for (size_t i = 0; i < script.frames && static_cast<size_t>(frame) < run.together.frames.size(); ++i) {
            // The increment yields the zero-based index for the lookup and leaves frame as the
            // one-based number stored in the stretch.
            const std::string& label = run.together.frames[static_cast<size_t>(frame++)].label;
            if (!out.empty() && out.back().script == script.name && out.back().label == label) out.back().last = frame;
            else out.push_back({frame, frame, script.name, label});
        }
    }
    return out;
}

}  // namespace hostsim
