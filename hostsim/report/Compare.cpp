/*
 * Renders recorded runs as text and compares two of them by that text. HostView turns one mod's
 * run into lines and HostFacts turns the combined run into facts; Compare sends both through Diff,
 * section by section, and prints and counts what is left. Equality is judged on the printed lines
 * alone, so the address books of both sides must be brought to the same naming before a line is
 * made. Compare takes its runs by value because that step erases symbols.
 */
#include "hostsim/report/Compare.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <tuple>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/Describe.h"
#include "hostsim/report/Lines.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/report/Summary.h"

namespace hostsim {
namespace {

// Holds the replaced code as well as the new code, so two builds agree on a write only when what
// they overwrote reads the same too.
std::string CodeFact(const CodeWrite& w, const AddressBook& book) {
    return "code " + Located(book, w.address) + ": " + DescribeCode(w.address, w.before, book) + " -> " +
           DescribeCode(w.address, w.bytes, book);
}

// EffectLines' lines, each prefixed.
void AddEffects(std::vector<std::string>& out, const std::string& prefix, const std::vector<RecordedCall>& calls,
                const std::vector<ChangedRange>& writes, const AddressBook& book) {
    for (const std::string& line : EffectLines(calls, writes, book)) out.push_back(prefix + line);
}

// A fact that stands alone: one line.
HostFact Plain(std::string line) { return HostFact{{std::move(line)}, "", {}}; }

// These facts have no clash name, so Diff cannot pair them: a line that changed shows as one '-'
// and one '+'.
std::vector<HostFact> Plain(const std::vector<std::string>& lines) {
    std::vector<HostFact> out;
    for (const std::string& line : lines) out.push_back(Plain(line));
    return out;
}

// One entry of a comparison: a fact only in a ('-'), only in b ('+'), or a clash both have
// with other values ('~').
struct DiffEntry {
    // Set to 0 while Diff runs for an entry merged into a '~'; such entries are dropped before it
    // returns.
    char mark;
    // Null for '+', as b is for '-'. Both point into the vectors given to Diff, which must outlive
    // the entries.
    const HostFact* a;
    const HostFact* b;
};

// The facts of both sides by a longest common subsequence of the two; then each clash only in
// a is paired with the clash about the same thing only in b, as one changed entry.
std::vector<DiffEntry> Diff(const std::vector<HostFact>& a, const std::vector<HostFact>& b) {
    // lcs[i][j] is the length of the longest common subsequence of a from i on and b from j on.
    // The extra row and column stay 0 and stand for a side that has run out.
    std::vector<std::vector<uint32_t>> lcs(a.size() + 1, std::vector<uint32_t>(b.size() + 1, 0));
    // Filled from the ends backwards, since each cell needs its neighbours at i + 1 and j + 1.
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            lcs[i][j] = a[i].lines == b[j].lines ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<DiffEntry> out;
    size_t i = 0, j = 0;
    // Walks forward and leaves out what both sides have. With a = X, Y and b = Y, Z: lcs[1][0] is
    // 1 and lcs[0][1] is 0, so X becomes '-'; Y matches; then a has run out and Z becomes '+'.
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i].lines == b[j].lines) {
            ++i;
            ++j;
        } else if (j == b.size() || (i < a.size() && lcs[i + 1][j] >= lcs[i][j + 1])) {
            // On a tie the fact from a goes first, so a replaced line prints as '-' and then '+'.
            out.push_back({'-', &a[i++], nullptr});
        } else {
            out.push_back({'+', nullptr, &b[j++]});
        }
    }
    // Pairing waits for the finished list, because the two halves of a clash need not stand next
    // to each other in it.
    for (DiffEntry& removed : out) {
        if (removed.mark != '-' || removed.a->clash.empty()) continue;
        // The mark has to be tested before the clash, as b is null in a '-' entry. A '+' that was
        // already paired has mark 0 and cannot be taken twice.
        auto added = std::find_if(out.begin(), out.end(), [&](const DiffEntry& e) { return e.mark == '+' && e.b->clash == removed.a->clash; });
        if (added == out.end()) continue;
        // The changed entry takes the place of the '-', so it prints where the fact stood in a.
        removed = {'~', removed.a, added->b};
        added->mark = 0;   // now part of the changed entry
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const DiffEntry& e) { return e.mark == 0; }), out.end());
    return out;
}

// The pointer leads into book.ranges and holds only while that vector is not resized. Null when
// the book has no image of this name.
NamedRange* Image(AddressBook& book, const std::string& name) {
    for (NamedRange& r : book.ranges)
        if (r.image && r.name == name) return &r;
    return nullptr;
}

// Names a mod's addresses by its symbols on both sides, or on neither: a build whose debug
// files are not at hand would differ in every address otherwise.
void SameNaming(AddressBook& a, AddressBook& b, const std::string& image) {
    NamedRange* ra = Image(a, image);
    NamedRange* rb = Image(b, image);
    // Both sides need the image and its symbols to keep them; if either lacks them, what the other
    // has is cleared.
    if (ra && rb && !ra->symbols.empty() && !rb->symbols.empty()) return;
    if (ra) ra->symbols.clear();
    if (rb) rb->symbols.clear();
}

void SameNaming(ModRun& a, ModRun& b) {
    SameNaming(a.book, b.book, "mod");
    // Variants are paired by position, and those beyond the shorter list keep their symbols.
    for (size_t i = 0; i < a.variants.size() && i < b.variants.size(); ++i) SameNaming(a.variants[i].run, b.variants[i].run);
}

}  // namespace

std::vector<std::string> HostView(const ModRun& run) {
    std::vector<std::string> out;
    // The error's own text is left out, so two builds that fail to load for different reasons give
    // the same line.
    if (!run.error.empty()) return {"could not load"};
    out.push_back("exports: " + Join(run.exports));
    const bool zeros = std::all_of(std::begin(run.info.unused), std::end(run.info.unused), [](uint32_t v) { return v == 0; });
    out.push_back("SA2ModInfo: version " + std::to_string(run.info.version) + ", other fields " + (zeros ? "zero" : "not zero"));
    const ModSteps lists = StepsOfMod(run);
    for (const CodeWrite& w : lists.loadWrites) out.push_back("loading: " + CodeFact(w, run.book));
    for (const CodeWrite& w : lists.codeWrites) out.push_back("Init: " + CodeFact(w, run.book));
    const auto dataName = ReportProfileOf(run).dataName;
    // Each range is first cut by SplitAtItems and every piece gets a line of its own, so a
    // difference in one piece leaves the lines of the others equal.
    for (const ChangedRange& whole : lists.dataWrites)
        for (const ChangedRange& r : SplitAtItems(whole)) {
            // A profile may have no dataName, or return an empty name for a range; both cases fall
            // back to the address and size.
            const std::string named = dataName ? dataName(run, r) : "";
            out.push_back("Init: " + (named.empty() ? "data " + LocatedRange(run.book, r.start, r.after.size()) : named) +
                          ": " + DescribeValues(r.start, r.after, run.book, 64));
        }
    // The slot offset decides how the arguments print: SubstituteFile by its two texts, any other
    // service by its first argument as a number, its second through ValueName, and the record in
    // hex.
    for (const ServiceCall& c : lists.services)
        out.push_back("Init: service +" + std::to_string(c.slotOffset) + " " + c.slot + "(" +
                      (c.slotOffset == offsetof(LoaderServices, SubstituteFile)
                           ? "\"" + Shown(c.texts[0]) + "\", \"" + Shown(c.texts[1]) + "\")"
                           : std::to_string(c.args[0]) + ", " + ValueName(run.book, c.args[1]) + ") record " +
                                 HexBytes(c.record, c.record.size())));
    for (const RecordedCall& c : lists.initCalls) out.push_back("Init: called " + DescribeCall(c, run.book));
    for (const FileRead& f : run.filesRead) {
        out.push_back(Shown("Init: read " + f.path + (f.found ? ", " + std::to_string(f.size) + " bytes: " : ": " + NotOpenedText(f) + "; ") + f.verdict));
        for (const std::string& note : f.notes) out.push_back(Shown("Init: read " + f.path + ": " + note));
    }
    if (const auto reached = ReportProfileOf(run).reached)
        for (const std::string& line : reached(run)) out.push_back("host reaches " + line);
    for (const FaultRecord& f : lists.faults) out.push_back("fault: " + FaultText(f, run.book));
    // The frame number is part of each line, so the same effect one frame later counts as a
    // difference.
    for (const FrameRecord& f : lists.frames) {
        const std::string frame = "frame " + std::to_string(f.index) + ": ";
        AddEffects(out, frame, f.calls, f.writes, run.book);
        for (const HostEntryRecord& e : f.hostEntries) AddEffects(out, frame + Shown(StepName(StepKind::HostEntry, e.what)) + ": ", e.calls, e.writes, run.book);
    }
    for (const CodeWrite& w : lists.unloadWrites) out.push_back("unload: " + CodeFact(w, run.book));
    for (const ChangedRange& r : run.codeLeft)
        out.push_back("after unload: " + Located(run.book, r.start) + " holds " + DescribeCode(r.start, r.after, run.book) +
                      " in place of " + DescribeCode(r.start, r.before, run.book));
    // Calls itself for each variant, whose lines carry its label in front. A variant that failed
    // to load still adds one line, ending in "could not load".
    for (const VariantRun& v : run.variants)
        for (const std::string& line : HostView(v.run)) out.push_back("with " + v.label + ": " + line);
    return out;
}

std::vector<HostFact> HostFacts(const CombinedRun& run) {
    std::vector<HostFact> out;
    out.push_back(Plain("loaded: " + (run.mods.empty() ? std::string("none") : Join(run.mods))));
    if (!run.errors.empty()) out.push_back(Plain("some mods could not load"));
    for (const FaultRecord& f : run.faults) out.push_back(Plain("fault: " + FaultText(f, run.book)));
    const ByteOwners owners = Owners(run);
    std::map<std::string, size_t> bytes;
    // A mod has one entry per address, so a byte it wrote five times counts once for it, and a
    // byte two mods wrote counts once for each.
    for (const auto& [address, list] : owners)
        for (const ByteOwner& o : list) bytes[o.mod]++;
    for (const auto& [mod, n] : bytes) out.push_back(Plain(mod + " wrote " + std::to_string(n) + " host bytes"));
    for (const StepRecord& s : run.steps)
        for (const CodeWrite& w : s.codeWrites)
            out.push_back(Plain(s.mod + " " + Shown(StepName(s.step, s.entry)) + ": " + CodeFact(w, run.book)));
    for (const Conflict& c : Conflicts(owners)) {
        HostFact f;
        // Diff pairs clashes by this text, so it holds the place and the size but no values. A
        // clash of 4 bytes in one set and 8 at the same place in the other does not pair, and
        // prints as '-' and '+'.
        f.clash = "shared " + Located(run.book, c.start) + ", " + std::to_string(c.length) + " bytes";
        std::string writes;
        for (const ConflictWrite& w : c.writers)
            writes += (writes.empty() ? "" : " ") + w.mod + (w.code ? " code " : " data ") + ConflictValue(c, w.code, w.bytes, run.book);
        // lines decides whether two facts are equal and prints when one side has the fact; writes
        // prints under each side of a '~', where the clash is already named.
        f.lines = {f.clash + ": " + writes};
        f.writes = {writes};
        out.push_back(std::move(f));
    }
    // Items the host reaches through pointers that more than one mod changed, line by line.
    for (const ReachedConflict& c : ReachedConflicts(run)) {
        HostFact f;
        f.clash = "reached shared: " + c.path;
        const std::string text = ReachedConflictText(c, run.book);
        // Takes the text up to each line feed. What follows the last one is not taken, so the text
        // has to end its last line with a line feed.
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const size_t from = text.find_first_not_of(' ', at);
            f.lines.push_back("reached shared: " + text.substr(from, end - from));
            // The head names the item, its size and who changed it; the writes are the rest.
            f.writes.push_back(f.writes.empty() ? "changed by " + JoinAnd(c.mods) : text.substr(from, end - from));
        }
        out.push_back(std::move(f));
    }
    return out;
}

Comparison Compare(MainRun a, MainRun b, const std::string& nameA, const std::string& nameB) {
    // Has to run before any HostView or HostFacts call, since those put the symbol names into the
    // lines.
    for (ModRun& ma : a.mods)
        for (ModRun& mb : b.mods)
            if (ma.name == mb.name && !ma.noFolder && !mb.noFolder) {
                SameNaming(ma, mb);
                // In the combined run's book a mod's image goes by the mod's name, not by "mod" as
                // in its own book.
                SameNaming(a.together.book, b.together.book, ma.name);
            }
    Comparison result;
    size_t onlyA = 0, onlyB = 0, changed = 0;
    std::string body;
    // Appends one section to body and adds to the three counters. A section without differences
    // leaves no title.
    auto section = [&](const std::string& title, const std::vector<HostFact>& left, const std::vector<HostFact>& right) {
        const std::vector<DiffEntry> diff = Diff(left, right);
        if (diff.empty()) return;
        body += title + ":\n";
        for (const DiffEntry& e : diff) {
            if (e.mark == '~') {
                // Counts once, however many writes are printed for it.
                ++changed;
                body += "  ~ " + e.a->clash + ", in both with other values:\n";
                for (const auto& [side, fact] : {std::pair{"A", e.a}, std::pair{"B", e.b}})
                    for (const std::string& w : fact->writes) body += "      " + std::string(side) + ": " + w + "\n";
                continue;
            }
            // The mark tells which pointer is set. Every line of the fact counts, so a clash of
            // three lines that only A has adds 3 to onlyA.
            const HostFact& f = e.mark == '-' ? *e.a : *e.b;
            (e.mark == '-' ? onlyA : onlyB) += f.lines.size();
            for (const std::string& line : f.lines) body += "  " + std::string(1, e.mark) + " " + line + "\n";
        }
    };
    // A mod named on the command line that is no folder of a set is not in that set.
    auto present = [](const MainRun& run) {
        // Points into run.mods, which must not change while the map is in use.
        std::map<std::string, const ModRun*> mods;
        for (const ModRun& m : run.mods)
            if (!m.noFolder) mods[m.name] = &m;
        return mods;
    };
    std::map<std::string, const ModRun*> inA = present(a), inB = present(b);
    std::string only;
    // Looks in both directions. It has to come before the sections, because they erase from inB.
    for (const auto& [set, here, there] : {std::tuple{"A", &inA, &inB}, std::tuple{"B", &inB, &inA}}) {
        std::vector<std::string> names;
        for (const auto& [name, m] : *here)
            if (!there->count(name)) names.push_back(name);
        if (!names.empty()) only += "only in " + std::string(set) + ": " + Join(names) + "\n";
    }
    // Sections follow the order of a. A matched mod is taken out of inB, so the names left there
    // are those only B has, which the next loop prints.
    for (const ModRun& m : a.mods) {
        if (m.noFolder) continue;
        auto it = inB.find(m.name);
        // Without a partner the right side is empty, and every line of the mod comes out as '-'.
        section(m.name + (it == inB.end() ? " (only in A)" : ""), Plain(HostView(m)),
                it == inB.end() ? std::vector<HostFact>{} : Plain(HostView(*it->second)));
        if (it != inB.end()) inB.erase(it);
    }
    for (const ModRun& m : b.mods)
        if (inB.count(m.name)) section(m.name + " (only in B)", {}, Plain(HostView(m)));
    section("all mods in one host", HostFacts(a.together), HostFacts(b.together));

    // 2 lines only in A, 1 only in B and 1 changed entry make 4 differences. A mod that only one
    // set has cannot pass unnoticed, as HostView returns at least one line for it.
    result.differences = onlyA + onlyB + changed;
    result.text = ShownLines("--- A: " + nameA + "\n+++ B: " + nameB + "\n" + only + body);
    if (result.differences == 0) result.text += "no differences: the host sees the same from both\n";
    else
        result.text += std::to_string(result.differences) + (result.differences == 1 ? " difference: " : " differences: ") +
                       std::to_string(onlyA) + (onlyA == 1 ? " line" : " lines") + " only in A, " + std::to_string(onlyB) +
                       " only in B, " + std::to_string(changed) + (changed == 1 ? " changed entry" : " changed entries") + "\n";
    return result;
}

}  // namespace hostsim
