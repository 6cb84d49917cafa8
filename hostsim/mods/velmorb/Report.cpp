// velmorb's section of the main-job report: which physics record each character gets from the
// config.ini Init read (and from an example one), in velmorb-config's words and as the host
// table shows it, the start records, and the camera height per frame; on the HTML page the
// camera chart and the physics tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "hostsim/report/Describe.h"
#include "hostsim/report/HtmlReport.h"
#include "hostsim/journal/Journal.h"
#include "hostsim/report/Lines.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/mods/velmorb/Facts.h"
#include "velmorb/PhysicsSource.h"
#include "velmorb/StartRecords.h"

namespace hostsim {

// The facts both ways, as the worker hands them to the judge.
void Io(Archive& a, ConfigExplanation& e) {
    // The order here is the stored format. The same line writes and reads, so a field added to
    // ConfigExplanation has to be listed here or it is lost on the way to the judge.
    Fields(a, e.status, e.missing, e.unreadable, e.plan, e.characters, e.warnings, e.notes);
}
// Takes a std::any because the facts' type is known only to this mod's code; the function is
// handed over in the registration at the end.
void IoVelmorbFacts(Archive& a, std::any& any) {
    VelmorbFacts& f = FactsOf<VelmorbFacts>(any);
    // f.config goes through the overload above. Fields is a template defined earlier, and it still
    // finds that overload because Archive is in the same namespace.
    Fields(a, f.embeddedTable, f.hostTable, f.configOpened, f.configText, f.config);
}

namespace {

// Host table and embedded table are both walked with this record size, and kWords is the record in
// 32-bit words, the unit in which the copy rule is checked.
constexpr uint32_t kRecord = sizeof(HostPhysicsRecord), kWords = kRecord / 4;

// The host table before Init: as it is after the run, with the bytes Init changed put back.
std::vector<HostPhysicsRecord> TableBefore(const ModSteps& lists, const VelmorbFacts& facts) {
    std::vector<HostPhysicsRecord> table = facts.hostTable;
    // Worked on as bytes, since a changed range may begin or end inside a record.
    auto* bytes = reinterpret_cast<uint8_t*>(table.data());
    const uint32_t start = host::physics::Table.address, size = static_cast<uint32_t>(table.size() * kRecord);
    // A range may reach past either end of the table, and only the bytes inside are put back. The
    // lower bound is tested first, so the unsigned subtraction cannot wrap. A 6-byte range that
    // starts 2 bytes before the table restores offsets 0 to 3 from before[2] to before[5].
    for (const ChangedRange& r : lists.dataWrites)
        for (uint32_t i = 0; i < r.before.size(); ++i)
            if (r.start + i >= start && r.start + i - start < size) bytes[r.start + i - start] = r.before[i];
    return table;
}

// Compares bits, not values: a float word going from 0 to -0 counts as changed, and a NaN left
// alone does not.
bool Changed(const HostPhysicsRecord& a, const HostPhysicsRecord& b) { return std::memcmp(&a, &b, kRecord) != 0; }

// Whether host entry n shows what the plan gives it: the planned record's copied words, and
// its other words as they were.
struct EntryCheck {
    std::string text;
    // The HTML table marks the cell as unexpected when this is false; the text report prints only
    // the wording.
    bool asPlanned;
};
// n must be a valid index into the host table, the plan and the table before Init. The callers
// keep it below both the host table's size and kCharacterCount.
EntryCheck HostCheck(const VelmorbFacts& facts, const std::vector<HostPhysicsRecord>& before, size_t n) {
    const HostPhysicsRecord& now = facts.hostTable[n];
    // The plan holds, for each host entry, the index of the embedded record it gets. An entry's
    // own index stands for no copy: with plan[4] = 1 entry 4 should hold record 1, with plan[4] =
    // 4 it should be untouched.
    const size_t k = facts.config.plan[n];
    if (k == n) return Changed(now, before[n]) ? EntryCheck{"host entry CHANGED", false} : EntryCheck{"host entry unchanged", true};
    // Record k must lie wholly in the embedded table before any of it is read: k = 1 needs two
    // full records. With an empty table this is false from the start, so the loop below never
    // touches the bytes.
    bool holds = (k + 1) * kRecord <= facts.embeddedTable.size(), othersKept = true;
    // The loop runs to the end even after a copied word failed to match; from then on it only
    // looks at the words that should have been kept.
    for (uint32_t w = 0; w < kWords; ++w) {
        if (!IsCopiedPhysicsWord(w)) othersKept = othersKept && now.words[w] == before[n].words[w];
        else if (holds) holds = std::memcmp(&now.words[w], &facts.embeddedTable[k * kRecord + w * 4], 4) == 0;
    }
    // A wrong copy is reported ahead of changed other words, so when both are true only this
    // message appears.
    if (!holds) return {"host entry does NOT hold it", false};
    if (!othersKept) return {"host entry holds it, but the words not copied CHANGED", false};
    return {"host entry holds it, the words not copied kept", true};
}

// Per character, by its config key: what velmorb-config says velmorb does with the config.ini
// Init read, and whether the host entry shows it.
std::string Physics(const ModSteps& lists, const VelmorbFacts& facts, const std::string& indent) {
    const std::vector<HostPhysicsRecord> before = TableBefore(lists, facts);
    // The smaller of the two sizes bounds the loop, so an empty host table leaves just the heading
    // line.
    const size_t count = std::min(facts.hostTable.size(), kCharacterCount);
    std::string s;
    // The order of these tests matters. Without a read there is no explanation to consult, and a
    // missing file can also carry an unreadable message, so missing has to be asked before
    // unreadable.
    if (!facts.configOpened) s = indent + "physics: Init did not read config.ini\n";
    else if (facts.config.missing) s = indent + "physics with no config.ini:\n";
    else if (!facts.config.unreadable.empty()) s = indent + "physics with a config.ini that could not be read:\n";
    else s = indent + "physics with the config.ini that was read (" + std::to_string(facts.configText.size()) + " bytes):\n";
    for (size_t n = 0; n < count; ++n) {
        const std::string& what = facts.config.characters[n];
        char head[48];
        std::snprintf(head, sizeof head, "  %-2zu %-15s ", n, CharacterConfigKeys[n].c_str());
        // Puts what the config asks for beside what the host table really shows. An empty text for
        // a character means that no record was chosen for it.
        s += indent + head + (what.empty() ? "keep the game's physics" : what) + "; " + HostCheck(facts, before, n).text + "\n";
    }
    return s;
}

// config.ini's text as the reports show it: tabs as \t, CRs left out, other control
// characters escaped (hostsim/report/Describe.h Shown); its lines as they are.
std::string ConfigLines(const std::string& text) {
    std::string s;
    // Tabs are replaced before ShownLines sees the text, so a tab after "Eggman=" shows as a
    // backslash and a t.
    for (char c : text) {
        if (c == '\t') s += "\\t";
        else if (c != '\r') s += c;
    }
    return ShownLines(s);
}

// The same on one line, " | " between its lines.
std::string ConfigOnOneLine(const std::string& text) {
    const std::string lines = ConfigLines(text);
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The separator is written only when more text follows, so a closing line break leaves
        // nothing behind: two lines "a" and "b", each ended by a break, become "a | b".
        if (lines[i] == '\n') s += i + 1 < lines.size() ? " | " : "";
        else s += lines[i];
    }
    return s;
}

// Copies the four bytes, because a position inside a byte buffer need not be aligned for a float.
// The caller makes sure that four bytes are there.
float FloatOf(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Goes over the calls twice: first for their order and whether the addresses stay the same, then
// to print one captured record for each of the two services.
std::string StartRecords(const std::vector<ServiceCall>& services) {
    const uint32_t startSlot = offsetof(LoaderServices, SetCharacterStart), altSlot = offsetof(LoaderServices, SetCharacterAltStart);
    std::string order;
    // Zero means that no address has been seen yet for that service.
    uint32_t start = 0, alt = 0;
    bool sameAddresses = true;
    for (const ServiceCall& c : services) {
        if (c.slotOffset != startSlot && c.slotOffset != altSlot) continue;
        // Calls for characters 0 and 1 through both services could read "S0 A0 S1 A1".
        order += (order.empty() ? "" : " ") + std::string(c.slotOffset == startSlot ? "S" : "A") + std::to_string(c.args[0]);
        // Each service is compared with its own previous call, so start and alt may use different
        // records. One difference is enough, as sameAddresses is never set back to true.
        uint32_t& address = c.slotOffset == startSlot ? start : alt;
        if (address && address != c.args[1]) sameAddresses = false;
        address = c.args[1];
    }
    // The +4 and +12 are fixed text, while the matching above uses offsetof. If the layout of
    // LoaderServices changes, this line has to be edited by hand.
    std::string s = "  start records: calls in order (S = SetCharacterStart +4, A = SetCharacterAltStart +12):\n";
    s += "    " + order + "\n    " +
         (sameAddresses ? "every call passes the same two records" : "the record addresses CHANGE between calls") + "\n";
    for (uint32_t slot : {startSlot, altSlot}) {
        for (const ServiceCall& c : services) {
            // A record cut off before its positions is passed over, and the next call of the same
            // service is tried.
            if (c.slotOffset != slot || c.record.size() < offsetof(CharacterStartRecord, positions)) continue;
            int16_t stage;
            uint16_t angles[3];
            std::memcpy(&stage, &c.record[offsetof(CharacterStartRecord, stage)], 2);
            std::memcpy(angles, &c.record[offsetof(CharacterStartRecord, angles)], 6);
            char line[200];
            std::snprintf(line, sizeof line, "    %s record (%zu bytes): stage %d, angles %04X %04X %04X",
                          slot == startSlot ? "start" : "alt", c.record.size(), stage, angles[0], angles[1], angles[2]);
            s += line;
            // Prints as many whole positions as were captured, 12 bytes for three floats. With 40
            // bytes after the header that is three positions, and the last 4 bytes are ignored.
            for (size_t p = offsetof(CharacterStartRecord, positions); p + 12 <= c.record.size(); p += 12)
                s += ", (" + FloatText(FloatOf(&c.record[p])) + ", " + FloatText(FloatOf(&c.record[p + 4])) + ", " +
                     FloatText(FloatOf(&c.record[p + 8])) + ")";
            s += "\n";
            // One record per service is enough here; the line about addresses above tells whether
            // later calls passed another one.
            break;
        }
    }
    return s;
}

// The camera height before a frame: what the script set, or what the last frame left.
float HeightBefore(const std::vector<FrameRecord>& frames, size_t i) {
    // A height set by the script replaces whatever the previous frame left, so it must be asked
    // first. Otherwise the script's own move would be counted as the mod's lift.
    if (frames[i].state.setCamera) return frames[i].state.cameraY;
    return i == 0 ? 0.0f : frames[i - 1].probe.cameraY;
}

std::string Camera(const std::vector<FrameRecord>& frames) {
    std::string s = "  camera height (HostCamera.y) per frame:\n";
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord& f = frames[i];
        const float before = HeightBefore(frames, i), now = f.probe.cameraY;
        char line[160];
        std::snprintf(line, sizeof line, "    frame %2d  %-42s y %s", f.index, f.state.label.c_str(), FloatText(now).c_str());
        s += line;
        // Compared as bits, so a NaN that stays the same is not shown as a lift. The difference is
        // taken in double and rounded to float once, for printing.
        if (std::memcmp(&before, &now, 4) != 0) s += "  (+" + FloatText(static_cast<float>(static_cast<double>(now) - before)) + ")";
        s += "\n";
    }
    return s;
}

// What each host character received, in velmorb-config's words, and what the host table holds.
void PhysicsTable(std::ostringstream& h, const ModSteps& lists, const VelmorbFacts& facts) {
    const std::vector<HostPhysicsRecord> before = TableBefore(lists, facts);
    h << "<p class=\"note\">" << (facts.configOpened ? "" : "Init did not read config.ini. ")
      << "The physics column is velmorb-config's words for the config.ini Init read; the last column is what the host's "
         "physics table holds after Init.</p>\n"
      << "<table class=\"physics\"><tr><th>host character</th><th>config key</th><th>physics</th><th>host table</th></tr>\n";
    for (size_t n = 0; n < facts.hostTable.size() && n < kCharacterCount; ++n) {
        const std::string& what = facts.config.characters[n];
        // Kept in a variable because the row needs both its text and its verdict.
        const EntryCheck check = HostCheck(facts, before, n);
        h << "<tr><td>" << n << "</td><td>" << HtmlEscape(CharacterConfigKeys[n]) << "</td><td>"
          << HtmlEscape(what.empty() ? "keep the game's physics" : what) << "</td><td"
          << (check.asPlanned ? "" : " class=\"unexpected\"") << ">" << HtmlEscape(check.text) << "</td></tr>\n";
    }
    h << "</table>\n";
}

std::string VelmorbText(const ModRun& run, const ModSteps& lists) {
    // The pointer form of any_cast gives null instead of throwing when the run holds no facts of
    // this type. The text section is then empty, while the HTML below still draws the camera.
    const auto* facts = std::any_cast<VelmorbFacts>(&run.facts);
    if (!facts) return "";
    std::string s = "  embedded physics table: " + std::to_string(facts->embeddedTable.size()) + " bytes (resource MISC " +
                    std::to_string(kPhysicsResourceId) + ")\n";
    s += Physics(lists, *facts, "  ");
    for (const VariantRun& v : run.variants) {
        s += "  demonstration, not the player's files: run again with " + v.label + ":\n";
        for (const std::string& left : v.notCopied) s += "    left out of the copy: " + left + "\n";
        const auto* vf = std::any_cast<VelmorbFacts>(&v.run.facts);
        // A variant that failed, or that brought no facts, gets one line and does not stop the
        // others.
        if (!v.run.error.empty() || !vf) {
            s += "    could not run: " + v.run.error + "\n";
            continue;
        }
        s += "    config.ini: " + ConfigOnOneLine(vf->configText) + "\n";
        s += FilesReadText(v.run, "    ");
        // Uses the variant's own steps: its table before Init must be rebuilt from its own writes,
        // not from those of the main run.
        s += Physics(StepsOfMod(v.run), *vf, "    ");
    }
    return s + StartRecords(lists.services) + Camera(lists.frames);
}

std::string VelmorbHtml(const ModRun& run, const ModSteps& lists) {
    const std::vector<FrameRecord>& frames = lists.frames;
    std::ostringstream h;
    // The camera height over the frames from the first in which the script placed the camera:
    // before it, the camera holds nothing the mod acts on.
    size_t from = 0;
    while (from < frames.size() && !frames[from].state.setCamera) ++from;
    // If the script never places the camera, neither chart nor frame table is written. Passing
    // this test also means there is at least one frame, so the division by n further down is
    // sound.
    if (from < frames.size()) {
        float lo = frames[from].probe.cameraY, hi = lo;
        for (size_t i = from; i < frames.size(); ++i)
            if (std::isfinite(frames[i].probe.cameraY)) {
                lo = std::min(lo, frames[i].probe.cameraY);
                hi = std::max(hi, frames[i].probe.cameraY);
            }
        // A little room above and below; a flat line still gets a scale.
        const double pad = std::max(0.5, (static_cast<double>(hi) - lo) * 0.08);
        // Heights from 400 to 450 get a margin of 4 and a scale from 396 to 454; a flat 400 gets
        // the minimum of 0.5 and runs from 399.5 to 400.5.
        const double y0 = lo - pad, y1 = hi + pad;
        // Counts all frames, including those not drawn, so each point stays above its own frame on
        // the axis and the skipped ones leave a gap at the left.
        const size_t n = frames.size();
        const double x0 = 70, w = 720, ht = 220, top = 12, cell = w / static_cast<double>(n);
        // SVG's y grows downwards, so the scale is turned over: y0 lands on the bottom edge at 232
        // and y1 on the top edge at 12.
        auto yAt = [&](double v) { return top + ht - (v - y0) / (y1 - y0) * ht; };
        h << "<h3>Camera height over the scripted frames</h3>\n";
        h << "<svg class=\"camera-plot\" width=\"" << x0 + w + 20 << "\" height=\"" << top + ht + 50 << "\" data-y-min=\""
          << SvgNumber(y0) << "\" data-y-max=\"" << SvgNumber(y1) << "\">\n";
        h << "<rect x=\"" << x0 << "\" y=\"" << top << "\" width=\"" << w << "\" height=\"" << ht
          << "\" fill=\"none\" stroke=\"#999\"/>\n";
        for (double t : AxisTicks(y0, y1, 6))
            h << "<line x1=\"" << x0 - 4 << "\" y1=\"" << SvgNumber(yAt(t)) << "\" x2=\"" << x0 + w << "\" y2=\""
              << SvgNumber(yAt(t)) << "\" stroke=\"#ddd\"/><text class=\"y-tick\" x=\"" << x0 - 6 << "\" y=\""
              << SvgNumber(yAt(t) + 3) << "\" text-anchor=\"end\">" << FloatText(static_cast<float>(t)) << "</text>\n";
        h << "<text class=\"axis-label\" transform=\"rotate(-90)\" x=\"" << -(top + ht / 2) << "\" y=\"14\" "
          << "text-anchor=\"middle\">camera height (HostCamera.y)</text>\n";
        std::string points;
        for (size_t i = from; i < n; ++i) {
            const FrameRecord& f = frames[i];
            // A height that is NaN or infinite has no place on the scale. It gets no point, and
            // the line runs straight from the frame before to the frame after.
            if (!std::isfinite(f.probe.cameraY)) continue;
            // Points sit in the middle of their cell: with 20 frames a cell is 36 wide and the
            // first frame's centre is at x = 88.
            const double x = x0 + cell * (static_cast<double>(i) + 0.5), y = yAt(f.probe.cameraY);
            points += SvgNumber(x) + "," + SvgNumber(y) + " ";
            const float before = HeightBefore(frames, i);
            // The same bitwise test as in the text report, so both reports call the same frames
            // lifted.
            const bool lifted = std::memcmp(&before, &f.probe.cameraY, 4) != 0;
            h << "<circle class=\"camera-point\" cx=\"" << SvgNumber(x) << "\" cy=\"" << SvgNumber(y) << "\" r=\""
              << (lifted ? 3.5 : 2) << "\" fill=\"" << (lifted ? "#2f6fd0" : "#999") << "\"><title>frame " << f.index << ": "
              << FloatText(f.probe.cameraY)
              << (lifted ? " (+" + FloatText(static_cast<float>(static_cast<double>(f.probe.cameraY) - before)) + ")" : "")
              << ", " << HtmlEscape(f.state.label) << "</title></circle>\n";
        }
        h << "<polyline points=\"" << points << "\" fill=\"none\" stroke=\"#2f6fd0\" stroke-width=\"1.5\"/>\n";
        h << FrameAxis(x0, cell, n, top + ht) << "</svg>\n";
        // from is a zero-based index and therefore also the number of frames skipped. When the
        // script shows the title for two frames and then sets the camera, from is 2 and the note
        // says "Frames 1 to 2".
        h << "<p class=\"legend\">Large points: frames in which the camera was lifted (hover for the lift)." <<
            (from > 0 ? " Frames 1 to " + std::to_string(from) + " come before the script places the camera and are not drawn." : "")
          << "</p>\n";
        h << "<table><tr><th>frames</th><th>script</th><th>player 1 speed</th><th>camera height after</th></tr>\n";
        // Neighbouring frames with the same label share one row, and i jumps past the whole group
        // at the end of the body. This table starts at the first frame, including those the chart
        // leaves out.
        for (size_t i = 0; i < frames.size();) {
            size_t j = i;
            while (j + 1 < frames.size() && frames[j + 1].state.label == frames[i].state.label) ++j;
            // The speed comes from the group's first frame and the height from its last, so a row
            // shows where the camera stood once the whole group had run.
            h << "<tr><td>" << frames[i].index << (j > i ? "-" + std::to_string(frames[j].index) : "") << "</td><td>"
              << HtmlEscape(frames[i].state.label) << "</td><td>" << FloatText(frames[i].state.players[0].speedX)
              << "</td><td>" << FloatText(frames[j].probe.cameraY) << "</td></tr>\n";
            i = j + 1;
        }
        h << "</table>\n";
    }
    if (const auto* facts = std::any_cast<VelmorbFacts>(&run.facts)) {
        h << "<h3>Physics per character</h3>\n";
        PhysicsTable(h, lists, *facts);
    }
    // The built-in example runs are a demonstration over a config.ini the main job wrote: its
    // warnings are the example's, not the player's. Only a run that could not be made is a finding.
    for (const VariantRun& v : run.variants) {
        h << "<div class=\"demonstration\"><h3>Demonstration: run again with " << HtmlEscape(v.label) << "</h3>\n"
          << "<p class=\"note\">Not the player's files: a copy of the mod folder with an example config.ini the main job "
             "wrote, to show what velmorb does with such lines. Its warnings are the example's.</p>\n";
        for (const std::string& left : v.notCopied) h << "<p>left out of the copy: " << HtmlEscape(left) << "</p>\n";
        const auto* vf = std::any_cast<VelmorbFacts>(&v.run.facts);
        if (!v.run.error.empty() || !vf) {
            // Closes the demonstration block here, since continue skips the closing tag at the end
            // of the loop.
            h << "<p class=\"bad\">could not run: " << HtmlEscape(v.run.error) << "</p></div>\n";
            continue;
        }
        h << "<pre>" << HtmlEscape(ConfigLines(vf->configText)) << "</pre>\n" << FilesReadHtml(v.run, true);
        PhysicsTable(h, StepsOfMod(v.run), *vf);
        h << "</div>\n";
    }
    return h.str();
}

// A write into the host's physics table, by the character's config key and what velmorb-config
// says it gets: "physics Knuckles (host entry 4), copy record 1 "shadow", line 1".
std::string VelmorbDataName(const ModRun& run, const ChangedRange& range) {
    const auto* facts = std::any_cast<VelmorbFacts>(&run.facts);
    const uint32_t start = host::physics::Table.address;
    // A range that begins below the table gets no name. The test comes before the subtraction,
    // which is unsigned and would wrap.
    if (!facts || range.start < start) return "";
    // The division rounds down to the record in which the range begins, so a write from the middle
    // of entry 4 is named after entry 4, even if it runs on into entry 5.
    const size_t n = (range.start - start) / kRecord;
    if (n >= kCharacterCount) return "";
    const std::string& what = facts->config.characters[n];
    return "physics " + CharacterConfigKeys[n] + " (host entry " + std::to_string(n) + "), " +
           (what.empty() ? "keep the game's physics" : what);
}

// Registration happens while the program's static objects are initialised. The variable exists
// only for that call and is not read, hence the attribute.
[[maybe_unused]] const bool registered =
    RegisterReportProfile({"velmorb", &VelmorbText, &VelmorbHtml, nullptr, &IoVelmorbFacts, &VelmorbDataName,
                           "velmorb's MODDING.md, \"Details for modders\", \"Start positions\""});

}  // namespace
}  // namespace hostsim
