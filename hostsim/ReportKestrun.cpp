// kestrun's section of the main-job report: the stage tables the host holds, the detours and
// the skip jumps as host code meets them, and the light and colour strips of the HTML page.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "hostsim/Describe.h"
#include "hostsim/HostMap.h"
#include "hostsim/HtmlReport.h"
#include "hostsim/ModProfiles.h"

namespace hostsim {
namespace {

// Builds the block from the facts alone, in four parts: roster rows, eight sequence records, the
// two sequence tables and the bytes at the NOP site.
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
    // Records 2, 3, 6, 7, 10, 11, 14 and 15 are passed over. The same index is used for
    // facts.sequenceRecords and host::stage::SequenceRecords, so the two must stay in step.
    for (uint32_t record : {0u, 1u, 4u, 5u, 8u, 9u, 12u, 13u}) {
        const HostSequenceRecord& r = facts.sequenceRecords[record];
        const HostAddress at = host::stage::SequenceRecords[record].address;
        // The index alone picks the wording: record 5 prints its first word and its table, record
        // 9 prints "(first word kept)" and its table. The word itself is not compared with
        // anything here.
        const bool both = record < 8;
        char line[200];
        // The strings built inside the arguments live until the call ends, so their c_str()
        // pointers are good for snprintf but must not be stored.
        std::snprintf(line, sizeof line, "      record %2u at %s: %s%s\n", record, Hex32(at).c_str(),
                      both ? (Hex32(r.word) + ", ").c_str() : "(first word kept), ", ValueName(run.book, r.table).c_str());
        s += line;
    }
    // Tables are numbered from 1 in the text: tables[0] prints as SequenceTable1.
    for (int t = 0; t < 2; ++t) {
        const KestrunFacts::Table& table = facts.tables[t];
        std::string numbers, flagged;
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const SequenceEntry& e = table.entries[i];
            numbers += (i ? " " : "") + std::to_string(e.number);
            // An entry with number 7 and flag 1 adds "7=1"; entries whose flag is 0 add nothing.
            if (e.flag) flagged += (flagged.empty() ? "" : " ") + std::to_string(e.number) + "=" + std::to_string(e.flag);
            // An entry is odd when its kind is not 2 or its pad or zero field is set. The note
            // gives its position from 0, not its number, and shares the flagged string, so one odd
            // entry is enough to replace "none".
            if (e.kind != 2 || e.pad || e.zero) flagged += " (odd entry " + std::to_string(i) + ")";
        }
        // The count comes from the table header while the numbers come from the entries read, so a
        // reader can compare the two.
        s += "    SequenceTable" + std::to_string(t + 1) + ": count " + std::to_string(table.table.count) + ", numbers " +
             numbers + "; byte +2 set: " + (flagged.empty() ? "none" : flagged) + "\n";
    }
    return s + "    NOPs at " + Hex32(host::stage::NopSite) + ": " + HexBytes(facts.nopSite) + "\n";
}

// One line per detour: the host range, its present bytes put in words, the hook, and what a call
// of the host routine did. With bodyRuns 0 the object prints as "-", because no run supplied one.
std::string Detours(const ModRun& run, const KestrunFacts& facts) {
    std::string s = "    detours (host range now, hook, a host call of the routine):\n";
    for (const KestrunFacts::Detour& d : facts.detours)
        s += "      " + Hex32(d.start) + "-" + Hex32(d.end) + "  " + DescribeCode(d.start, d.bytes, run.book) + " (" + d.hook +
             "); host routine ran " + std::to_string(d.bodyRuns) + " time(s) with O=" +
             (d.bodyRuns ? Hex32(d.bodyObject) : "-") + ", returned " + Hex32(d.returned) + ", " +
             (d.calleeSavedKept ? "EBX ESI EDI EBP kept" : "EBX ESI EDI EBP NOT KEPT") + "\n";
    // Steps are joined as " x=1: no cue; x=2: ...": the first gets a plain lead, later ones "; ".
    // A step without calls says "no cue" so that its x still appears.
    std::string cues;
    for (const KestrunFacts::WindowStep& w : facts.cueWindow) {
        std::string these;
        for (const RecordedCall& c : w.cues) these += " " + DescribeCall(c, run.book);
        cues += (cues.empty() ? " x=" : "; x=") + FloatText(w.x) + ":" + (these.empty() ? std::string(" no cue") : these);
    }
    return s + "      cue window, selector 1, state 8:" + cues + "\n";
}

// One line per skip jump, giving where execution continued and the state of ESI, ESP, the stack
// slot and the other registers there.
std::string SkipJumps(const ModRun& run, const KestrunFacts& facts) {
    std::string s = "    skip jumps (entered from host code with ESP+0x0C holding 0x57AC000C):\n";
    for (const KestrunFacts::Skip& k : facts.skips) {
        char line[256];
        // %+d prints the sign even for zero or a positive change, so an ESP that did not move
        // reads "+0".
        std::snprintf(line, sizeof line, "      %s -> %-14s continued at %s, ESI=%s, ESP %+d, new slot %s, other registers %s\n",
                      Hex32(k.site).c_str(), ValueName(run.book, k.target).c_str(), Hex32(k.resume).c_str(),
                      Hex32(k.esi).c_str(), k.espDelta, k.slotKept ? "kept" : "CHANGED", k.othersKept ? "kept" : "CHANGED");
        s += line;
    }
    return s;
}

// The mask drops the top byte, so 0xFF102030 becomes "#102030". It also holds the output to six
// digits, which with the # and the terminator fill the eight-byte buffer exactly.
std::string Rgb(uint32_t colour) {   // low 24 bits as #RRGGBB
    char b[8];
    std::snprintf(b, sizeof b, "#%06X", colour & 0xFFFFFFu);
    return b;
}

// Keeps all eight digits, so the cell tooltips show the top byte that Rgb leaves out.
std::string Hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

}  // namespace

std::string KestrunText(const ModRun& run) {
    // facts is a variant; a run holding another mod's facts, or none, gives a null pointer and an
    // empty section.
    const auto* facts = std::get_if<KestrunFacts>(&run.facts);
    if (!facts) return "";
    return "  kestrun, inspected while loaded after its frames:\n" + Tables(run, *facts) + Detours(run, *facts) +
           SkipJumps(run, *facts);
}

// Colour strips: one cell per frame for the colour word and the two distance colours, with
// light-file loads marked under them.
std::string KestrunHtml(const ModRun& run) {
    // Leaving here also keeps the division by the frame count below from dividing by zero.
    if (run.frames.empty()) return "";
    std::ostringstream h;
    h << "<h3>Stage light colours over the scripted frames</h3>\n";
    // Aims at a strip 1000 wide with cells held between 2 and 12: 50 frames give 12, 200 give 5,
    // and 1000 give 2, where the strip grows to 2000.
    const double cell = std::max(2.0, std::min(12.0, 1000.0 / static_cast<double>(run.frames.size())));
    const char* rows[3] = {"HostColourWord", "distance colour 0", "distance colour 1"};
    // The first 120 units of the width hold the row labels and 10 are left at the right. The rows
    // start at y 10, 36 and 62 and are 20 high, so the last ends at 82, above the markers at 90 to
    // 100.
    h << "<svg class=\"strips\" width=\"" << 130 + cell * static_cast<double>(run.frames.size()) << "\" height=\"110\">\n";
    for (int r = 0; r < 3; ++r) {
        h << "<text x=\"0\" y=\"" << 22 + 26 * r << "\">" << rows[r] << "</text>\n";
        for (size_t i = 0; i < run.frames.size(); ++i) {
            const FrameProbe& p = run.frames[i].probe;
            // Row 0 is the colour word; rows 1 and 2 map to distanceColour[0] and [1].
            const uint32_t c = r == 0 ? p.colourWord : p.distanceColour[r - 1];
            h << "<rect x=\"" << 120 + cell * static_cast<double>(i) << "\" y=\"" << 10 + 26 * r << "\" width=\"" << cell
              << "\" height=\"20\" fill=\"" << Rgb(c) << "\"><title>frame " << run.frames[i].index << ": " << Hex8(c)
              << "</title></rect>\n";
        }
    }
    // Each light-file load draws a small triangle with its tip under the middle of that frame's
    // cell. The call text is escaped because it goes into the markup; several loads in one frame
    // land on the same spot.
    for (size_t i = 0; i < run.frames.size(); ++i)
        for (const RecordedCall& call : run.frames[i].calls)
            if (call.routine == host::stage::LoadLightFile)
                h << "<path class=\"light-load\" d=\"M" << 120 + cell * static_cast<double>(i) + cell / 2
                  << " 90 l-4 10 h8 z\" fill=\"#000\"><title>frame " << run.frames[i].index << ": "
                  << HtmlEscape(DescribeCall(call, run.book)) << "</title></path>\n";
    h << "</svg>\n";
    return h.str();
}

}  // namespace hostsim
