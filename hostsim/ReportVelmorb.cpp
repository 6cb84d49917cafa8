// velmorb's section of the main-job report: which character received which physics record
// (with the folder's config.ini and with an example one), the start records, and the camera
// height per frame; on the HTML page the camera chart and the physics assignments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "hostsim/Describe.h"
#include "hostsim/HtmlReport.h"
#include "hostsim/ModProfiles.h"
#include "velmorb/PhysicsSource.h"
#include "velmorb/StartRecords.h"

namespace hostsim {
namespace {

// Records are compared as 32-bit words, so kRecord must be a multiple of 4 for kWords to cover a
// whole record.
constexpr uint32_t kRecord = sizeof(HostPhysicsRecord), kWords = kRecord / 4;

// The host table before Init: as it is after the run, with the bytes Init changed put back.
std::vector<HostPhysicsRecord> TableBefore(const ModRun& run, const VelmorbFacts& facts) {
    // Works on a copy, so facts.hostTable keeps the state after the run for the callers to compare
    // with.
    std::vector<HostPhysicsRecord> table = facts.hostTable;
    auto* bytes = reinterpret_cast<uint8_t*>(table.data());
    const uint32_t start = host::physics::Table.address, size = static_cast<uint32_t>(table.size() * kRecord);
    // Each byte is tested by itself, so a range that only partly overlaps the table is clipped:
    // one starting 4 bytes before it with 8 old bytes restores the table's first 4. The test
    // against start comes first so that the subtraction cannot wrap. Only Init's changes are
    // undone; what frames changed elsewhere in the table stays in both versions.
    for (const ChangedRange& r : run.dataWrites)
        for (uint32_t i = 0; i < r.before.size(); ++i)
            if (r.start + i >= start && r.start + i - start < size) bytes[r.start + i - start] = r.before[i];
    return table;
}

// The embedded records whose copied words an entry now holds.
std::vector<size_t> MatchingRecords(const VelmorbFacts& facts, const HostPhysicsRecord& entry) {
    std::vector<size_t> out;
    // Counts whole records only; leftover bytes at the end of the embedded table are ignored.
    for (size_t k = 0; (k + 1) * kRecord <= facts.embeddedTable.size(); ++k) {
        bool same = true;
        // Compares bits, not float values, so 0.0 and -0.0 differ and a NaN equals its exact copy.
        // The loop ends at the first difference.
        for (uint32_t w = 0; w < kWords && same; ++w)
            if (IsCopiedPhysicsWord(w)) same = std::memcmp(&entry.words[w], &facts.embeddedTable[k * kRecord + w * 4], 4) == 0;
        if (same) out.push_back(k);
    }
    return out;
}

// Looks at the whole record, including the words the swap does not copy.
bool Changed(const HostPhysicsRecord& a, const HostPhysicsRecord& b) { return std::memcmp(&a, &b, kRecord) != 0; }

// Per character: kept, or the records its entry now equals; and whether the words the swap
// does not copy stayed as they were.
std::string Entries(const ModRun& run, const VelmorbFacts& facts) {
    const std::vector<HostPhysicsRecord> before = TableBefore(run, facts);
    std::string s;
    // The second bound keeps n within the character names, whatever the size of the table.
    for (size_t n = 0; n < facts.hostTable.size() && n < kCharacterCount; ++n) {
        char head[48];
        std::snprintf(head, sizeof head, "    %-2zu %-15s ", n, CharacterConfigKeys[n].c_str());
        if (!Changed(facts.hostTable[n], before[n])) {
            s += head + std::string("keeps the host's entry\n");
            continue;
        }
        bool keptTail = true;
        // Checks the words MatchingRecords skips, so between them the two tests cover the whole
        // entry.
        for (uint32_t w = 0; w < kWords; ++w)
            if (!IsCopiedPhysicsWord(w) && facts.hostTable[n].words[w] != before[n].words[w]) keptTail = false;
        std::string names;
        // Several embedded records can hold the same copied words; all are named, joined with "/".
        // PhysicsSourceNames must have a name for each record in the embedded table.
        for (size_t k : MatchingRecords(facts, facts.hostTable[n])) names += (names.empty() ? "" : "/") + PhysicsSourceNames[k];
        s += std::string(head) + "<- equals record " + (names.empty() ? "(none matches!)" : names) +
             " in the copied words; the others " + (keptTail ? "kept" : "CHANGED") + "\n";
    }
    return s;
}

// Puts a config file on one report line: "a=1" and "b=2" on two CR LF lines become "a=1 | b=2".
// Carriage returns are dropped, tabs are written as a backslash and t, and a final newline adds
// nothing.
std::string Escaped(const std::string& text) {
    std::string s;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') s += i + 1 < text.size() ? " | " : "";
        else if (text[i] == '\t') s += "\\t";
        else if (text[i] != '\r') s += text[i];
    }
    return s;
}

// Copies the bytes because a position inside a recorded byte vector need not be aligned for a
// float. Four readable bytes are required.
float FloatOf(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

std::string StartRecords(const ModRun& run) {
    // The slot offsets come from the LoaderServices layout, so recorded calls are told apart by
    // the slot they went through.
    const uint32_t startSlot = offsetof(LoaderServices, SetCharacterStart), altSlot = offsetof(LoaderServices, SetCharacterAltStart);
    std::string order;
    uint32_t start = 0, alt = 0;
    bool sameAddresses = true;
    for (const ServiceCall& c : run.services) {
        if (c.slotOffset != startSlot && c.slotOffset != altSlot) continue;
        // args[0] becomes the number after the letter: a start call with 0 and then an alternative
        // one with 0 read "S0 A0".
        order += (order.empty() ? "" : " ") + std::string(c.slotOffset == startSlot ? "S" : "A") + std::to_string(c.args[0]);
        uint32_t& address = c.slotOffset == startSlot ? start : alt;
        // Each kind is compared with its own previous call; 0 means that none has been seen yet,
        // so the first call cannot count as a change.
        if (address && address != c.args[1]) sameAddresses = false;
        address = c.args[1];
    }
    std::string s = "  start records: calls in order (S = SetCharacterStart +4, A = SetCharacterAltStart +12):\n";
    s += "    " + order + "\n    " +
         (sameAddresses ? "every call passes the same two records" : "the record addresses CHANGE between calls") + "\n";
    for (uint32_t slot : {startSlot, altSlot}) {
        for (const ServiceCall& c : run.services) {
            // Skips calls of the other kind and records too short to reach the positions, which
            // makes the two copies below stay inside the record.
            if (c.slotOffset != slot || c.record.size() < offsetof(CharacterStartRecord, positions)) continue;
            int16_t stage;
            uint16_t angles[3];
            std::memcpy(&stage, &c.record[offsetof(CharacterStartRecord, stage)], 2);
            std::memcpy(angles, &c.record[offsetof(CharacterStartRecord, angles)], 6);
            char line[200];
            std::snprintf(line, sizeof line, "    %s record (%zu bytes): stage %d, angles %04X %04X %04X",
                          slot == startSlot ? "start" : "alt", c.record.size(), stage, angles[0], angles[1], angles[2]);
            s += line;
            // Reads as many 12-byte positions as the recorded bytes hold; an incomplete one at the
            // end is left out.
            for (size_t p = offsetof(CharacterStartRecord, positions); p + 12 <= c.record.size(); p += 12)
                s += ", (" + FloatText(FloatOf(&c.record[p])) + ", " + FloatText(FloatOf(&c.record[p + 4])) + ", " +
                     FloatText(FloatOf(&c.record[p + 8])) + ")";
            s += "\n";
            // One record per kind is printed, the first that is long enough.
            break;
        }
    }
    return s;
}

// The camera height before a frame: what the script set, or what the last frame left.
float HeightBefore(const ModRun& run, size_t i) {
    // A height set by the script takes precedence over the one the previous frame left. With
    // neither, frame 0 starts from 0.
    if (run.frames[i].state.setCamera) return run.frames[i].state.cameraY;
    return i == 0 ? 0.0f : run.frames[i - 1].probe.cameraY;
}

std::string Camera(const ModRun& run) {
    std::string s = "  camera height (HostCamera.y) per frame:\n";
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const FrameRecord& f = run.frames[i];
        const float before = HeightBefore(run, i), now = f.probe.cameraY;
        char line[160];
        std::snprintf(line, sizeof line, "    frame %2d  %-42s y %s", f.index, f.state.label.c_str(), FloatText(now).c_str());
        s += line;
        // The bits are compared, so a frame that left the height alone gets no difference, even if
        // it is NaN. Subtracting in double rounds the result only once, on the way back to float.
        if (std::memcmp(&before, &now, 4) != 0) s += "  (+" + FloatText(static_cast<float>(static_cast<double>(now) - before)) + ")";
        s += "\n";
    }
    return s;
}

}  // namespace

std::string VelmorbText(const ModRun& run) {
    const auto* facts = std::get_if<VelmorbFacts>(&run.facts);
    if (!facts) return "";
    std::string s = "  embedded physics table: " + std::to_string(facts->embeddedTable.size()) + " bytes (resource MISC " +
                    std::to_string(kPhysicsResourceId) + ")\n";
    s += std::string("  physics with the folder's config.ini") + (facts->hasConfig ? "" : " (there is none)") + ":\n";
    s += Entries(run, *facts);
    // Each variant is a complete run with its own facts, so Entries can use it just like the main
    // one. A variant that failed gets a line with its error and the rest still print.
    for (const VariantRun& v : run.variants) {
        s += "  physics with " + v.label + ":\n";
        const auto* vf = std::get_if<VelmorbFacts>(&v.run.facts);
        if (!v.run.error.empty() || !vf) {
            s += "    could not run: " + v.run.error + "\n";
            continue;
        }
        s += "    config.ini: " + Escaped(vf->config) + "\n";
        s += Entries(v.run, *vf);
    }
    // Start records and camera heights are taken from the main run only, not from the variants.
    return s + StartRecords(run) + Camera(run);
}

std::string VelmorbHtml(const ModRun& run) {
    std::ostringstream h;
    if (!run.frames.empty()) {
        // Camera height over the frames.
        float lo = run.frames[0].probe.cameraY, hi = lo;
        for (const FrameRecord& f : run.frames)
            if (std::isfinite(f.probe.cameraY)) {
                lo = std::min(lo, f.probe.cameraY);
                hi = std::max(hi, f.probe.cameraY);
            }
        // Gives the axis a span of at least about 1, so that a flat camera does not divide by
        // zero: a constant 5 is plotted on a scale of 5 to 6, along the bottom edge.
        if (hi - lo < 1) hi = lo + 1;
        // n frames have n - 1 gaps, so 701 frames are 1 unit apart; the max keeps a single frame
        // from dividing by zero.
        const double w = 700, ht = 200, dx = w / static_cast<double>(std::max<size_t>(1, run.frames.size() - 1));
        h << "<h3>Camera height over the scripted frames</h3>\n";
        h << "<svg class=\"camera-plot\" width=\"" << w + 80 << "\" height=\"" << ht + 40 << "\">\n";
        h << "<rect x=\"60\" y=\"10\" width=\"" << w << "\" height=\"" << ht << "\" fill=\"none\" stroke=\"#999\"/>\n";
        h << "<text x=\"0\" y=\"16\">" << FloatText(hi) << "</text><text x=\"0\" y=\"" << ht + 10 << "\">" << FloatText(lo)
          << "</text>\n";
        std::string points;
        for (size_t i = 0; i < run.frames.size(); ++i) {
            // A height that is not finite is drawn on the bottom edge, since NaN or infinity would
            // not be a usable coordinate.
            const float y = std::isfinite(run.frames[i].probe.cameraY) ? run.frames[i].probe.cameraY : lo;
            char b[48];
            // SVG y grows downwards, so the height is flipped: hi lands at 10, lo at 210 and the
            // midpoint at 110. The 60 and 10 match the frame's corner, and the trailing space
            // separates the points.
            std::snprintf(b, sizeof b, "%.1f,%.1f ", 60 + dx * static_cast<double>(i), 10 + ht - (y - lo) / (hi - lo) * ht);
            points += b;
        }
        h << "<polyline points=\"" << points << "\" fill=\"none\" stroke=\"#2f6fd0\" stroke-width=\"1.5\"/>\n</svg>\n";
        h << "<table><tr><th>frames</th><th>script</th><th>player 1 speed</th><th>camera height after</th></tr>\n";
        // Neighbouring frames with the same label share one row: j moves to the last of them, and
        // i then continues after it, so no frame is repeated. The speed comes from the first frame
        // of the group, the camera height from the last.
        for (size_t i = 0; i < run.frames.size();) {
            size_t j = i;
            while (j + 1 < run.frames.size() && run.frames[j + 1].state.label == run.frames[i].state.label) ++j;
            h << "<tr><td>" << run.frames[i].index << "-" << run.frames[j].index << "</td><td>"
              << HtmlEscape(run.frames[i].state.label) << "</td><td>" << FloatText(run.frames[i].state.players[0].speedX)
              << "</td><td>" << FloatText(run.frames[j].probe.cameraY) << "</td></tr>\n";
            i = j + 1;
        }
        h << "</table>\n";
    }
    // Which embedded record each host physics entry received.
    if (const auto* facts = std::get_if<VelmorbFacts>(&run.facts)) {
        const std::vector<HostPhysicsRecord> before = TableBefore(run, *facts);
        h << "<h3>Physics assignments</h3>\n<table class=\"physics\"><tr><th>host character</th><th>physics received</th></tr>\n";
        for (size_t n = 0; n < facts->hostTable.size(); ++n) {
            std::string source = "its own (unchanged)";
            if (Changed(facts->hostTable[n], before[n])) {
                const std::vector<size_t> matches = MatchingRecords(*facts, facts->hostTable[n]);
                // Only the first matching record is named here, while the text report lists them
                // all. "changed" means that no embedded record matches.
                source = matches.empty() ? "changed" : "embedded record " + std::to_string(matches[0]);
            }
            h << "<tr><td>" << n << "</td><td>" << source << "</td></tr>\n";
        }
        h << "</table>\n";
    }
    return h.str();
}

}  // namespace hostsim
