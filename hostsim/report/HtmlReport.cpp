/*
 * Writes the results of a whole run as one HTML page, handed to a callback in pieces.
 * WriteHtmlReport works out the byte owners and conflicts of the combined run once and passes them
 * to the section functions, which append to one shared string stream that is sent and emptied
 * between pieces. Text from the run goes through HtmlEscape as it is put in. The verdict and the
 * summary table link to ids that the sections write, so a prefix such as "mod-", "files-" or
 * "left-" has to be the same in both places.
 */
#include "hostsim/report/HtmlReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/Describe.h"
#include "hostsim/report/FrameView.h"
#include "hostsim/report/Lines.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/report/Summary.h"

namespace hostsim {

// Single quotes pass through, so a value put in an attribute must stand in double quotes, as in
// this page. One pass over the input means the '&' of an entity just written isn't escaped again;
// a text that already holds "&lt;" shows those four characters literally.
std::string HtmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// One decimal is fine enough for screen coordinates and keeps the page small: 270.04 becomes
// "270.0".
std::string SvgNumber(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// Ticks at multiples of 1, 2, 5 or 10 times a power of ten, the first such step that isn't below
// the wanted spacing. From 0 to 100 with 6 wanted, raw is 16.7 and the magnitude 10; 1 x 10 is too
// small, 2 x 10 fits, so the ticks are 0, 20, 40, 60, 80 and 100. The count can therefore differ
// from wanted.
std::vector<double> AxisTicks(double lo, double hi, int wanted) {
    // max keeps a wanted of 0 or less from dividing by zero or turning the sign.
    const double raw = (hi - lo) / std::max(1, wanted);
    // An empty span gives raw 0, whose logarithm is minus infinity; 1.0 stands in for it and the
    // step becomes 1.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw > 0 ? raw : 1.0)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    std::vector<double> ticks;
    // The first tick is the first multiple of step at or above lo. Adding up steps gathers
    // rounding errors, and the small slack at the end keeps a tick that belongs on hi from being
    // dropped.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) ticks.push_back(t);
    return ticks;
}

// cell is the width of one frame, and a chart above the axis has to use the same x0 and cell for
// its columns to meet the ticks. The tick labels and the caption reach 30 units below y, so the
// caller must leave room there.
std::string FrameAxis(double x0, double cell, size_t frames, double y) {
    std::ostringstream h;
    h << "<g class=\"frame-axis\"><line x1=\"" << SvgNumber(x0) << "\" y1=\"" << y << "\" x2=\""
      << SvgNumber(x0 + cell * static_cast<double>(frames)) << "\" y2=\"" << y << "\" stroke=\"#666\"/>\n";
    // Up to 20 frames each gets a tick, up to 60 every fifth, beyond that every tenth. With 45
    // frames the labels are 1, 5, 10 and so on to 45.
    const int every = frames <= 20 ? 1 : frames <= 60 ? 5 : 10;
    for (size_t i = 0; i < frames; ++i) {
        // The index starts at 0, the printed frame number at 1.
        const int frame = static_cast<int>(i) + 1;
        if (frame != 1 && frame % every != 0) continue;
        // A tick stands in the middle of its frame's cell: with x0 20 and cell 10, frame 1 is at
        // 25.
        const double x = x0 + cell * (static_cast<double>(i) + 0.5);
        h << "<line x1=\"" << SvgNumber(x) << "\" y1=\"" << y << "\" x2=\"" << SvgNumber(x) << "\" y2=\"" << y + 4
          << "\" stroke=\"#666\"/><text class=\"tick\" x=\"" << SvgNumber(x) << "\" y=\"" << y + 15
          << "\" text-anchor=\"middle\">" << frame << "</text>\n";
    }
    h << "<text class=\"axis-label\" x=\"" << SvgNumber(x0 + cell * static_cast<double>(frames) / 2) << "\" y=\"" << y + 30
      << "\" text-anchor=\"middle\">frame</text></g>\n";
    return h.str();
}

namespace {

// The class names must match those written by the functions below. The three swatch colours of the
// legend appear again as fills in AddressMap, so a change to one needs the same change in the
// other.
const char* kStyle = R"(
body { font: 14px/1.45 system-ui, sans-serif; margin: 24px; color: #222; max-width: 1200px; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 36px; border-bottom: 1px solid #ccc; }
h3 { font-size: 15px; margin-bottom: 4px; }
table { border-collapse: collapse; margin: 8px 0; } td, th { border: 1px solid #ccc; padding: 2px 8px; vertical-align: top; }
th { background: #f3f3f3; text-align: left; } .mono, .effects { font-family: ui-monospace, monospace; font-size: 12px; }
.effects div.sub { padding-left: 2em; } .steady td { background: #f7f7fb; }
.legend span.swatch { display: inline-block; width: 12px; height: 12px; margin: 0 4px 0 12px; vertical-align: middle; }
.swatch.code { background: #2f6fd0; } .swatch.data { background: #2a9d5b; } .swatch.conflict { background: #d03030; }
div.clash { border-left: 4px solid #d03030; padding-left: 10px; margin: 12px 0; }
.bad { color: #b00000; font-weight: bold; } .good { color: #1a7a3a; } .example { color: #555; font-style: italic; }
div.demonstration { border-left: 4px solid #bbb; padding-left: 10px; background: #fafafa; }
p.note { color: #555; margin: 2px 0 8px; }
pre { background: #f7f7f7; padding: 8px; overflow-x: auto; font-size: 12px; }
svg text { font: 10px sans-serif; } svg text.axis-label { font: 11px sans-serif; fill: #444; }
details summary { cursor: pointer; color: #245; }
)";

// --- the map of host writes ---------------------------------------------------------------

// One mark on the map: a host item (all of its elements and fields the mod wrote), a
// conflicting field, or a run of bytes the host has no item for.
struct Mark {
    // The stretch can include bytes the mod didn't write, say between two fields of one item; the
    // count in bytes leaves those out.
    HostAddress start = 0, end = 0;   // end: one past the last byte written
    uint32_t bytes = 0;               // written
    std::string item;                 // the host item's name; "" for bytes it has no item for
    std::vector<int> elements;        // of an array item
    std::vector<std::string> fields;  // "x", "z", in address order
    bool code = false, conflict = false;
    std::string others;               // conflict: the other mods
};

// Collects the marks of one mod in a single pass over the owned bytes. The map yields them by
// rising address, which the code relies on: end just moves forward, elements come in order, and a
// run of bytes can be continued by looking at the last mark.
std::vector<Mark> Marks(const std::string& mod, const ByteOwners& owned) {
    std::vector<Mark> marks;
    // Holds indices, not pointers, because marks may move its contents when it grows.
    std::map<std::string, size_t> byKey;   // host item, or conflicting field of one -> its mark
    for (const auto& [address, owners] : owned) {
        auto it = std::find_if(owners.begin(), owners.end(), [&](const ByteOwner& o) { return o.mod == mod; });
        if (it == owners.end()) continue;
        const HostPlace p = Locate(address);
        std::string others;
        // Other mods that wrote this very byte; a single one makes it a conflict.
        for (const ByteOwner& o : owners)
            if (o.mod != mod) others += (others.empty() ? "" : ", ") + o.mod;
        const bool conflict = !others.empty();
        const std::string field = p.field ? p.field->name : "";
        // A conflict is marked per field, the rest per host item; bytes outside the items per run.
        std::string key;
        // Without a conflict the key is the item's address, so a mod's writes all over an array
        // share one mark. With a conflict the element and field follow, as in "0x1C40400 2.x", and
        // a byte without a field adds its offset, which keeps such bytes apart. The same item can
        // thus have a plain mark and conflict marks side by side.
        if (p.item)
            key = Hex32(p.item->address) +
                  (conflict ? " " + std::to_string(p.element) + "." + field + (p.field ? "" : Hex32(p.offset)) : "");
        Mark* m = nullptr;
        if (!key.empty() && byKey.count(key)) m = &marks[byKey[key]];
        // Bytes without an item have no key. They join the last mark if that one is without an
        // item too, ends exactly at this address and agrees on being a conflict or not; a gap of
        // one byte starts a new mark.
        if (key.empty() && !marks.empty() && marks.back().item.empty() && marks.back().end == address &&
            marks.back().conflict == conflict)
            m = &marks.back();
        if (!m) {
            if (!key.empty()) byKey[key] = marks.size();
            // The byte count starts at 0 because the lines below, run for new and found marks
            // alike, add this byte.
            marks.push_back({address, address + 1, 0, p.item ? p.item->name : "", {}, {}, false, conflict, others});
            m = &marks.back();
        }
        m->end = address + 1;
        m->bytes++;
        // One byte written through a code patch is enough to make the whole mark a code mark.
        m->code = m->code || it->code;
        const int element = static_cast<int>(p.element);
        // Addresses rise, so an element already noted can only be the last one; items that aren't
        // arrays list none.
        if (p.item && p.item->count > 1 && (m->elements.empty() || m->elements.back() != element))
            m->elements.push_back(element);
        // Fields come round again in each element of an array, so here the whole list is searched:
        // x and z written in ten elements are listed once each.
        if (!field.empty() && std::find(m->fields.begin(), m->fields.end(), field) == m->fields.end())
            m->fields.push_back(field);
    }
    return marks;
}

// Gives, for instance, "HostCamera at 0x1DD00D8, y (4 bytes of data written)", with the mods that
// share the bytes at the end for a conflict. Bytes without an item take the book's name, or "host
// bytes" if that is empty too.
std::string MarkTitle(const Mark& m, const AddressBook& book) {
    std::string name = m.item.empty() ? book.Name(m.start) : m.item;
    std::string fields;
    for (const std::string& f : m.fields) fields += (fields.empty() ? "" : ", ") + f;
    std::string s = (name.empty() ? "host bytes" : name) + (m.elements.empty() ? "" : "[" + Ranges(m.elements) + "]") +
                    " at " + Hex32(m.start) + (fields.empty() ? "" : ", " + fields) +
                    " (" + std::to_string(m.bytes) + (m.bytes == 1 ? " byte" : " bytes") +
                    (m.code ? " of host code patched)" : " of data written)");
    if (m.conflict) s += "; also written by " + m.others;
    return s;
}

// Each mark is numbered, its number spread along under the bar with a line to the mark (marks
// lie close together), and the numbered list under the map names each: a printed page shows
// them all, not only a hovered one.
void AddressMap(std::ostringstream& h, const std::string& mod, const ByteOwners& owned, const AddressBook& book) {
    // span is a double so that the divisions below keep their fractions; whole-number division
    // would put nearly all marks at the left edge.
    const double width = 1000, span = host::ImageEnd - host::ImageStart;
    const std::vector<Mark> marks = Marks(mod, owned);
    // The width each number gets under the bar. 40 marks have 25 units each and fit one row, 80
    // have 12.5 and take two rows, 200 have 5 and take three. Without marks the full width avoids
    // a division by zero.
    const double slot = marks.empty() ? width : width / static_cast<double>(marks.size());
    const int rows = slot >= 18 ? 1 : slot >= 9 ? 2 : 3;   // numbers too close for one row alternate
    // The height grows with the rows of numbers and leaves 34 units for the address labels and the
    // caption below them.
    const double labelTop = 64, height = labelTop + 12.0 * rows + 34;
    h << "<svg class=\"map\" width=\"" << width + 40 << "\" height=\"" << height << "\" data-mod=\"" << HtmlEscape(mod) << "\">\n";
    h << "<rect x=\"20\" y=\"10\" width=\"" << width << "\" height=\"30\" fill=\"#eee\" stroke=\"#999\"/>\n";
    // A conflict outranks code: a patched site that two mods wrote is red.
    const auto colour = [](const Mark& m) { return m.conflict ? "#d03030" : (m.code ? "#2f6fd0" : "#2a9d5b"); };
    // Conflicts last, so that they are drawn over the rest.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < marks.size(); ++i) {
            const Mark& m = marks[i];
            // Pass 0 draws the plain marks, pass 1 the conflicts. SVG paints in document order, so
            // the later pass lies on top, while i still gives each mark the number it has in the
            // list.
            if (m.conflict != (pass == 1)) continue;
            const double x = 20 + (m.start - host::ImageStart) / span * width;
            // At this scale a field of a few bytes would be far thinner than a pixel, hence at
            // least 2 units.
            const double w = std::max(2.0, (m.end - m.start) / span * width);
            h << "<rect class=\"mark " << (m.conflict ? "conflict-mark" : (m.code ? "code-mark" : "data-mark"))
              << "\" data-item=\"" << HtmlEscape(m.item.empty() ? book.Name(m.start) : m.item) << "\" data-label=\"" << i + 1
              << "\" x=\"" << SvgNumber(x) << "\" y=\"" << (m.conflict ? 6 : 10) << "\" width=\"" << SvgNumber(w) << "\" height=\""
              << (m.conflict ? 38 : 30) << "\" fill=\"" << colour(m) << "\"><title>" << HtmlEscape(MarkTitle(m, book))
              << "</title></rect>\n";
        }
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark& m = marks[i];
        // at is the middle of the mark on the bar, x the middle of the slot its number gets; the
        // lead line joins the two. With two marks a slot is 500 wide and the numbers stand at 270
        // and 770, wherever the marks lie.
        const double at = 20 + ((m.start + m.end) / 2.0 - host::ImageStart) / span * width;
        const double x = 20 + slot * (static_cast<double>(i) + 0.5), y = labelTop + 12.0 * static_cast<double>(i % rows);
        h << "<line class=\"mark-lead\" x1=\"" << SvgNumber(at) << "\" y1=\"44\" x2=\"" << SvgNumber(x) << "\" y2=\""
          << SvgNumber(y - 9) << "\" stroke=\"" << colour(m) << "\" stroke-width=\"0.6\"/><text class=\"mark-label\" x=\""
          << SvgNumber(x) << "\" y=\"" << SvgNumber(y) << "\" text-anchor=\"middle\" fill=\"" << colour(m) << "\">" << i + 1
          << "</text>\n";
    }
    const double axis = labelTop + 12.0 * rows + 4;
    for (HostAddress tick = host::ImageStart; tick <= host::ImageEnd; tick += 0x400000) {
        const double x = 20 + (tick - host::ImageStart) / span * width;
        // The labels at the two ends of the bar are anchored inwards so that they don't stick out
        // of the drawing.
        const char* anchor = tick == host::ImageStart ? "start" : (tick == host::ImageEnd ? "end" : "middle");
        h << "<line x1=\"" << x << "\" y1=\"40\" x2=\"" << x << "\" y2=\"44\" stroke=\"#666\"/><text x=\"" << x
          << "\" y=\"" << axis << "\" text-anchor=\"" << anchor << "\">" << Hex32(tick) << "</text>\n";
    }
    h << "<text class=\"axis-label\" x=\"" << 20 + width / 2 << "\" y=\"" << axis + 16
      << "\" text-anchor=\"middle\">host address</text>\n</svg>\n";
    h << "<table class=\"marks\"><tr><th>mark</th><th>host item</th><th>what</th></tr>\n";
    for (size_t i = 0; i < marks.size(); ++i)
        h << "<tr" << (marks[i].conflict ? " class=\"conflict-row-mark\"" : "") << "><td class=\"mark-number\">" << i + 1
          << "</td><td class=\"mono\">" << HtmlEscape(marks[i].item.empty() ? book.Name(marks[i].start) : marks[i].item)
          << "</td><td class=\"mono\">" << HtmlEscape(MarkTitle(marks[i], book)) << "</td></tr>\n";
    h << "</table>\n";
}

// --- sections ------------------------------------------------------------------------------

}  // namespace

// With demonstration set, the verdict text takes the neutral "example" style in place of good or
// bad; the row's own class still tells whether the file was used. Facts about the file follow on
// one line, joined by commas, then a line for each note.
std::string FilesReadHtml(const ModRun& mod, bool demonstration) {
    std::ostringstream h;
    if (mod.filesRead.empty()) {
        h << "<p class=\"files-read\">Init read no file.</p>\n";
        return h.str();
    }
    h << "<table class=\"files-read\"><tr><th>file (in the mod folder)</th><th>size</th><th>what the mod made of it</th></tr>\n";
    for (const FileRead& f : mod.filesRead) {
        // A file that wasn't found has no size to show, so the reason takes that cell.
        h << "<tr class=\"" << (f.used ? "input-used" : "input-unused") << "\"><td class=\"mono\">" << HtmlEscape(f.path)
          << "</td><td>" << (f.found ? std::to_string(f.size) + " bytes" : NotOpenedText(f)) << "</td><td><span class=\""
          << (demonstration ? "example" : f.used ? "good" : "bad") << "\">" << HtmlEscape(f.verdict) << "</span>";
        std::string about;
        for (const auto& [name, value] : f.about) about += (about.empty() ? "" : ", ") + name + " " + value;
        if (!about.empty()) h << "<br>" << HtmlEscape(about);
        for (const std::string& note : f.notes) h << "<br><span class=\"mono\">" << HtmlEscape(note) << "</span>";
        h << "</td></tr>\n";
    }
    h << "</table>\n";
    return h.str();
}

namespace {

// A depth other than 0 is indented under the line before it, as the calls and writes of a host
// entry are under its head.
void ViewLines(std::ostringstream& h, const std::vector<ViewLine>& lines) {
    for (const ViewLine& l : lines) h << "<div" << (l.depth ? " class=\"sub\"" : "") << ">" << HtmlEscape(l.text) << "</div>";
}

// The frames as the text report folds them.
void Frames(std::ostringstream& h, const ModRun& mod, const ModSteps& lists) {
    // A mod without recorded frames gets no heading either, so the section has no empty table.
    if (lists.frames.empty()) return;
    // The names come from the book of the mod's run alone, since these frames were recorded there
    // and not in the combined run.
    const FrameView view = FoldFrames(lists.frames, mod.book);
    h << "<h3>What happened per frame</h3>\n<p class=\"note\">" << (mod.hasOnFrame ? "OnFrame's effects" : "No OnFrame export")
      << ", then host code reaching the mod. Frames alike are folded; what the host code did the same way in many frames "
         "is shown once, first.</p>\n";
    h << "<table class=\"frames\"><tr><th>frames</th><th>script</th><th>effects</th></tr>\n";
    for (const SteadyEntries& e : view.steady) {
        h << "<tr class=\"steady\"><td>" << Ranges(e.frames) << "</td><td>the same in these " << e.frames.size()
          << " frames</td><td class=\"effects\">";
        ViewLines(h, e.lines);
        h << "</td></tr>\n";
    }
    for (const FrameGroup& g : view.groups) {
        h << "<tr class=\"frame-row\"><td>" << g.first << (g.last > g.first ? "-" + std::to_string(g.last) : "") << "</td><td>"
          << HtmlEscape(g.label) << "</td><td class=\"effects\">";
        // "Nothing else" makes sense just below rows that told something already; without steady
        // rows the full statement is printed.
        if (g.lines.empty()) h << (view.steady.empty() ? "nothing written, no host routine called" : "nothing else");
        ViewLines(h, g.lines);
        h << "</td></tr>\n";
    }
    h << "</table>\n";
}

// Covers the fields several mods wrote and then the items reached through pointers. The section is
// opened here, and each way out has to close it: the one for no loaded mods does so itself, the
// other two through reachedAndEnd.
void ConflictSection(std::ostringstream& h, const CombinedRun& run, const std::vector<Conflict>& conflicts) {
    h << "<section id=\"conflicts\"><h2>All mods in one host</h2>\n";
    if (run.mods.empty()) {
        h << "<p>No mod could be loaded into one host.</p>\n";
        for (const std::string& e : run.errors) h << "<p class=\"bad\">could not load: " << HtmlEscape(e) << "</p>\n";
        h << "</section>\n";
        return;
    }
    h << "<p>The mods ";
    for (size_t i = 0; i < run.mods.size(); ++i) h << (i ? ", " : "") << HtmlEscape(run.mods[i]);
    h << " loaded into one host as the game's loader would, playing their scripts one after the other.</p>\n";
    for (const std::string& e : run.errors) h << "<p class=\"bad\">could not load: " << HtmlEscape(e) << "</p>\n";
    // Items the host reaches through pointers outside its image, after the host fields.
    const std::vector<ReachedConflict> reached = ReachedConflicts(run);
    // Called last on both remaining ways out. It prints the reached items, if there are some, and
    // closes the section, so a return that skipped it would leave the following sections nested in
    // this one.
    auto reachedAndEnd = [&] {
        if (!reached.empty()) {
            h << "<div class=\"reached-conflicts\"><p>" << reached.size() << (reached.size() == 1 ? " item" : " items")
              << " the host reaches through pointers outside its image changed by more than one mod:</p>\n<pre class=\"mono\">";
            for (const ReachedConflict& c : reached) h << HtmlEscape(ReachedConflictText(c, run.book));
            h << "</pre></div>\n";
        }
        h << "</section>\n";
    };
    if (conflicts.empty()) {
        // "no conflicts" is said just when no reached item is shared either; otherwise the list
        // that follows would contradict it.
        h << "<p class=\"no-conflicts\">" << (reached.empty() ? "no conflicts: " : "")
          << "no host byte is written by more than one mod</p>\n";
        return reachedAndEnd();
    }
    h << "<p>" << conflicts.size() << " host " << (conflicts.size() == 1 ? "field is" : "fields are")
      << " written by more than one mod:</p>\n";
    for (const Conflict& c : conflicts) {
        // Worked out per conflict from the recorded steps. It tells in which frames the mods wrote
        // together, in which one wrote alone, and who wrote last.
        const ConflictHistory history = History(run, c);
        std::string mods;
        for (const ConflictWrite& w : c.writers) mods += (mods.empty() ? "" : " and ") + w.mod;
        const std::string kind = FieldKind(c.start);
        h << "<div class=\"clash\"><h3 class=\"mono\">" << HtmlEscape(Located(run.book, c.start)) << "</h3>\n<p>"
          << HtmlEscape((kind.empty() ? "" : kind + ", ") + std::to_string(c.length) + " bytes, written by " + mods + ThreadsNote(c));
        // Mods that never met in a frame, for instance at Init alone, get no such clause. The mod
        // whose write stays is named just when it is the same one in those frames; with two or
        // more in keptBy the table has to tell.
        if (!history.togetherFrames.empty())
            h << "; " << (c.writers.size() == 2 ? "both" : "more than one") << " in frames "
              << Ranges(history.togetherFrames) << " (" << history.togetherFrames.size() << " frames)"
              << (history.keptBy.size() == 1 ? ", at the end of each of which the host holds " + HtmlEscape(history.keptBy[0]) +
                                                   "'s write"
                                             : "");
        for (const auto& [mod, frames] : history.aloneFrames)
            h << "; " << HtmlEscape(mod) << " alone in frames " << Ranges(frames);
        h << ".</p>\n<table><tr><th>when</th><th>script</th><th>writes, in order</th><th>the host is left with</th></tr>\n";
        for (const ConflictMoment& m : history.together) {
            // first is 0 for Init and unload, which go by their step's name; frame numbers start
            // at 1.
            h << "<tr class=\"conflict-row\"><td>" << HtmlEscape(m.first ? FramesHead(m.first, m.last) : StepName(m.when)) << "</td><td>"
              << HtmlEscape(MomentScript(run, m))
              << "</td><td class=\"effects\">";
            // One line per step in run order. The values cover all bytes of the conflict, so the
            // text after one step can be held against the text before the next.
            for (const ConflictStep& s : m.steps)
                h << "<div>" << HtmlEscape(s.mod + " (" + StepName(s.step, s.entry) + "): " + ConflictValue(c, s.code, s.before, run.book) +
                                           " -> " + ConflictValue(c, s.code, s.after, run.book))
                  << "</div>";
            // Steps are in run order, so the last one's bytes are what the host is left with. A
            // moment has writes of more than one mod, so back() has something to return.
            const ConflictStep& last = m.steps.back();
            h << "</td><td class=\"effects\">" << HtmlEscape(ConflictValue(c, last.code, last.after, run.book)) << ", "
              << HtmlEscape(last.mod) << "'s write</td></tr>\n";
        }
        h << "</table></div>\n";
    }
    reachedAndEnd();
}

// Writes nothing for an empty list, so callers needn't test first. A fault with kWorkerEndedCode
// means the process itself was gone and that run's results with it; after other faults the run
// went on without the mod, and the note says which of the two happened.
void FaultsHtml(std::ostringstream& h, const std::vector<FaultRecord>& faults, const AddressBook& book) {
    for (const FaultRecord& f : faults)
        h << "<div class=\"fault\"><p class=\"bad\"><b>Fault</b> " << HtmlEscape(FaultText(f, book))
          << "</p><p class=\"note\">"
          << (f.code == kWorkerEndedCode
                  ? std::string("The worker process that ran it ended there: what that run did is not in the report, the "
                                "other mods' results are.")
                  : "The game itself would have stopped here. The run went on without " + HtmlEscape(Shown(f.mod)) +
                        ": the patches it wrote stay, its OnFrame and host entries were not called again.")
          << "</p></div>\n";
}

// Changes ASCII letters alone and leaves an empty text as it is: "left" becomes "Left", while a
// digit or a byte of a longer character stays.
std::string Capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// What unloading left: host code changed back or not, and what still leads into the image.
void UnloadHtml(std::ostringstream& h, const ModRun& mod) {
    h << "<h3>Unload check</h3>\n<div class=\"unload-check\">";
    // The list opened for a non-empty codeLeft is closed after the loop under the same test; the
    // two conditions have to stay alike.
    if (mod.codeLeft.empty()) h << "<p class=\"good\">After unload host code is as before loading.</p>";
    else h << "<p>After unload host code is NOT as before loading:</p><ul>";   // not a finding the verdict counts
    // Both versions are described for the same site, because a relative call or jump names its
    // target only together with the address it stands at.
    for (const ChangedRange& r : mod.codeLeft)
        h << "<li class=\"mono\">" << HtmlEscape(Located(mod.book, r.start) + ": " + DescribeCode(r.start, r.before, mod.book) +
                                                  " before loading, now " + DescribeCode(r.start, r.after, mod.book))
          << "</li>";
    if (!mod.codeLeft.empty()) h << "</ul>";
    // Red only for what the verdict counts: words the mod stored and left, not what it handed
    // over by call, which the loader and the host keep.
    const std::vector<std::string> words = LeftWordLines(mod), handed = HandedLines(mod);
    if (words.empty() && handed.empty()) h << "<p class=\"good\">Nothing the host holds leads into the released image.</p>";
    if (!words.empty()) {
        // The target of "left-" links from the verdict and the summary table. It exists just when
        // words were left, and both of them make the link under that same condition.
        h << "<div class=\"left-words\" id=\"left-" << HtmlEscape(mod.name) << "\"><p class=\"bad\">"
          << HtmlEscape(Capitalised(LeftWordsHead(words.size()))) << ":</p><ul>";
        for (const std::string& line : words) h << "<li class=\"mono left-pointer bad\">" << HtmlEscape(line) << "</li>";
        h << "</ul></div>";
    }
    if (!handed.empty()) {
        h << "<div class=\"handed\"><p>" << HtmlEscape(Capitalised(HandedHead(handed.size()))) << ":</p><ul>";
        for (const std::string& line : handed) h << "<li class=\"mono handed-pointer\">" << HtmlEscape(line) << "</li>";
        h << "</ul><p class=\"note\">" << HtmlEscape(HandedNote(mod)) << "</p></div>";
    }
    // Leftovers that led into the image are faults, listed with the faults; the rest is said plainly.
    const std::vector<std::string> running = LeftRunningLines(mod);
    // Heading, lines and closing tag each test the list, so an empty one adds nothing.
    if (!running.empty()) h << "<p>Left past its steps:</p><ul>";
    for (const std::string& line : running) h << "<li class=\"mono left-running\">" << HtmlEscape(line) << "</li>";
    if (!running.empty()) h << "</ul>";
    h << "</div>\n";
}

// Every fault of the main job in one place near the top, where the verdict leads: each mod
// alone, its variant runs, all mods together. Each mod's section shows its own again.
void FaultsSection(std::ostringstream& h, const MainRun& run) {
    // Faults of variant runs sit in each variant's own steps, so they are looked for separately
    // from AllFaults.
    const bool variantFaults = std::any_of(run.mods.begin(), run.mods.end(), [](const ModRun& m) {
        return std::any_of(m.variants.begin(), m.variants.end(), [](const VariantRun& v) { return !v.run.steps.faults.empty(); });
    });
    // Without this return an empty section would stand under its heading.
    if (AllFaults(run).empty() && !variantFaults) return;
    h << "<section id=\"faults\"><h2>Faults</h2>\n";
    for (const ModRun& m : run.mods) {
        if (!m.steps.faults.empty())
            h << "<h3><a href=\"#mod-" << HtmlEscape(m.name) << "\">" << HtmlEscape(m.name) << "</a> alone</h3>\n";
        FaultsHtml(h, m.steps.faults, m.book);
        // A variant ran for itself, so its faults are named with its own book, not with that of
        // the mod's main run.
        for (const VariantRun& v : m.variants) {
            if (!v.run.steps.faults.empty()) h << "<h3>" << HtmlEscape(m.name) << " with " << HtmlEscape(v.label) << "</h3>\n";
            FaultsHtml(h, v.run.steps.faults, v.run.book);
        }
    }
    if (!run.together.faults.empty()) h << "<h3>All mods in one host</h3>\n";
    FaultsHtml(h, run.together.faults, run.together.book);
    h << "</section>\n";
}

// Where on the page a finding of the verdict is shown: the first of its kind.
std::string FindingAnchor(const MainRun& run, Finding finding) {
    // Mods are tried in run order and the first that has the finding wins. Faults and conflicts
    // have sections of their own: has is false for them in each mod, so they fall through to the
    // last line.
    for (const ModRun& m : run.mods) {
        // A mod that failed to load with a fault doesn't count as merely not loaded here, so the
        // link goes to the first one that has an error and no recorded fault.
        const bool has = finding == Finding::NotLoaded      ? !m.error.empty() && m.steps.faults.empty()
                         : finding == Finding::UnusedInputs ? !UnusedInputs(m).empty()
                         : finding == Finding::WordsLeft    ? !LeftWordLines(m).empty()
                         : finding == Finding::VariantsNotRun
                             ? std::any_of(m.variants.begin(), m.variants.end(), [](const VariantRun& v) { return !v.run.error.empty(); })
                             : false;
        if (!has) continue;
        // These must match the ids written by ModSection and UnloadHtml.
        const char* prefix = finding == Finding::UnusedInputs ? "files-" : finding == Finding::WordsLeft ? "left-" : "mod-";
        return prefix + m.name;
    }
    // An empty result means there is no place to link to, and VerdictHtml then prints plain text.
    return finding == Finding::Faults ? "faults" : finding == Finding::Conflicts ? "conflicts" : "";
}

// The verdict, each finding a link to where the page shows it.
void VerdictHtml(std::ostringstream& h, const MainRun& run, int status) {
    h << "verdict: ";
    // The parts come already worded; this function just joins them with "; " and adds the links.
    const std::vector<VerdictPart> parts = VerdictParts(run, status);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string anchor = FindingAnchor(run, parts[i].finding);
        h << (i ? "; " : "");
        if (anchor.empty()) h << HtmlEscape(parts[i].text);
        else h << "<a href=\"#" << HtmlEscape(anchor) << "\">" << HtmlEscape(parts[i].text) << "</a>";
    }
}

void ScriptHtml(std::ostringstream& h, const MainRun& run) {
    // The function is called on the spot to join the script names, such as "A, B", in the middle
    // of the output. The wording after it depends on whether one script file replaced the mods'
    // own.
    h << "<h2>The combined play script</h2>\n<p class=\"note\">All mods in one host played " << HtmlEscape([&] {
        std::string s;
        for (const ScriptUse& u : run.scripts) s += (s.empty() ? "" : ", ") + u.name;
        return s;
    }()) << (run.scriptFile.empty() ? " scripts one after the other" : " (--script)")
      << "; the frame numbers of the conflicts above are these.</p>\n"
      << "<table class=\"script\"><tr><th>frames</th><th>script</th><th>what the host is doing</th></tr>\n";
    for (const ScriptStretch& st : CombinedScript(run))
        h << "<tr><td>" << HtmlEscape(FramesHead(st.first, st.last)) << "</td><td>" << HtmlEscape(st.script) << "</td><td>"
          << HtmlEscape(st.label) << "</td></tr>\n";
    h << "</table>\n";
}

// Two kinds of data meet here. owners and book belong to the combined run and feed the address
// map; the rest comes from the mod's run alone and is read with mod.book. Mixing up the books
// would give addresses the names of another run.
void ModSection(std::ostringstream& h, const ModRun& mod, const ByteOwners& owners, const AddressBook& book) {
    h << "<section class=\"mod\" id=\"mod-" << HtmlEscape(mod.name) << "\"><h2>" << HtmlEscape(mod.name) << "</h2>\n";
    // A mod that didn't load has an error and perhaps faults to show. The section is closed here,
    // and the script, files, map, frames and unload check are left out.
    if (!mod.error.empty()) {
        h << "<p class=\"bad\">could not load: " << HtmlEscape(mod.error) << "</p>\n";
        FaultsHtml(h, mod.steps.faults, mod.book);
        h << "</section>\n";
        return;
    }
    // Values from mod.ini are the mod's own text, so they go through ShownAtMost here and still
    // need HtmlEscape where they are printed.
    const auto value = [&](const char* key) { return ShownAtMost(mod.ini.Get(key)); };
    const std::string version = value("Version"), author = value("Author");
    h << "<p class=\"about\"><b>" << HtmlEscape(value("Name")) << "</b>"
      << (version.empty() ? "" : " <span class=\"version\">version " + HtmlEscape(version) + "</span>")
      << (author.empty() ? "" : " by " + HtmlEscape(author)) << "</p>\n"
      << "<p class=\"description\">" << HtmlEscape(value("Description")) << "</p>\n<p class=\"note\">"
      << HtmlEscape(value("DLLFile")) << ", SA2ModInfo version " << mod.info.version
      << ", loaded away from its preferred base " << Hex32(mod.preferredBase) << "</p>\n";
    if (!mod.symbolsNotRead.empty()) h << "<p class=\"note\">Symbols not read: " << HtmlEscape(mod.symbolsNotRead) << "</p>\n";
    h << "<p class=\"note script\">" << (!mod.scriptFile.empty() ? "It played the script " + HtmlEscape(mod.scriptFile) + " (--script) in place of its own."
                                        : mod.profile.empty() ? "It played the generic script: its DLL matches no mod the main job knows."
                                                              : "It played " + HtmlEscape(mod.profile) + "'s own script.") << "</p>\n";
    // Taken once and shared by the faults, the profile's sections and the frames.
    const ModSteps lists = StepsOfMod(mod);
    FaultsHtml(h, lists.faults, mod.book);
    h << "<h3 id=\"files-" << HtmlEscape(mod.name) << "\">Files it read</h3>\n" << FilesReadHtml(mod);
    h << "<h3>Where it writes in the host</h3>\n<p class=\"note\">The host's address range, with a mark for each host item "
         "the mod writes when all mods run together, numbered as in the list under it.</p>\n";
    AddressMap(h, mod.name, owners, book);
    // Both parts of a profile are optional, so each is tested before it is called; a mod without
    // them still gets the general sections.
    const ReportProfile& profile = ReportProfileOf(mod);
    if (profile.htmlSection) h << profile.htmlSection(mod, lists);
    Frames(h, mod, lists);
    if (profile.textSection)
        h << "<details><summary>Details, as in the text report</summary>\n<pre>" << HtmlEscape(profile.textSection(mod, lists))
          << "</pre></details>\n";
    UnloadHtml(h, mod);
    h << "</section>\n";
}

}  // namespace

// out is called several times, and its pieces in that order make up the page: one from the head to
// the conflicts, one per mod, one for the end. Two mods give four calls. The caller must append
// them, not treat each as a page. A status of 0 gives the verdict its green style.
void WriteHtmlReport(const MainRun& run, int status, const std::vector<std::string>& notWritten,
                     const std::function<void(const std::string&)>& out) {
    const CombinedRun& together = run.together;
    // Worked out once from the combined run: the conflict section and the map of each mod use the
    // same result and so agree.
    const ByteOwners owners = Owners(together);
    const std::vector<Conflict> conflicts = Conflicts(owners);
    std::ostringstream h;
    // Each part goes out as soon as it is made. Whatever a mod's text holds is shown, never
    // obeyed by the browser.
    const auto emit = [&] {
        // Runs after the HTML escaping. What it adds is a backslash, an x and hex digits, none of
        // which is markup, so the escaping done before still holds. Line ends stay.
        out(ShownLines(h.str()));
        // Empties the stream; otherwise the next piece would send the earlier ones again.
        h.str("");
    };
    h << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Mods in the simulated host</title>\n"
      << "<style>" << kStyle << "</style></head><body>\n<h1>Mods in the simulated host</h1>\n"
      << "<p class=\"verdict " << (status == 0 ? "good" : "bad") << "\">";
    VerdictHtml(h, run, status);
    h << "</p>\n<ul class=\"run-summary\">";
    const std::vector<std::string> summary = SummaryLines(run, status, notWritten);
    // i + 1 < size() also holds up for an empty list, where size() - 1 would wrap to a huge
    // number.
    for (size_t i = 0; i + 1 < summary.size(); ++i) h << "<li>" << HtmlEscape(summary[i]) << "</li>";   // the last is the verdict
    h << "</ul>\n"
      << "<p>Each mod was loaded alone into a freshly built simulated host, its Init called and a scripted stretch of play "
         "run; then all of them together. This page shows what each mod read, where it writes in the host, what it did "
         "per frame, and which host fields more than one mod writes.</p>\n";
    h << "<table class=\"summary\"><tr><th>mod</th><th>version</th><th>what it is</th><th>its files</th></tr>\n";
    for (const ModRun& mod : run.mods) {
        h << "<tr><td><a href=\"#mod-" << HtmlEscape(mod.name) << "\">" << HtmlEscape(mod.name) << "</a></td><td>"
          << HtmlEscape(ShownAtMost(mod.ini.Get("Version"))) << "</td><td>"
          << HtmlEscape(mod.error.empty() ? ShownAtMost(mod.ini.Get("Description")) : "could not load: " + mod.error);
        for (const FaultRecord& f : mod.steps.faults) h << " <span class=\"bad\">fault in " << HtmlEscape(StepName(f.step, f.entry)) << ": " << HtmlEscape(f.kind) << "</span>";
        // The count lives just for this statement, and a mod that left nothing gets no link.
        if (const size_t words = LeftWordLines(mod).size())
            h << " <a class=\"bad\" href=\"#left-" << HtmlEscape(mod.name) << "\">left " << words << (words == 1 ? " host word" : " host words")
              << " leading into its released image at unload</a>";
        h << "</td><td>";
        // Green means the mod used the file, red that it did not. For a file that wasn't opened
        // the reason comes before the verdict.
        for (const FileRead& f : mod.filesRead)
            h << "<div><span class=\"mono\">" << HtmlEscape(f.path) << "</span>: <span class=\"" << (f.used ? "good" : "bad")
              << "\">" << HtmlEscape((f.found ? "" : NotOpenedText(f) + "; ") + FileVerdictLine(f, mod.name)) << "</span></div>";
        if (mod.filesRead.empty()) h << "none";
        h << "</td></tr>\n";
    }
    h << "</table>\n<p class=\"legend\">On the maps:<span class=\"swatch code\"></span>code patch<span class=\"swatch data\">"
         "</span>data store<span class=\"swatch conflict\"></span>written by more than one mod</p>\n";
    // The findings first, the long tables after them.
    FaultsSection(h, run);
    ConflictSection(h, together, conflicts);
    // Sent before the mods' sections, so the verdict, the summary and the findings are out while
    // the longer parts are still being built.
    emit();
    // Not sent by itself: it goes out with the first mod's section, or with the end of the page if
    // there are no mods.
    if (!run.scripts.empty()) ScriptHtml(h, run);
    for (const ModRun& mod : run.mods) {
        ModSection(h, mod, owners, together.book);
        emit();
    }
    // The page marks itself ready once its script has run, so a browser test can tell a
    // page that loaded cleanly.
    h << "<script>document.body.dataset.conflicts = document.querySelectorAll('.clash').length;"
         "document.body.dataset.ready = 'yes';</script>\n</body></html>\n";
    // Sends the script and the closing tags, which would otherwise stay in the stream and leave
    // the page without its ready mark.
    emit();
}

}  // namespace hostsim
