#include "hostsim/report/TextReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/Describe.h"
#include "hostsim/report/FrameView.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/report/Summary.h"

namespace hostsim {
namespace {

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char b[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(b, sizeof b, format, args);
    va_end(args);
    return std::string(b) + "\n";
}

std::string Join(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
    return s;
}

std::string JoinAnd(const std::vector<std::string>& items) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) s += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return s;
}

std::string CodeLine(const CodeWrite& w, const AddressBook& book) {
    return "    " + Located(book, w.address) + ": " + DescribeCode(w.address, w.before, book) + " -> " +
           DescribeCode(w.address, w.bytes, book) + "\n";
}

std::string ViewText(const std::vector<ViewLine>& lines, const std::string& indent) {
    std::string s;
    for (const ViewLine& l : lines) s += indent + std::string(2 * l.depth, ' ') + l.text + "\n";
    return s;
}

std::string Frames(const ModRun& run) {
    std::string s = Line("  frames%s:", run.hasOnFrame ? "" : " (no OnFrame export; host code reaching the mod)");
    const FrameView view = FoldFrames(run);
    for (const SteadyEntries& e : view.steady)
        s += "    the same in frames " + Ranges(e.frames) + " (" + std::to_string(e.frames.size()) + " frames):\n" +
             ViewText(e.lines, "      ");
    for (const FrameGroup& g : view.groups) {
        s += "    " + FramesHead(g.first, g.last) + ", " + g.label + ":";
        if (g.lines.empty()) s += view.steady.empty() ? " nothing written, no host routine called\n" : " nothing else\n";
        else s += "\n" + ViewText(g.lines, "      ");
    }
    return s;
}

// The stages of some frames of the combined run: "stage 31", "stages 5, 31".
std::string Stages(const CombinedRun& run, const std::vector<int>& frames) {
    std::set<int> stages;
    for (int f : frames) stages.insert(run.frames[static_cast<size_t>(f - 1)].stage);
    std::string s;
    for (int stage : stages) s += (s.empty() ? "" : ", ") + std::to_string(stage);
    return (stages.size() == 1 ? "stage " : "stages ") + s;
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
    if (!h.togetherFrames.empty())
        s += std::string("      ") + (mods.size() == 2 ? "both" : "more than one") + " write it in " + Stages(run, h.togetherFrames) +
             ", frames " + Ranges(h.togetherFrames) + " (" + std::to_string(h.togetherFrames.size()) + " frames)" +
             (h.keptBy.size() == 1 ? "; at the end of each frame the host holds " + h.keptBy[0] + "'s write" : "") + "\n";
    for (const auto& [mod, frames] : h.aloneFrames)
        s += "      only " + mod + " writes it in frames " + Ranges(frames) + "\n";
    for (const ConflictMoment& m : h.together) {
        s += "      " + (m.first ? FramesHead(m.first, m.last) + ", " + MomentScript(run, m) : m.when) + ":\n";
        for (const ConflictStep& st : m.steps)
            s += "        " + st.mod + " (" + st.step + "): " + ConflictValue(c, st.code, st.before, run.book) + " -> " +
                 ConflictValue(c, st.code, st.after, run.book) + "\n";
        const ConflictStep& last = m.steps.back();
        s += "        the host is left with " + ConflictValue(c, last.code, last.after, run.book) + ", " + last.mod + "'s write\n";
    }
    return s;
}

// Bytes [first, last) of an item: a text quoted; pointer words by the name of what they point
// to, "[set]" where nothing names it, so that the same content reads the same in every run.
std::string ItemBytes(const ReachedConflict& c, const std::vector<uint8_t>& b, size_t first, size_t last,
                      const AddressBook& book) {
    if (c.text) return "\"" + std::string(b.begin() + first, b.begin() + last) + "\"";
    std::string s;
    for (size_t i = first; i < last;) {
        std::string piece;
        if (std::find(c.pointers.begin(), c.pointers.end(), i) != c.pointers.end() && i + 4 <= last) {
            uint32_t v;
            std::memcpy(&v, &b[i], 4);
            piece = v && !InHostRange(v) && book.Name(v).empty() ? "[set]" : ValueName(book, v);
            i += 4;
        } else {
            piece = HexBytes({b[i]});
            ++i;
        }
        s += (s.empty() ? "" : " ") + piece;
    }
    return s;
}

// What a step changed in an item, from the first to the last byte that differ (whole pointer
// words, whole texts): "+0x1F, 1 byte: 80 -> 00"; with afterAlone only what it left there.
std::string ReachedChangeText(const ReachedConflict& c, const ReachedStep& st, const AddressBook& book,
                              bool afterAlone = false) {
    const auto whole = [&](const std::vector<uint8_t>& b) { return ItemBytes(c, b, 0, b.size(), book); };
    if (st.before.empty()) return (afterAlone ? "" : "not reached -> ") + whole(st.after);
    if (st.after.empty()) return afterAlone ? "nothing there" : whole(st.before) + " -> no longer reached";
    if (c.text) return afterAlone ? whole(st.after) : whole(st.before) + " -> " + whole(st.after);
    size_t first = 0, last = std::min(st.before.size(), st.after.size());
    while (first < last && st.before[first] == st.after[first]) ++first;
    while (last > first && st.before[last - 1] == st.after[last - 1]) --last;
    for (uint32_t p : c.pointers)
        if (first < p + 4 && last > p && p + 4 <= st.after.size()) {
            first = std::min<size_t>(first, p);
            last = std::max<size_t>(last, p + 4);
        }
    char head[48];
    std::snprintf(head, sizeof head, "+0x%zX, %zu %s: ", first, last - first, last - first == 1 ? "byte" : "bytes");
    return head + (afterAlone ? "" : ItemBytes(c, st.before, first, last, book) + " -> ") +
           ItemBytes(c, st.after, first, last, book);
}

std::string FaultsText(const std::vector<FaultRecord>& faults, const AddressBook& book) {
    std::string s;
    for (const FaultRecord& f : faults)
        s += "  FAULT " + FaultText(f, book) + "\n    the game itself would have stopped here; the run went on without " +
             f.mod + ": the patches it wrote stay, its OnFrame and host entries were not called again\n";
    return s;
}

std::string Services(const ModRun& run) {
    std::string s = Line("  Init called loader services: %s", run.services.empty() ? "none" : "");
    for (const ServiceCall& c : run.services) {
        if (c.slotOffset == offsetof(LoaderServices, SubstituteFile))
            s += Line("    +%u SubstituteFile(\"%s\", \"%s\")", c.slotOffset, c.texts[0].c_str(), c.texts[1].c_str());
        else
            s += Line("    +%u %s(%u, %s) record %s", c.slotOffset, c.slot.c_str(), c.args[0],
                      ValueName(run.book, c.args[1]).c_str(), HexBytes(c.record, 12).c_str());
    }
    return s;
}

}  // namespace

std::string ReachedConflictText(const ReachedConflict& c, const AddressBook& book) {
    constexpr size_t kShownFrameSteps = 8;
    const size_t size = std::max(c.steps.front().before.size(), c.steps.front().after.size());
    std::string s = "    " + c.path + ", " + std::to_string(size) + " bytes, changed by " + JoinAnd(c.mods) + ":\n";
    size_t frameSteps = 0;
    std::vector<int> moreFrames;
    const ReachedStep* loaded = nullptr;   // the last change before the mods unload
    for (const ReachedStep& st : c.steps) {
        if (st.step != "unload") loaded = &st;
        if (st.frame && ++frameSteps > kShownFrameSteps) {
            if (moreFrames.empty() || moreFrames.back() != st.frame) moreFrames.push_back(st.frame);
            continue;
        }
        s += "      " + st.mod + " (" + st.step + (st.frame ? ", frame " + std::to_string(st.frame) : "") +
             "): " + ReachedChangeText(c, st, book) + "\n";
    }
    if (!moreFrames.empty())
        s += "      and " + std::to_string(frameSteps - kShownFrameSteps) + " more changes in frames " + Ranges(moreFrames) + "\n";
    if (loaded)
        s += "      until unload the host is left with " + ReachedChangeText(c, *loaded, book, true) + ", " + loaded->mod + "'s change\n";
    return s;
}

std::vector<std::string> LeftPointerLines(const ModRun& run) {
    std::vector<std::string> out;
    for (const LeftPointer& p : run.leftPointers)
        out.push_back((p.at ? "word " + Located(run.book, p.at) : "handed to " + p.handedTo) + ": " + ValueName(run.book, p.value));
    return out;
}

std::vector<std::string> LeftRunningLines(const ModRun& run) {
    std::vector<std::string> out;
    for (const LeftRunning& l : run.steps.leftRunning)
        out.push_back(l.kind + " " + ValueName(run.book, l.address) + " (from " + l.step +
                      (l.frame ? " in frame " + std::to_string(l.frame) : "") + "): " +
                      (!l.atUnload    ? "gone before its unload"
                       : l.intoImage ? "still there at unload, leading into the released image: stopped (a fault)"
                                     : "still there at unload, leading nowhere into the image: left to run"));
    uint64_t bytes = 0;
    for (const Allocation& a : run.steps.blocksLeft) bytes += a.size;
    if (!run.steps.blocksLeft.empty())
        out.push_back("memory never released: " + std::to_string(run.steps.blocksLeft.size()) + " blocks from VirtualAlloc, " +
                      std::to_string(bytes) + " bytes (" + std::to_string(bytes >> 20) + " MB) in all");
    if (run.allocationsRefused)
        out.push_back("VirtualAlloc refused " + std::to_string(run.allocationsRefused) +
                      " reservations: the mod held as much as the simulated host lets one mod hold (512 MB)");
    return out;
}

std::string MomentScript(const CombinedRun& run, const ConflictMoment& m) {
    if (!m.first) return "";
    std::set<std::string> labels;
    std::vector<int> frames;
    for (int f = m.first; f <= m.last; ++f) {
        labels.insert(run.frames[static_cast<size_t>(f - 1)].label);
        frames.push_back(f);
    }
    return labels.size() == 1 ? *labels.begin() : Stages(run, frames);
}

std::string FilesReadText(const ModRun& run, const std::string& indent) {
    if (run.filesRead.empty()) return indent + "files read by Init: none\n";
    std::string s = indent + "files read by Init:\n";
    for (const FileRead& f : run.filesRead) {
        s += indent + "  " + f.path + (f.found ? ", " + std::to_string(f.size) + " bytes" : ": not found") +
             (f.verdict.empty() ? "" : (f.found ? ": " : "; ") + f.verdict) + "\n";
        std::string about;
        for (const auto& [name, value] : f.about) about += (about.empty() ? "" : ", ") + name + " " + value;
        if (!about.empty()) s += indent + "    " + about + "\n";
        for (const std::string& note : f.notes) s += indent + "    " + note + "\n";
    }
    return s;
}

std::string ConflictValue(const Conflict& c, bool code, const std::vector<uint8_t>& bytes, const AddressBook& book) {
    return code ? DescribeCode(c.start, bytes, book) : DescribeValues(c.start, bytes, book);
}

std::vector<std::string> EffectLines(const std::vector<RecordedCall>& calls, const std::vector<ChangedRange>& writes,
                                     const AddressBook& book) {
    std::vector<std::string> lines;
    for (const ChangedRange& whole : writes)
        for (const ChangedRange& w : SplitAtItems(whole))
            lines.push_back("wrote " + LocatedRange(book, w.start, w.after.size()) + ": " + DescribeValues(w.start, w.before, book) +
                            " -> " + DescribeValues(w.start, w.after, book));
    for (const RecordedCall& c : calls) lines.push_back("called " + DescribeCall(c, book));
    return lines;
}

std::string ModSection(const ModRun& run) {
    std::string s = Line("== %s ==", run.name.c_str());
    if (!run.error.empty()) return s + Line("  could not load: %s", run.error.c_str()) + FaultsText(run.faults, run.book) + "\n";
    const ModIni& ini = run.ini;
    s += Line("  %s %s by %s: %s", ini.Get("Name").c_str(), ini.Get("Version").c_str(), ini.Get("Author").c_str(),
              ini.Get("Description").c_str());
    s += Line("  %s loaded away from its preferred base 0x%08X (relocated)", ini.Get("DLLFile").c_str(), run.preferredBase);
    const bool zeros = std::all_of(std::begin(run.info.unused), std::end(run.info.unused), [](uint32_t v) { return v == 0; });
    s += Line("  exports: %s", Join(run.exports).c_str());
    s += Line("  SA2ModInfo: version %d, other fields %s", run.info.version, zeros ? "zero" : "NOT ZERO");
    s += run.profile.empty() ? "  script: the generic one (the DLL matches no mod the main job knows)\n"
                             : "  script: " + run.profile + "'s own\n";
    s += FaultsText(run.faults, run.book);
    s += FilesReadText(run, "  ");

    if (!run.loadWrites.empty()) s += "  loading (static initialisation) changed host code:\n";
    for (const CodeWrite& w : run.loadWrites) s += CodeLine(w, run.book);
    s += Line("  Init changed host code: %s", run.codeWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : run.codeWrites) s += CodeLine(w, run.book);
    s += Line("  Init wrote host data: %s", run.dataWrites.empty() ? "nothing" : "");
    for (const ChangedRange& whole : run.dataWrites)
        for (const ChangedRange& r : SplitAtItems(whole))
            s += "    " + LocatedRange(run.book, r.start, r.after.size()) + ", " + std::to_string(r.after.size()) +
                 " bytes: " + DescribeValues(r.start, r.after, run.book) + "\n";
    s += Services(run);
    s += Line("  Init called host routines: %s", run.initCalls.empty() ? "none" : "");
    for (const RecordedCall& c : run.initCalls) s += "    " + DescribeCall(c, run.book) + "\n";
    s += Frames(run);

    if (const auto section = ReportProfileOf(run).textSection) s += section(run);

    s += Line("  unload changed host code: %s", run.unloadWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : run.unloadWrites) s += CodeLine(w, run.book);
    s += std::string("  after unload host code is ") + (run.codeLeft.empty() ? "as before loading" : "NOT as before loading:") + "\n";
    for (const ChangedRange& r : run.codeLeft)
        s += "    " + Located(run.book, r.start) + ": " + DescribeCode(r.start, r.before, run.book) + " before loading, now " +
             DescribeCode(r.start, r.after, run.book) + "\n";
    const std::vector<std::string> left = LeftPointerLines(run);
    s += left.empty() ? "  after unload nothing the host holds leads into the released image\n"
                      : "  after unload " + std::to_string(left.size()) + " things the host or the loader holds lead into the released image:\n";
    for (const std::string& line : left) s += "    " + line + "\n";
    const std::vector<std::string> running = LeftRunningLines(run);
    if (!running.empty()) s += "  left past its steps:\n";
    for (const std::string& line : running) s += "    " + line + "\n";
    return s + "\n";
}

std::string TogetherSection(const CombinedRun& run) {
    std::string s = Line("== all mods in one host (%s) ==", Join(run.mods).c_str());
    for (const std::string& e : run.errors) s += Line("  could not load: %s", e.c_str());
    s += FaultsText(run.faults, run.book);
    const ByteOwners owners = Owners(run);
    std::map<std::string, size_t> bytes;
    for (const auto& [address, list] : owners)
        for (const ByteOwner& o : list) bytes[o.mod]++;
    for (const auto& [mod, n] : bytes) s += "  " + mod + " wrote " + std::to_string(n) + " host bytes\n";
    const std::vector<Conflict> conflicts = Conflicts(owners);
    const std::vector<ReachedConflict> reached = ReachedConflicts(run);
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

std::string TextReport(const MainRun& run) {
    if (!run.error.empty()) return "";
    std::string s;
    for (const SkippedFolder& f : run.skipped) s += "skipped folder " + f.name + ": " + f.reason + "\n";
    for (const std::vector<std::string>& same : run.sameDll)
        s += "same DLL in " + JoinAnd(same) + ": " + kSameDllMeaning + "\n";
    if (!s.empty()) s += "\n";
    for (const ModRun& m : run.mods) s += ModSection(m);
    std::string scripts;
    for (const ScriptStretch& st : CombinedScript(run))
        scripts += "    " + FramesHead(st.first, st.last) + ", " + st.script + " script: " + st.label + "\n";
    std::string together = TogetherSection(run.together);
    together.pop_back();   // its blank line comes after the script
    std::vector<std::string> names;
    for (const ScriptUse& u : run.scripts) names.push_back(u.name);
    return s + together + "  the combined script (" + JoinAnd(names) + ", one after the other):\n" +
           scripts + "\n";
}

}  // namespace hostsim
