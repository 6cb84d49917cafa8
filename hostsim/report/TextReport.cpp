/*
 * Renders recorded runs as plain text: a section for each mod, then one for all mods together.
 * WriteTextReport drives this and hands finished pieces to the caller's out function, passing each
 * through ShownLines first. ModSection follows a mod through loading, Init, frames and unload to
 * what it left behind. TogetherSection works out who owns which bytes, derives the conflicts from
 * that and lists each with its history. Both sections end in a blank line, which WriteTextReport
 * relies on when it appends the combined script. The helpers return strings and share no state.
 */
#include "hostsim/report/TextReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <map>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/Describe.h"
#include "hostsim/report/FrameView.h"
#include "hostsim/report/Lines.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/report/Summary.h"

namespace hostsim {
namespace {

// The attribute has the compiler check each call's arguments against its format. It sits on a
// separate declaration because GCC does not accept it in this position on a definition.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first call has no buffer and only returns the length, the second fills a
// string of that size. A formatting error or an empty result gives a bare newline.
std::string Line(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    // The measuring call uses up args, so the second pass needs a copy of its own, taken before
    // that call.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // As long as what it holds: a mod's long text is shortened where it is shown, never cut here.
    std::string s(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // The size passed includes the terminating zero, which lands on the one std::string already
    // keeps after its characters.
    if (size > 0) std::vsnprintf(s.data(), s.size() + 1, format, again);
    va_end(again);
    return s + "\n";
}

std::string CodeLine(const CodeWrite& w, const AddressBook& book) {
    return "    " + Located(book, w.address) + ": " + DescribeCode(w.address, w.before, book) + " -> " +
           DescribeCode(w.address, w.bytes, book) + (w.throughImport ? "" : " (not through its WriteProcessMemory import)") +
           "\n";
}

// Each level of depth adds two spaces to the indent: with an indent of six, a line of depth 2
// starts after ten spaces.
std::string ViewText(const std::vector<ViewLine>& lines, const std::string& indent) {
    std::string s;
    for (const ViewLine& l : lines) s += indent + std::string(2 * l.depth, ' ') + l.text + "\n";
    return s;
}

// A mod without OnFrame still gets this part, because host code can reach it during the frames.
std::string Frames(const ModRun& run, const ModSteps& lists) {
    std::string s = Line("  frames%s:", run.hasOnFrame ? "" : " (no OnFrame export; host code reaching the mod)");
    const FrameView view = FoldFrames(lists.frames, run.book);
    // Entries that repeat over many frames are listed once here with their frame ranges, so the
    // groups below need to show only what else happened.
    for (const SteadyEntries& e : view.steady)
        s += "    the same in frames " + Ranges(e.frames) + " (" + std::to_string(e.frames.size()) + " frames):\n" +
             ViewText(e.lines, "      ");
    for (const FrameGroup& g : view.groups) {
        s += "    " + FramesHead(g.first, g.last) + ", " + g.label + ":";
        // An empty group may claim that nothing was written only if no steady entries were listed
        // above; otherwise those may cover its frames too, hence "nothing else".
        if (g.lines.empty()) s += view.steady.empty() ? " nothing written, no host routine called\n" : " nothing else\n";
        else s += "\n" + ViewText(g.lines, "      ");
    }
    return s;
}

// A conflict as a modder can act on it: the field, when both mods write it, what each writes
// and what the host is left with.
std::string ConflictText(const CombinedRun& run, const Conflict& c) {
    std::vector<std::string> mods;
    for (const ConflictWrite& w : c.writers) mods.push_back(w.mod);
    const std::string kind = FieldKind(c.start);
    std::string s = "    " + Located(run.book, c.start) + ", " + (kind.empty() ? "" : kind + ", ") + std::to_string(c.length) +
                    " bytes, written by " + JoinAnd(mods) + ThreadsNote(c) + ":\n";
    const ConflictHistory h = History(run, c);
    // A winner is named only when keptBy holds a single mod. If different mods had the last write
    // in different frames, no one name would be true for all of them, and the moments listed below
    // show who won each time.
    if (!h.togetherFrames.empty())
        s += std::string("      ") + (mods.size() == 2 ? "both" : "more than one") + " write it in " + Stages(run, h.togetherFrames) +
             ", frames " + Ranges(h.togetherFrames) + " (" + std::to_string(h.togetherFrames.size()) + " frames)" +
             (h.keptBy.size() == 1 ? "; at the end of each frame the host holds " + h.keptBy[0] + "'s write" : "") + "\n";
    for (const auto& [mod, frames] : h.aloneFrames)
        s += "      only " + mod + " writes it in frames " + Ranges(frames) + "\n";
    for (const ConflictMoment& m : h.together) {
        // A first of 0 marks a moment outside the frames, which is named by its step, Init or
        // unload, and has no script label.
        s += "      " + (m.first ? FramesHead(m.first, m.last) + ", " + MomentScript(run, m) : StepName(m.when)) + ":\n";
        for (const ConflictStep& st : m.steps)
            s += "        " + st.mod + " (" + Shown(StepName(st.step, st.entry)) + "): " + ConflictValue(c, st.code, st.before, run.book) + " -> " +
                 ConflictValue(c, st.code, st.after, run.book) + "\n";
        // The steps are taken to be in the order they ran, so the last one's value is what the
        // host keeps. A moment must hold at least one step, as back() on an empty list is
        // undefined.
        const ConflictStep& last = m.steps.back();
        s += "        the host is left with " + ConflictValue(c, last.code, last.after, run.book) + ", " + last.mod + "'s write\n";
    }
    return s;
}

// The ending depends on where the fault was found: when the worker process ended, its run has no
// results to show, while a fault recorded inside a run leaves later steps to report, so the reader
// is told what stayed in force.
std::string FaultsText(const std::vector<FaultRecord>& faults, const AddressBook& book) {
    std::string s;
    for (const FaultRecord& f : faults)
        s += "  FAULT " + FaultText(f, book) +
             (f.code == kWorkerEndedCode
                  ? "\n    the worker process that ran it ended there: what that run did is not in the report, the other "
                    "mods' results are\n"
                  : "\n    the game itself would have stopped here; the run went on without " + f.mod +
                        ": the patches it wrote stay, its OnFrame and host entries were not called again\n");
    return s;
}

std::string Services(const std::vector<ServiceCall>& services, const AddressBook& book) {
    std::string s = Line("  Init called loader services: %s", services.empty() ? "none" : "");
    for (const ServiceCall& c : services) {
        // SubstituteFile is recognised by its offset in LoaderServices, not by its recorded name,
        // and is shown with its two texts. Other slots are shown with two numeric arguments and
        // the bytes of their record.
        if (c.slotOffset == offsetof(LoaderServices, SubstituteFile))
            s += Line("    +%u SubstituteFile(\"%s\", \"%s\")", c.slotOffset, Shown(c.texts[0]).c_str(), Shown(c.texts[1]).c_str());
        else
            s += Line("    +%u %s(%u, %s) record %s", c.slotOffset, c.slot.c_str(), c.args[0],
                      ValueName(book, c.args[1]).c_str(), HexBytes(c.record, 12).c_str());
    }
    return s;
}

}  // namespace

std::string ModSection(const ModRun& run) {
    std::string s = Line("== %s ==", Shown(run.name).c_str());
    // Without a loaded mod the headings below would all read "nothing", so the section stops at
    // the error. The faults are taken from run.steps directly, as lists is only made after this
    // return.
    if (!run.error.empty())
        return s + Line("  could not load: %s", Shown(run.error).c_str()) + FaultsText(run.steps.faults, run.book) + "\n";
    // The same lists feed the headings below, Frames and the profile's own section, so these agree
    // on which steps are shown.
    const ModSteps lists = StepsOfMod(run);
    const ModIni& ini = run.ini;
    // The ini text reaches Line as an argument and not as the format, so a percent sign in a mod's
    // name or description prints as itself.
    const auto value = [&](const char* key) { return ShownAtMost(ini.Get(key)); };
    s += Line("  %s %s by %s: %s", value("Name").c_str(), value("Version").c_str(), value("Author").c_str(),
              value("Description").c_str());
    s += Line("  %s loaded away from its preferred base 0x%08X (relocated)", value("DLLFile").c_str(), run.preferredBase);
    // One flag for the whole array: a single nonzero entry turns the text into "NOT ZERO".
    const bool zeros = std::all_of(std::begin(run.info.unused), std::end(run.info.unused), [](uint32_t v) { return v == 0; });
    s += Line("  exports: %s", Shown(Join(run.exports)).c_str());
    if (!run.symbolsNotRead.empty()) s += Line("  symbols not read: %s", Shown(run.symbolsNotRead).c_str());
    s += Line("  SA2ModInfo: version %d, other fields %s", run.info.version, zeros ? "zero" : "NOT ZERO");
    // A script file replaces whichever script the mod would have had, and the line names the one
    // replaced. Otherwise an empty profile name means the generic script.
    if (!run.scriptFile.empty())
        s += "  script: " + run.scriptFile + " (--script), in place of " +
             (run.profile.empty() ? std::string("the generic one") : run.profile + "'s own") + "\n";
    else
        s += run.profile.empty() ? "  script: the generic one (the DLL matches no mod the main job knows)\n"
                                 : "  script: " + run.profile + "'s own\n";
    s += FaultsText(lists.faults, run.book);
    s += FilesReadText(run, "  ");

    // Shown only when there is something to list, unlike the Init and unload headings, which say
    // "nothing" when empty.
    if (!lists.loadWrites.empty()) s += "  loading (static initialisation) changed host code:\n";
    for (const CodeWrite& w : lists.loadWrites) s += CodeLine(w, run.book);
    s += Line("  Init changed host code: %s", lists.codeWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : lists.codeWrites) s += CodeLine(w, run.book);
    s += Line("  Init wrote host data: %s", lists.dataWrites.empty() ? "nothing" : "");
    // One written range can run across neighbouring host items, so it is split first and each
    // piece is located and described by itself: 12 bytes split into three 4-byte items give three
    // lines of 4 bytes.
    for (const ChangedRange& whole : lists.dataWrites)
        for (const ChangedRange& r : SplitAtItems(whole))
            s += "    " + LocatedRange(run.book, r.start, r.after.size()) + ", " + std::to_string(r.after.size()) +
                 " bytes: " + DescribeValues(r.start, r.after, run.book) + "\n";
    s += Services(lists.services, run.book);
    s += Line("  Init called host routines: %s", lists.initCalls.empty() ? "none" : "");
    for (const RecordedCall& c : lists.initCalls) s += "    " + DescribeCall(c, run.book) + "\n";
    s += Frames(run, lists);

    // Null when the mod's profile adds no section of its own.
    if (const auto section = ReportProfileOf(run).textSection) s += section(run, lists);

    s += Line("  unload changed host code: %s", lists.unloadWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : lists.unloadWrites) s += CodeLine(w, run.book);
    // The unload writes above tell what was done; this tells the outcome, as the ranges that still
    // differ from their state before loading.
    s += std::string("  after unload host code is ") + (run.codeLeft.empty() ? "as before loading" : "NOT as before loading:") + "\n";
    for (const ChangedRange& r : run.codeLeft)
        s += "    " + Located(run.book, r.start) + ": " + DescribeCode(r.start, r.before, run.book) + " before loading, now " +
             DescribeCode(r.start, r.after, run.book) + "\n";
    // Two kinds of leftover are kept apart: words stored in the host and values handed over
    // through calls. The line saying that nothing leads into the image needs both lists to be
    // empty.
    const std::vector<std::string> words = LeftWordLines(run), handed = HandedLines(run);
    if (words.empty() && handed.empty()) s += "  after unload nothing the host holds leads into the released image\n";
    if (!words.empty()) s += "  " + LeftWordsHead(words.size()) + ":\n";
    for (const std::string& line : words) s += "    " + line + "\n";
    if (!handed.empty()) s += "  " + HandedHead(handed.size()) + ":\n";
    for (const std::string& line : handed) s += "    " + line + "\n";
    if (!handed.empty()) s += "    " + HandedNote(run) + "\n";
    const std::vector<std::string> running = LeftRunningLines(run);
    if (!running.empty()) s += "  left past its steps:\n";
    for (const std::string& line : running) s += "    " + line + "\n";
    return s + "\n";
}

std::string TogetherSection(const CombinedRun& run) {
    // With no mod in it there is nothing to list but why.
    std::string s = run.mods.empty() ? "== all mods in one host: none loaded ==\n"
                                     : Line("== all mods in one host (%s) ==", Shown(Join(run.mods)).c_str());
    for (const std::string& e : run.errors) s += Line("  could not load: %s", Shown(e).c_str());
    for (const SkippedFolder& f : run.leftOut) s += "  left out: " + Shown(f.name + ": " + f.reason) + "\n";
    s += FaultsText(run.faults, run.book);
    // Tested only after the errors, the folders left out and the faults, so that a combined run
    // with no mods still gives its reasons.
    if (run.mods.empty()) return s + "\n";
    const ByteOwners owners = Owners(run);
    std::map<std::string, size_t> bytes;
    // A byte counts once for each owner in its list, so the shares can add up to more than the
    // bytes touched: a 4-byte field owned by A and B adds 4 to A and 4 to B. The map prints the
    // mods in name order.
    for (const auto& [address, list] : owners)
        for (const ByteOwner& o : list) bytes[o.mod]++;
    for (const auto& [mod, n] : bytes) s += "  " + mod + " wrote " + std::to_string(n) + " host bytes\n";
    const std::vector<Conflict> conflicts = Conflicts(owners);
    const std::vector<ReachedConflict> reached = ReachedConflicts(run);
    // Both kinds must be absent to say "no conflicts". With only reached ones, the next line still
    // states that no host field is shared, which sets them apart from the conflicts listed after
    // it.
    if (conflicts.empty() && reached.empty()) return s + "  no conflicts\n\n";
    if (conflicts.empty()) s += "  no host field written by more than one mod\n";
    else
        s += "  conflicts: " + std::to_string(conflicts.size()) + " host " + (conflicts.size() == 1 ? "field" : "fields") +
             " written by more than one mod\n";
    for (const Conflict& c : conflicts) s += ConflictText(run, c);
    if (!reached.empty())
        s += "  conflicts in what the host reaches through pointers outside its image: " + std::to_string(reached.size()) +
             (reached.size() == 1 ? " item" : " items") + " changed by more than one mod\n";
    for (const ReachedConflict& c : reached) s += ReachedConflictText(c, run.book);
    return s + "\n";
}

void WriteTextReport(const MainRun& run, const std::function<void(const std::string&)>& out) {
    // A run that failed as a whole has no sections to show, so out is not called at all.
    if (!run.error.empty()) return;
    // Whatever a mod's text holds is shown, never obeyed by the terminal that shows the report.
    const auto emit = [&](const std::string& piece) { out(ShownLines(piece)); };
    std::string s;
    for (const SkippedFolder& f : run.skipped) s += "skipped folder " + Shown(f.name) + ": " + Shown(f.reason) + "\n";
    for (const std::vector<std::string>& same : run.sameDll)
        s += "same DLL in " + Shown(JoinAnd(same)) + ": " + kSameDllMeaning + "\n";
    // The blank line belongs to these notes; without any, the report begins with the first
    // section.
    if (!s.empty()) emit(s + "\n");
    // Emitted mod by mod, so the sections are not gathered into one long string first.
    for (const ModRun& m : run.mods) emit(ModSection(m));
    std::string scripts;
    for (const ScriptStretch& st : CombinedScript(run))
        scripts += "    " + FramesHead(st.first, st.last) + ", " + ScriptWords(st.script, !run.scriptFile.empty()) + ": " + st.label + "\n";
    std::string together = TogetherSection(run.together);
    if (run.scripts.empty()) return emit(together);
    // Relies on each return of TogetherSection ending in two newlines. With one only, the script's
    // heading would join the section's last line.
    together.pop_back();   // its blank line comes after the script
    std::vector<std::string> names;
    for (const ScriptUse& u : run.scripts) names.push_back(u.name);
    // A script file is named by itself, as it stands in for the profiles' scripts; otherwise their
    // names are given in the order they were played.
    const std::string played = run.scriptFile.empty() ? JoinAnd(names) + ", one after the other" : "script: " + run.scriptFile;
    emit(together + "  the combined script (" + played + "):\n" + scripts + "\n");
}

}  // namespace hostsim
