// kestrun's section of the main-job report: the stage tables the host holds, the detours and
// the skip jumps as host code meets them, and the light and colour strips of the HTML page.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "hostsim/report/Describe.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/report/HtmlReport.h"
#include "hostsim/journal/Journal.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/mods/kestrun/Facts.h"

namespace hostsim {

// The facts both ways, as the worker hands them to the judge.
void Io(Archive& a, KestrunFacts::RosterEntry& e) { Fields(a, e.address, e.entry, e.name); }
void Io(Archive& a, KestrunFacts::Table& t) { Fields(a, t.table, t.entries); }
// The one field list serves writing and reading, so a field added to the struct has to be added
// here as well or it will not reach the report.
void Io(Archive& a, KestrunFacts::Detour& d) {
    Fields(a, d.start, d.end, d.hook, d.bytes, d.bodyRuns, d.bodyObject, d.returned, d.calleeSavedKept);
}
void Io(Archive& a, KestrunFacts::WindowStep& w) { Fields(a, w.x, w.cues); }
// The field order is the order of the stored data. Both sides go through this function, which
// keeps them in step.
void IoKestrunFacts(Archive& a, std::any& any) {
    KestrunFacts& f = FactsOf<KestrunFacts>(any);
    Fields(a, f.roster, f.sequenceRecords, f.tables, f.nopSite, f.detours, f.cueWindow, f.skips);
}

namespace {

std::string Tables(const ModRun& run, const KestrunFacts& facts) {
    std::string s = "    enemy roster (host entry: kind, distance, routine, name):\n";
    for (const KestrunFacts::RosterEntry& r : facts.roster) {
        char line[200];
        std::snprintf(line, sizeof line, "      %-9s %s  %s  %s \"%s\"\n", Hex32(r.address).c_str(),
                      HexBytes(std::vector<uint8_t>(r.entry.kind, r.entry.kind + 4)).c_str(),
                      FloatText(r.entry.distance).c_str(), Hex32(r.entry.routine).c_str(), r.name.c_str());
        s += line;
    }
    s += "    sequence stores:\n";
    // The first two records of each group of four. Records below 8 are shown with both words; from
    // 8 on only the table is shown, and the text says that the first word was kept.
    for (uint32_t record : {0u, 1u, 4u, 5u, 8u, 9u, 12u, 13u}) {
        const HostSequenceRecord& r = facts.sequenceRecords[record];
        const HostAddress at = host::stage::SequenceRecords[record].address;
        const bool both = record < 8;
        char line[200];
        // The strings behind these c_str() pointers are temporaries that live until the end of the
        // whole statement, so they last through the call. Moving one into a pointer variable
        // beforehand would leave it dangling.
        std::snprintf(line, sizeof line, "      record %2u at %s: %s%s\n", record, Hex32(at).c_str(),
                      both ? (Hex32(r.word) + ", ").c_str() : "(first word kept), ", ValueName(run.book, r.table).c_str());
        s += line;
    }
    for (int t = 0; t < 2; ++t) {
        const KestrunFacts::Table& table = facts.tables[t];
        std::string numbers, flagged;
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const SequenceEntry& e = table.entries[i];
            numbers += (i ? " " : "") + std::to_string(e.number);
            // A nonzero flag is listed beside its entry's number: number 7 with flag 2 adds "7=2".
            if (e.flag) flagged += (flagged.empty() ? "" : " ") + std::to_string(e.number) + "=" + std::to_string(e.flag);
            // Entries are expected to have kind 2 and zero in pad and zero. One that differs is
            // named by its index, since its number may not be unique.
            if (e.kind != 2 || e.pad || e.zero) flagged += " (odd entry " + std::to_string(i) + ")";
        }
        // The count comes from the table's header and the numbers from the entries that could be
        // read, so a shorter list of numbers points to the inspection's limit or to a failed read.
        s += "    SequenceTable" + std::to_string(t + 1) + ": count " + std::to_string(table.table.count) + ", numbers " +
             numbers + "; byte +2 set: " + (flagged.empty() ? "none" : flagged) + "\n";
    }
    return s + "    NOPs at " + Hex32(host::stage::NopSite) + ": " + HexBytes(facts.nopSite) + "\n";
}

std::string Detours(const ModRun& run, const KestrunFacts& facts) {
    std::string s = "    detours (host range now, hook, a host call of the routine):\n";
    // When the host routine did not run, the stored object is just a placeholder 0, so a dash is
    // printed in its place.
    for (const KestrunFacts::Detour& d : facts.detours)
        s += "      " + Hex32(d.start) + "-" + Hex32(d.end) + "  " + DescribeCode(d.start, d.bytes, run.book) + " (" + d.hook +
             "); host routine ran " + std::to_string(d.bodyRuns) + " time(s) with O=" +
             (d.bodyRuns ? Hex32(d.bodyObject) : "-") + ", returned " + Hex32(d.returned) + ", " +
             (d.calleeSavedKept ? "EBX ESI EDI EBP kept" : "EBX ESI EDI EBP NOT KEPT") + "\n";
    std::string cues;
    for (const KestrunFacts::WindowStep& w : facts.cueWindow) {
        std::string these;
        for (const RecordedCall& c : w.cues) these += " " + DescribeCall(c, run.book);
        // Steps are joined with semicolons, the first without one. Two silent steps at 1 and 5
        // read like " x=1: no cue; x=5: no cue", give or take the number format.
        cues += (cues.empty() ? " x=" : "; x=") + FloatText(w.x) + ":" + (these.empty() ? std::string(" no cue") : these);
    }
    return s + "      cue window, selector 1, state 8:" + cues + "\n";
}

std::string SkipJumps(const ModRun& run, const KestrunFacts& facts) {
    std::string s = "    skip jumps (entered from host code with ESP+0x0C holding 0x57AC000C):\n";
    for (const KestrunFacts::Skip& k : facts.skips) {
        char line[256];
        // %+d prints the sign for positive values too, so the direction in which ESP moved is
        // explicit: -4 means one more word on the stack at the landing than at the start.
        std::snprintf(line, sizeof line, "      %s -> %-14s continued at %s, ESI=%s, ESP %+d, new slot %s, other registers %s\n",
                      Hex32(k.site).c_str(), ValueName(run.book, k.target).c_str(), Hex32(k.resume).c_str(),
                      Hex32(k.esi).c_str(), k.espDelta, k.slotKept ? "kept" : "CHANGED", k.othersKept ? "kept" : "CHANGED");
        s += line;
    }
    return s;
}

// The mask keeps the number to six digits, which with the # and the terminator fill the eight
// bytes exactly. 0xFF102030 gives #102030, so values that differ only in the top byte look alike;
// the cell's hover text gives all 32 bits.
std::string Rgb(uint32_t colour) {   // low 24 bits as #RRGGBB
    char b[8];
    std::snprintf(b, sizeof b, "#%06X", colour & 0xFFFFFFu);
    return b;
}

std::string Hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

std::vector<std::string> KestrunReached(const ModRun& run) {
    // The pointer form of any_cast gives null when the facts are absent or of another type, where
    // the reference form would throw.
    const auto* facts = std::any_cast<KestrunFacts>(&run.facts);
    if (!facts) return {};
    std::vector<std::string> out;
    for (const KestrunFacts::RosterEntry& r : facts->roster)
        out.push_back("roster entry " + Hex32(r.address) + ": name \"" + Shown(r.name) + "\"");
    for (int t = 0; t < 2; ++t) {
        const KestrunFacts::Table& table = facts->tables[t];
        std::vector<uint8_t> bytes;
        for (const SequenceEntry& e : table.entries) {
            // The entry is taken as raw memory, so every field counts, including the pad and zero
            // fields that Tables mentions only when they are odd.
            const auto* p = reinterpret_cast<const uint8_t*>(&e);
            bytes.insert(bytes.end(), p, p + sizeof e);
        }
        out.push_back("sequence table " + std::to_string(t + 1) + ": count " + std::to_string(table.table.count) + ", entries " +
                      HexBytes(bytes, bytes.size()));
    }
    return out;
}

std::string KestrunText(const ModRun& run, const ModSteps&) {
    const auto* facts = std::any_cast<KestrunFacts>(&run.facts);
    // A run that never reached the inspection has no facts, and then the whole section is left
    // out, heading included.
    if (!facts) return "";
    return "  kestrun, inspected while loaded after its frames:\n" + Tables(run, *facts) + Detours(run, *facts) +
           SkipJumps(run, *facts);
}

// A frame's calls and writes, OnFrame's and those of host code reaching the mod.
struct FrameEffects {
    // These point into the FrameRecord given to EffectsOf and own nothing, so the record must
    // outlive them and its lists must not change meanwhile.
    std::vector<const RecordedCall*> calls;
    std::vector<const ChangedRange*> writes;
};

FrameEffects EffectsOf(const FrameRecord& f) {
    FrameEffects e;
    for (const RecordedCall& c : f.calls) e.calls.push_back(&c);
    for (const ChangedRange& w : f.writes) e.writes.push_back(&w);
    // Host entries come after the frame's own effects. KestrunHtml depends on this order when
    // several writes touch the game mode.
    for (const HostEntryRecord& entry : f.hostEntries) {
        for (const RecordedCall& c : entry.calls) e.calls.push_back(&c);
        for (const ChangedRange& w : entry.writes) e.writes.push_back(&w);
    }
    return e;
}

bool IsCue(uint32_t routine) {
    return routine == host::stage::CueRoutine || routine == host::stage::PositionedCueRoutine ||
           routine == host::stage::IndexedCueRoutine;
}

// Whether w holds the whole 16-bit value at address.
bool Writes(const ChangedRange& w, HostAddress address) { return address >= w.start && address - w.start + 2 <= w.after.size(); }

// Colour strips: one cell per frame for the colour word and the two distance colours, with the
// frames' light-file loads, cue calls and game-mode writes marked under them, a frame axis and
// a legend.
std::string KestrunHtml(const ModRun& run, const ModSteps& lists) {
    const std::vector<FrameRecord>& frames = lists.frames;
    // This also keeps the frame count from being zero in the division for the cell width.
    if (frames.empty()) return "";
    std::ostringstream h;
    h << "<h3>Stage light colours over the scripted frames</h3>\n";
    const size_t n = frames.size();
    // The cells share 900 units but stay between 6 and 24 wide: 30 frames would give 30 and get
    // 24, 100 frames get 9, and 300 frames would give 3 and get 6, which makes the strips 1800
    // wide.
    const double x0 = 150, cell = std::max(6.0, std::min(24.0, 900.0 / static_cast<double>(n)));
    const char* rows[3] = {"HostColourWord", "distance colour 0", "distance colour 1"};
    const char* marks[3] = {"light file loaded", "cue routine called", "game mode written"};
    // Three strips of 26 start at 14, so the marks begin at 14 + 78 + 18 = 110 and the axis lies
    // at 110 + 60 + 6 = 176. A further row needs both the 3 here and the row loops changed.
    const double markTop = 14 + 26 * 3 + 18, axisY = markTop + 20 * 3 + 6;
    h << "<svg class=\"strips\" width=\"" << SvgNumber(x0 + cell * static_cast<double>(n) + 20) << "\" height=\""
      << axisY + 40 << "\">\n";
    // The stage of each run of frames over the strips; grey while not in play.
    h << "<text x=\"0\" y=\"10\">stage (grey: menu)</text>\n";
    for (size_t i = 0; i < n;) {
        const FrameState& state = frames[i].state;
        // j starts one past i, so each run holds at least one frame and the outer loop, which has
        // no step of its own, always advances. A run ends when either the stage or the mode
        // changes.
        size_t j = i + 1;
        while (j < n && frames[j].state.stage == state.stage && frames[j].state.mode == state.mode) ++j;
        // Mode 16 counts as in play. For other modes the stage number is left out and the mode is
        // named in the hover text.
        const bool play = state.mode == 16;
        const std::string what = play ? "stage " + std::to_string(state.stage) : "game mode " + std::to_string(state.mode);
        const double x = x0 + cell * static_cast<double>(i), w = cell * static_cast<double>(j - i);
        h << "<rect class=\"stage-run\" x=\"" << SvgNumber(x) << "\" y=\"0\" width=\"" << SvgNumber(w) << "\" height=\"12\" "
          << "fill=\"" << (play ? "#fff" : "#ccc") << "\" stroke=\"#bbb\" stroke-width=\"0.5\"><title>frames "
          << frames[i].index << "-" << frames[j - 1].index << ": " << what << "</title></rect>\n";
        if (play)
            h << "<text x=\"" << SvgNumber(x + w / 2) << "\" y=\"10\" text-anchor=\"middle\">" << state.stage << "</text>\n";
        i = j;
    }
    for (int r = 0; r < 3; ++r) {
        h << "<text x=\"0\" y=\"" << 28 + 26 * r << "\">" << rows[r] << "</text>\n";
        for (size_t i = 0; i < n; ++i) {
            const FrameProbe& p = frames[i].probe;
            // Row 0 is the colour word; rows 1 and 2 take distance colours 0 and 1, hence r - 1.
            const uint32_t c = r == 0 ? p.colourWord : p.distanceColour[r - 1];
            // Rows are 26 apart and cells 20 high, so the strips lie at 14, 40 and 66 with gaps of
            // 6. The frame's label is escaped because it is free text inside markup.
            h << "<rect class=\"cell\" x=\"" << SvgNumber(x0 + cell * static_cast<double>(i)) << "\" y=\"" << 14 + 26 * r
              << "\" width=\"" << SvgNumber(cell) << "\" height=\"20\" fill=\"" << Rgb(c) << "\" stroke=\"#fff\" "
              << "stroke-width=\"0.5\"><title>frame " << frames[i].index << ", " << rows[r] << " " << Hex8(c) << " ("
              << HtmlEscape(frames[i].state.label) << ")</title></rect>\n";
        }
    }
    // The baselines fall at 114, 134 and 154, four below the middles of the mark rows at 110, 130
    // and 150. The shapes drawn below must keep to those middles.
    for (int r = 0; r < 3; ++r) h << "<text x=\"0\" y=\"" << markTop + 20 * r + 4 << "\">" << marks[r] << "</text>\n";
    for (size_t i = 0; i < n; ++i) {
        const FrameRecord& f = frames[i];
        const FrameEffects e = EffectsOf(f);
        // The half cell centres the marks under their frame: with cells 24 wide, frame 0 is marked
        // at 150 + 12 = 162.
        const double cx = x0 + cell * (static_cast<double>(i) + 0.5);
        std::string lights, cues, mode;
        for (const RecordedCall* call : e.calls) {
            // Several loads in one frame share one mark, and their descriptions are joined in its
            // hover text.
            if (call->routine == host::stage::LoadLightFile) lights += (lights.empty() ? "" : "; ") + DescribeCall(*call, run.book);
            if (IsCue(call->routine)) cues += (cues.empty() ? "" : "; ") + DescribeCall(*call, run.book);
        }
        for (const ChangedRange* w : e.writes)
            if (Writes(*w, host::GameMode.address)) {
                // The changed range may begin before the mode word, so its two bytes are picked
                // out by offset: a range starting 4 bytes earlier gives at = 4 and bytes 4 and 5.
                const auto at = static_cast<long>(host::GameMode.address - w->start);
                auto value = [&](const std::vector<uint8_t>& bytes) {
                    return DescribeValues(host::GameMode.address, {bytes.begin() + at, bytes.begin() + at + 2}, run.book);
                };
                // This assigns where the lists above append, so with several writes to the mode in
                // one frame the last one in the list is shown.
                mode = "HostGameMode " + value(w->before) + " -> " + value(w->after);
            }
        const std::string frame = "frame " + std::to_string(f.index) + ": ";
        // The triangle runs from 105 down to 114, around the first row's middle at 110.
        if (!lights.empty())
            h << "<path class=\"light-load\" d=\"M" << SvgNumber(cx) << " " << markTop - 5 << " l-5 9 h10 z\" fill=\"#000\"><title>"
              << HtmlEscape(frame + lights) << "</title></path>\n";
        if (!cues.empty())
            h << "<circle class=\"cue-call\" cx=\"" << SvgNumber(cx) << "\" cy=\"" << markTop + 20 << "\" r=\"4.5\" "
              << "fill=\"#7a3fb0\"><title>" << HtmlEscape(frame + cues) << "</title></circle>\n";
        // The diamond starts at its top corner, 145, and is 10 high, which puts its middle at 150.
        if (!mode.empty())
            h << "<path class=\"mode-write\" d=\"M" << SvgNumber(cx) << " " << markTop + 35 << " l5 5 l-5 5 l-5 -5 z\" "
              << "fill=\"#d07000\"><title>" << HtmlEscape(frame + mode) << "</title></path>\n";
    }
    h << FrameAxis(x0, cell, n, axisY) << "</svg>\n";
    h << "<p class=\"legend strips-legend\">Each cell is one frame: its colour is the value's low 24 bits read as RGB "
         "(hover for the value). Marks under the strips: &#9650; a light file loaded, &#9679; a cue routine called, "
         "&#9670; the game mode written (hover for which).</p>\n";
    return h.str();
}

[[maybe_unused]] const bool registered =
    RegisterReportProfile({"kestrun", &KestrunText, &KestrunHtml, &KestrunReached, &IoKestrunFacts, nullptr,
                           "kestrun's MODDING.md, \"Details for modders\", \"What cannot be taken back\""});

}  // namespace
}  // namespace hostsim
