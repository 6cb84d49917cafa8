/*
 * Turns recorded runs into the wording of the reports: conflicts between mods, what is left after
 * an unload, files read in Init, writes and calls. The functions share no state; each reads a
 * record and returns a string or a list of lines. The small joiners (Join, JoinAnd, Ranges,
 * Stages) serve the longer texts, and addresses become names through the run's AddressBook. Frame
 * numbers count from 1 here, and 0 stands for a step outside the frames.
 */
#include "hostsim/report/Lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "hostsim/report/Describe.h"
#include "hostsim/report/ReportProfiles.h"

namespace hostsim {
namespace {

// Bytes [first, last) of an item: a text quoted; pointer words by the name of what they point
// to, "[set]" where nothing names it, so that the same content reads the same in every run.
std::string ItemBytes(const ReachedConflict& c, const std::vector<uint8_t>& b, size_t first, size_t last,
                      const AddressBook& book) {
    if (c.text) return "\"" + Shown(std::string(b.begin() + first, b.begin() + last)) + "\"";
    std::string s;
    // The step is 4 for a pointer word and 1 for a plain byte, so the loop body advances i itself.
    for (size_t i = first; i < last;) {
        std::string piece;
        // c.pointers holds offsets into the item. A pointer word that would run past last is
        // written byte by byte instead.
        if (std::find(c.pointers.begin(), c.pointers.end(), i) != c.pointers.end() && i + 4 <= last) {
            uint32_t v;
            std::memcpy(&v, &b[i], 4);
            // Only a nonzero value outside the host's range and without a name becomes "[set]";
            // zero, host addresses and named values go to ValueName.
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
    // An empty side means the item could not be reached then. Both cases are settled before the
    // comparison below, which needs bytes on both sides.
    if (st.before.empty()) return (afterAlone ? "" : "not reached -> ") + whole(st.after);
    if (st.after.empty()) return afterAlone ? "nothing there" : whole(st.before) + " -> no longer reached";
    if (c.text) return afterAlone ? whole(st.after) : whole(st.before) + " -> " + whole(st.after);
    // Only the length both sides share is compared: first moves up and last moves down to the
    // outermost differing bytes.
    size_t first = 0, last = std::min(st.before.size(), st.after.size());
    while (first < last && st.before[first] == st.after[first]) ++first;
    while (last > first && st.before[last - 1] == st.after[last - 1]) --last;
    // Widens the range to whole pointer words, since half an address cannot be named. With a
    // pointer at offset 4 and only byte 5 changed, the range 5 to 6 becomes 4 to 8. A word that
    // merely touches the range is not drawn in.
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

}  // namespace

// The limit counts bytes of the raw text, cut before Shown is applied, so both numbers in the note
// refer to the text as passed in and not to the length of what is displayed.
std::string ShownAtMost(const std::string& text, size_t limit) {
    if (text.size() <= limit) return Shown(text);
    return Shown(text.substr(0, limit)) + " [shortened: the first " + std::to_string(limit) + " of " +
           std::to_string(text.size()) + " bytes shown]";
}

// The separator depends on whether anything has been written yet, so empty items at the front
// leave no separator behind.
std::string Join(const std::vector<std::string>& items, const char* between) {
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : between) + i;
    return s;
}

// One item stands alone, two give "A and B", three give "A, B and C".
std::string JoinAnd(const std::vector<std::string>& items) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) s += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return s;
}

// Expects ascending frames without repeats: 1, 2, 3, 7 gives "1-3, 7", while a repeated number
// ends its run and is written again.
std::string Ranges(const std::vector<int>& frames) {
    std::string s;
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        s += (s.empty() ? "" : ", ") + std::to_string(frames[i]) + (j > i ? "-" + std::to_string(frames[j]) : "");
        i = j + 1;
    }
    return s;
}

std::string FramesHead(int first, int last) {
    if (first == last) return "frame " + std::to_string(first);
    return "frames " + std::to_string(first) + "-" + std::to_string(last) + " (" + std::to_string(last - first + 1) +
           " frames, each)";
}

std::string Stages(const CombinedRun& run, const std::vector<int>& frames) {
    std::set<int> stages;
    for (int f : frames) stages.insert(run.frames[static_cast<size_t>(f - 1)].stage);
    std::string s;
    for (int stage : stages) s += (s.empty() ? "" : ", ") + std::to_string(stage);
    return (stages.size() == 1 ? "stage " : "stages ") + s;
}

// Needs at least one step in c.steps. Steps outside the frames are all listed; of those in frames
// only the first eight are, and the rest are summed up in one line.
std::string ReachedConflictText(const ReachedConflict& c, const AddressBook& book) {
    constexpr size_t kShownFrameSteps = 8;
    // One side of the first step may be empty because the item was not reached, so the larger side
    // gives the size.
    const size_t size = std::max(c.steps.front().before.size(), c.steps.front().after.size());
    std::string s = "    " + c.path + ", " + std::to_string(size) + " bytes, changed by " + JoinAnd(c.mods) + ":\n";
    size_t frameSteps = 0;
    std::vector<int> moreFrames;
    const ReachedStep* loaded = nullptr;   // the last change before the mods unload
    for (const ReachedStep& st : c.steps) {
        // Must come before the limit below: the closing line needs the last change even when that
        // step is not printed.
        if (st.step != StepKind::Unload) loaded = &st;
        // The count rises only for steps in a frame and goes on past the limit, so after the loop
        // it is the total: 11 such steps print 8 and report 3 more.
        if (st.frame && ++frameSteps > kShownFrameSteps) {
            // Several changes in one frame name it once, as Ranges needs, though each still counts
            // as a change.
            if (moreFrames.empty() || moreFrames.back() != st.frame) moreFrames.push_back(st.frame);
            continue;
        }
        s += "      " + st.mod + " (" + Shown(StepName(st.step, st.entry)) + (st.frame ? ", frame " + std::to_string(st.frame) : "") +
             "): " + ReachedChangeText(c, st, book) + "\n";
    }
    // A frame in moreFrames means the limit was passed, so the subtraction cannot wrap below zero.
    if (!moreFrames.empty())
        s += "      and " + std::to_string(frameSteps - kShownFrameSteps) + " more changes in frames " + Ranges(moreFrames) + "\n";
    if (loaded)
        s += "      until unload the host is left with " + ReachedChangeText(c, *loaded, book, true) + ", " + loaded->mod + "'s change\n";
    return s;
}

// An entry with an address in p.at is a host word; one without was handed over by a call.
// HandedLines takes the other half of the same list, so no entry appears in both.
std::vector<std::string> LeftWordLines(const ModRun& run) {
    std::vector<std::string> out;
    for (const LeftPointer& p : run.leftPointers)
        if (p.at) out.push_back("word " + Located(run.book, p.at) + ": " + ValueName(run.book, p.value));
    return out;
}

std::vector<std::string> HandedLines(const ModRun& run) {
    std::vector<std::string> out;
    for (const LeftPointer& p : run.leftPointers)
        if (!p.at) out.push_back("handed to " + p.handedTo + ": " + ValueName(run.book, p.value));
    return out;
}

std::string LeftWordsHead(size_t words) {
    return "after unload " + std::to_string(words) + (words == 1 ? " host word" : " host words") +
           " the mod stored and did not put back " + (words == 1 ? "leads" : "lead") + " into the released image";
}

std::string HandedHead(size_t handed) {
    return "after unload " + std::to_string(handed) + (handed == 1 ? " value" : " values") +
           " handed over by call " + (handed == 1 ? "leads" : "lead") +
           " into the released image";
}

// A profile without its own page on this leaves handedDoc null, and the note then points to the
// general one.
std::string HandedNote(const ModRun& run) {
    const char* doc = ReportProfileOf(run).handedDoc;
    return std::string("The game's loader and the host keep these until the game exits: the mod cannot take them back (see ") +
           (doc ? doc : "the modder's page, docs/writing-a-mod.md, \"What the unload gives back, and what it cannot\"") + ").";
}

std::string FileVerdictLine(const FileRead& f, const std::string& mod) {
    constexpr size_t kShownFindings = 3;
    std::string verdict = f.verdict;
    // The findings are the first entries of f.notes; the minimum keeps the count within the notes
    // that exist.
    const size_t findings = std::min(f.findings, f.notes.size());
    if (!findings) return verdict;
    // The colon is added again below, so one already ending the verdict is dropped. "Bad lines:"
    // with five findings becomes "Bad lines: a; b; c; and 2 more in ...".
    if (!verdict.empty() && verdict.back() == ':') verdict.pop_back();
    std::vector<std::string> shown(f.notes.begin(), f.notes.begin() + static_cast<std::ptrdiff_t>(std::min(findings, kShownFindings)));
    verdict += ": " + Join(shown, "; ");
    if (findings > kShownFindings)
        verdict += "; and " + std::to_string(findings - kShownFindings) + " more in " + mod + "'s section, under \"files read by Init\"";
    return verdict;
}

// What was left running has three outcomes, tested in order: intoImage only matters for something
// still there at unload.
std::vector<std::string> LeftRunningLines(const ModRun& run) {
    std::vector<std::string> out;
    for (const LeftRunning& l : run.steps.leftRunning)
        out.push_back(Shown(l.kind + " " + ValueName(run.book, l.address) + " (from " + StepName(l.step, l.entry) +
                            (l.frame ? " in frame " + std::to_string(l.frame) : "") + "): ") +
                      (!l.atUnload    ? "gone before its unload"
                       : l.intoImage ? "still there at unload, leading into the released image: stopped (a fault)"
                                     : "still there at unload, leading nowhere into the image: left to run"));
    // Summed in 64 bits. The shift by 20 divides by 1,048,576 and rounds down, so 3,670,016 bytes
    // read as 3 MB.
    uint64_t bytes = 0;
    for (const Allocation& a : run.steps.blocksLeft) bytes += a.size;
    if (!run.steps.blocksLeft.empty())
        out.push_back("memory never released: " + std::to_string(run.steps.blocksLeft.size()) + " blocks from VirtualAlloc, " +
                      std::to_string(bytes) + " bytes (" + std::to_string(bytes >> 20) + " MB) in all");
    // The 512 MB is fixed text here and must be kept in step with the limit the host applies.
    if (run.allocationsRefused)
        out.push_back("VirtualAlloc refused " + std::to_string(run.allocationsRefused) +
                      " reservations: the mod held as much as the simulated host lets one mod hold (512 MB)");
    return out;
}

// A moment outside the frames has first at 0 and gives an empty string. If all its frames carry
// one label, that label is the answer; if they differ, the stages are named instead.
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
        // The separator before the verdict depends on what precedes it: ", 120 bytes: verdict" for
        // a file that was found, ": reason; verdict" for one that was not.
        s += indent + "  " + Shown(f.path) + (f.found ? ", " + std::to_string(f.size) + " bytes" : ": " + NotOpenedText(f)) +
             (f.verdict.empty() ? "" : (f.found ? ": " : "; ") + Shown(f.verdict)) + "\n";
        std::string about;
        for (const auto& [name, value] : f.about) about += (about.empty() ? "" : ", ") + name + " " + value;
        if (!about.empty()) s += indent + "    " + Shown(about) + "\n";
        for (const std::string& note : f.notes) s += indent + "    " + Shown(note) + "\n";
    }
    return s;
}

// The conflict supplies only the start address; the caller chooses whose bytes are described, and
// whether they are read as code or as values.
std::string ConflictValue(const Conflict& c, bool code, const std::vector<uint8_t>& bytes, const AddressBook& book) {
    return code ? DescribeCode(c.start, bytes, book) : DescribeValues(c.start, bytes, book);
}

// Writes come first and calls after them, whatever order they happened in. Each changed range is
// split at item borders first, so that a line speaks of one item with its own old and new value.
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

}  // namespace hostsim
