#include "hostsim/report/Compare.h"

#include <algorithm>
#include <cstddef>
#include <map>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/Describe.h"
#include "hostsim/report/Lines.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/report/Summary.h"

namespace hostsim {
namespace {

std::string CodeFact(const CodeWrite& w, const AddressBook& book) {
    return "code " + Located(book, w.address) + ": " + DescribeCode(w.address, w.before, book) + " -> " +
           DescribeCode(w.address, w.bytes, book);
}

// EffectLines' lines, each prefixed.
void AddEffects(std::vector<std::string>& out, const std::string& prefix, const std::vector<RecordedCall>& calls,
                const std::vector<ChangedRange>& writes, const AddressBook& book) {
    for (const std::string& line : EffectLines(calls, writes, book)) out.push_back(prefix + line);
}

// The lines of both sides, marked "- " (only in a) and "+ " (only in b), by a longest common
// subsequence of the two.
std::vector<std::string> Diff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<uint32_t>> lcs(a.size() + 1, std::vector<uint32_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::string> out;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (j == b.size() || (i < a.size() && lcs[i + 1][j] >= lcs[i][j + 1])) {
            out.push_back("- " + a[i++]);
        } else {
            out.push_back("+ " + b[j++]);
        }
    }
    return out;
}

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
    if (ra && rb && !ra->symbols.empty() && !rb->symbols.empty()) return;
    if (ra) ra->symbols.clear();
    if (rb) rb->symbols.clear();
}

void SameNaming(ModRun& a, ModRun& b) {
    SameNaming(a.book, b.book, "mod");
    for (size_t i = 0; i < a.variants.size() && i < b.variants.size(); ++i) SameNaming(a.variants[i].run, b.variants[i].run);
}

}  // namespace

std::vector<std::string> HostView(const ModRun& run) {
    std::vector<std::string> out;
    if (!run.error.empty()) return {"could not load"};
    out.push_back("exports: " + Join(run.exports));
    const bool zeros = std::all_of(std::begin(run.info.unused), std::end(run.info.unused), [](uint32_t v) { return v == 0; });
    out.push_back("SA2ModInfo: version " + std::to_string(run.info.version) + ", other fields " + (zeros ? "zero" : "not zero"));
    const ModSteps lists = StepsOfMod(run);
    for (const CodeWrite& w : lists.loadWrites) out.push_back("loading: " + CodeFact(w, run.book));
    for (const CodeWrite& w : lists.codeWrites) out.push_back("Init: " + CodeFact(w, run.book));
    for (const ChangedRange& whole : lists.dataWrites)
        for (const ChangedRange& r : SplitAtItems(whole))
            out.push_back("Init: data " + LocatedRange(run.book, r.start, r.after.size()) + ": " +
                          DescribeValues(r.start, r.after, run.book, 64));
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
    for (const FrameRecord& f : lists.frames) {
        const std::string frame = "frame " + std::to_string(f.index) + ": ";
        AddEffects(out, frame, f.calls, f.writes, run.book);
        for (const HostEntryRecord& e : f.hostEntries) AddEffects(out, frame + Shown(StepName(StepKind::HostEntry, e.what)) + ": ", e.calls, e.writes, run.book);
    }
    for (const CodeWrite& w : lists.unloadWrites) out.push_back("unload: " + CodeFact(w, run.book));
    for (const ChangedRange& r : run.codeLeft)
        out.push_back("after unload: " + Located(run.book, r.start) + " holds " + DescribeCode(r.start, r.after, run.book) +
                      " in place of " + DescribeCode(r.start, r.before, run.book));
    for (const VariantRun& v : run.variants)
        for (const std::string& line : HostView(v.run)) out.push_back("with " + v.label + ": " + line);
    return out;
}

std::vector<std::string> HostView(const CombinedRun& run) {
    std::vector<std::string> out;
    out.push_back("loaded: " + Join(run.mods));
    if (!run.errors.empty()) out.push_back("some mods could not load");
    for (const FaultRecord& f : run.faults) out.push_back("fault: " + FaultText(f, run.book));
    const ByteOwners owners = Owners(run);
    std::map<std::string, size_t> bytes;
    for (const auto& [address, list] : owners)
        for (const ByteOwner& o : list) bytes[o.mod]++;
    for (const auto& [mod, n] : bytes) out.push_back(mod + " wrote " + std::to_string(n) + " host bytes");
    for (const StepRecord& s : run.steps)
        for (const CodeWrite& w : s.codeWrites) out.push_back(s.mod + " " + Shown(StepName(s.step, s.entry)) + ": " + CodeFact(w, run.book));
    for (const Conflict& c : Conflicts(owners)) {
        std::string line = "shared " + Located(run.book, c.start) + ", " + std::to_string(c.length) + " bytes:";
        for (const ConflictWrite& w : c.writers)
            line += " " + w.mod + (w.code ? " code " : " data ") + ConflictValue(c, w.code, w.bytes, run.book);
        out.push_back(line);
    }
    // Items the host reaches through pointers that more than one mod changed, line by line.
    for (const ReachedConflict& c : ReachedConflicts(run)) {
        const std::string text = ReachedConflictText(c, run.book);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const size_t from = text.find_first_not_of(' ', at);
            out.push_back("reached shared: " + text.substr(from, end - from));
        }
    }
    return out;
}

Comparison Compare(MainRun a, MainRun b, const std::string& nameA, const std::string& nameB) {
    for (ModRun& ma : a.mods)
        for (ModRun& mb : b.mods)
            if (ma.name == mb.name) {
                SameNaming(ma, mb);
                SameNaming(a.together.book, b.together.book, ma.name);
            }
    Comparison result;
    std::string body;
    auto section = [&](const std::string& title, const std::vector<std::string>& left, const std::vector<std::string>& right) {
        const std::vector<std::string> diff = Diff(left, right);
        if (diff.empty()) return;
        body += title + ":\n";
        for (const std::string& line : diff) body += "  " + line + "\n";
        result.differences += diff.size();
    };
    std::map<std::string, const ModRun*> inB;
    for (const ModRun& m : b.mods) inB[m.name] = &m;
    for (const ModRun& m : a.mods) {
        auto it = inB.find(m.name);
        section(m.name, HostView(m), it == inB.end() ? std::vector<std::string>{} : HostView(*it->second));
        if (it != inB.end()) inB.erase(it);
    }
    for (const auto& [name, m] : inB) section(name, {}, HostView(*m));
    section("all mods in one host", HostView(a.together), HostView(b.together));

    result.text = ShownLines("--- " + nameA + "\n+++ " + nameB + "\n" + body);
    result.text += result.differences == 0 ? "no differences: the host sees the same from both\n"
                                           : std::to_string(result.differences) + " lines differ\n";
    return result;
}

}  // namespace hostsim
