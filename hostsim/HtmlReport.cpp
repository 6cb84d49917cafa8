/*
 * Renders a finished run as one HTML page. Byte ownership is worked out once from the combined run
 * and feeds both the conflict table and each mod's address strip, so the two rest on the same
 * data. After the table comes one section per mod: its identity, its strip, and whatever its
 * profile adds. The page is built in a single stream from top to bottom, so each branch has to
 * close the elements it opened.
 */
#include "hostsim/HtmlReport.h"

#include <algorithm>
#include <sstream>

#include "hostsim/Conflicts.h"
#include "hostsim/Describe.h"
#include "hostsim/ModProfiles.h"

namespace hostsim {

// Works in one pass over the input, so the ampersands it adds are not escaped again. Single quotes
// pass unchanged, so an attribute holding the result needs double quotes.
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

namespace {

// The three legend colours are repeated as fill values in AddressMap; change them together or the
// legend no longer matches the marks.
const char* kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 32px; border-bottom: 1px solid #ccc; }
h3 { font-size: 15px; }
table { border-collapse: collapse; margin: 8px 0; } td, th { border: 1px solid #ccc; padding: 2px 8px; }
th { background: #f3f3f3; } .mono { font-family: ui-monospace, monospace; font-size: 12px; }
.legend span { display: inline-block; padding: 0 8px; margin-right: 8px; color: #fff; }
.code { background: #2f6fd0; } .data { background: #2a9d5b; } .conflict { background: #d03030; }
pre { background: #f7f7f7; padding: 8px; overflow-x: auto; font-size: 12px; }
svg text { font: 10px sans-serif; }
)";

// The host range drawn as one strip, with a mark per written range (at least 2 px wide).
void AddressMap(std::ostringstream& h, const std::string& mod, const ByteOwners& owned, const AddressBook& book) {
    // Making span a double keeps the divisions below in floating point; in integers, nearly every
    // position would come out as 0.
    const double width = 1000, span = host::ImageEnd - host::ImageStart;
    struct Mark { HostAddress start; uint32_t length; bool code, conflict; };
    std::vector<Mark> marks;
    for (const auto& [address, owners] : owned) {
        auto it = std::find_if(owners.begin(), owners.end(), [&](const ByteOwner& o) { return o.mod == mod; });
        if (it == owners.end()) continue;
        const bool conflict = owners.size() > 1;
        // Owned addresses ascend, so comparing with the last mark is enough. Two code bytes
        // followed by an adjoining data byte give two marks. Only the presence of another writer
        // is compared, not which one, so one red mark can cover several rows of the conflict
        // table.
        if (!marks.empty() && marks.back().start + marks.back().length == address && marks.back().code == it->code &&
            marks.back().conflict == conflict) {
            marks.back().length++;
        } else {
            marks.push_back({address, 1, it->code, conflict});
        }
    }
    h << "<svg class=\"map\" width=\"" << width + 20 << "\" height=\"70\" data-mod=\"" << mod << "\">\n";
    h << "<rect x=\"10\" y=\"10\" width=\"" << width << "\" height=\"30\" fill=\"#eee\" stroke=\"#999\"/>\n";
    for (const Mark& m : marks) {
        // The strip starts 10 px in, so an address a quarter of the way through the range lands at
        // 10 + 250 = 260.
        const double x = 10 + (m.start - host::ImageStart) / span * width;
        // A 4-byte store comes to far less than a pixel at this scale, so without the minimum it
        // would not show.
        const double w = std::max(2.0, m.length / span * width);
        // Conflict marks run from y 6 to 44 against the strip's 10 to 40, so they stand out 4 px
        // above and below it.
        h << "<rect class=\"" << (m.conflict ? "conflict-mark" : (m.code ? "code-mark" : "data-mark")) << "\" x=\"" << x
          << "\" y=\"" << (m.conflict ? 6 : 10) << "\" width=\"" << w << "\" height=\"" << (m.conflict ? 38 : 30)
          << "\" fill=\"" << (m.conflict ? "#d03030" : (m.code ? "#2f6fd0" : "#2a9d5b")) << "\"><title>"
          << HtmlEscape(Located(book, m.start)) << ", " << m.length << " bytes"
          << (m.conflict ? ", also written by another mod" : "") << "</title></rect>\n";
    }
    for (HostAddress tick = host::ImageStart; tick <= host::ImageEnd; tick += 0x400000) {
        const double x = 10 + (tick - host::ImageStart) / span * width;
        // The outer labels are anchored inwards because the drawing has only 10 px of margin on
        // either side.
        const char* anchor = tick == host::ImageStart ? "start" : (tick == host::ImageEnd ? "end" : "middle");
        h << "<text x=\"" << x << "\" y=\"58\" text-anchor=\"" << anchor << "\">" << Hex32(tick) << "</text>\n";
    }
    h << "</svg>\n";
}

}  // namespace

std::string HtmlReport(const MainRun& run) {
    const CombinedRun& together = run.together;
    // Taken from the combined run, not from the separate mod runs, so a byte's owners include
    // every mod that wrote it there.
    const ByteOwners owners = Owners(together);
    const std::vector<Conflict> conflicts = Conflicts(owners);
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Mods in the simulated host</title>\n"
      << "<style>" << kStyle << "</style></head><body>\n<h1>Mods in the simulated host</h1>\n";
    h << "<p class=\"legend\"><span class=\"code\">code patch</span><span class=\"data\">data store</span>"
      << "<span class=\"conflict\">written by more than one mod</span></p>\n";

    h << "<section id=\"conflicts\"><h2>All mods in one host</h2>\n";
    if (conflicts.empty()) {
        h << "<p class=\"no-conflicts\">no conflicts</p>\n";
    } else {
        h << "<table><tr><th>host range</th><th>bytes</th><th>writers</th></tr>\n";
        for (const Conflict& c : conflicts) {
            // The script at the end of the page counts rows by this class name, so renaming it
            // means changing both.
            h << "<tr class=\"conflict-row\"><td class=\"mono\">" << HtmlEscape(Located(together.book, c.start)) << "</td><td>"
              << c.length << "</td><td class=\"mono\">";
            // Each writer's bytes are described by that writer's own kind, so one row can show
            // code for one mod and values for another.
            for (const ConflictWrite& w : c.writers)
                h << HtmlEscape(w.mod) << " (" << (w.code ? "code" : "data") << "): "
                  << HtmlEscape(w.code ? DescribeCode(c.start, w.bytes, together.book) : DescribeValues(c.start, w.bytes, together.book))
                  << "<br>";
            h << "</td></tr>\n";
        }
        h << "</table>\n";
    }
    h << "</section>\n";

    for (const ModRun& mod : run.mods) {
        h << "<section class=\"mod\" id=\"mod-" << HtmlEscape(mod.name) << "\"><h2>" << HtmlEscape(mod.name) << "</h2>\n";
        if (!mod.error.empty()) {
            h << "<p>could not load: " << HtmlEscape(mod.error) << "</p></section>\n";
            // The section was closed just above, because this skips the closing tag at the end of
            // the loop.
            continue;
        }
        h << "<p>" << HtmlEscape(mod.ini.Get("Name")) << " " << HtmlEscape(mod.ini.Get("Version")) << ", SA2ModInfo version "
          << mod.info.version << ", loaded away from its preferred base " << Hex32(mod.preferredBase)
          << "</p>\n<h3>Where it writes in the host</h3>\n";
        AddressMap(h, mod.name, owners, together.book);
        const ModProfile& profile = ProfileFor(mod.name);
        // Either profile hook may be unset. This one supplies markup, which goes in as it is,
        // while the text hook's result is escaped and shown preformatted.
        if (profile.htmlSection) h << profile.htmlSection(mod);
        if (profile.textSection) h << "<h3>Details</h3>\n<pre>" << HtmlEscape(profile.textSection(mod)) << "</pre>\n";
        h << "</section>\n";
    }
    // The page marks itself ready once its script has run, so a browser test can tell a
    // page that loaded cleanly.
    h << "<script>document.body.dataset.conflicts = document.querySelectorAll('.conflict-row').length;"
         "document.body.dataset.ready = 'yes';</script>\n</body></html>\n";
    return h.str();
}

}  // namespace hostsim
