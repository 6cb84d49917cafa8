#include "hostsim/HtmlReport.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "hostsim/HostWorld.h"

namespace hostsim {
namespace {

std::string Escape(const std::string& s) {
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

std::string Hex(uint32_t v, int digits = 1) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", digits, v);
    return b;
}

std::string Rgb(uint32_t colour) {   // low 24 bits as #RRGGBB
    char b[8];
    std::snprintf(b, sizeof b, "#%06X", colour & 0xFFFFFFu);
    return b;
}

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
void AddressMap(std::ostringstream& h, const std::string& mod, const CombinedRun& together) {
    const double width = 1000, span = host::ImageEnd - host::ImageStart;
    struct Mark { HostAddress start; uint32_t length; bool code, conflict; };
    std::vector<Mark> marks;
    for (const auto& [address, owners] : together.owners) {
        auto it = std::find_if(owners.begin(), owners.end(), [&](const ByteOwner& o) { return o.mod == mod; });
        if (it == owners.end()) continue;
        const bool conflict = owners.size() > 1;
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
        const double x = 10 + (m.start - host::ImageStart) / span * width;
        const double w = std::max(2.0, m.length / span * width);
        h << "<rect class=\"" << (m.conflict ? "conflict-mark" : (m.code ? "code-mark" : "data-mark")) << "\" x=\"" << x
          << "\" y=\"" << (m.conflict ? 6 : 10) << "\" width=\"" << w << "\" height=\"" << (m.conflict ? 38 : 30)
          << "\" fill=\"" << (m.conflict ? "#d03030" : (m.code ? "#2f6fd0" : "#2a9d5b")) << "\"><title>"
          << Hex(m.start) << " " << Escape(DescribeHostAddress(m.start)) << ", " << m.length << " bytes"
          << (m.conflict ? ", also written by another mod" : "") << "</title></rect>\n";
    }
    for (HostAddress tick = host::ImageStart; tick <= host::ImageEnd; tick += 0x400000) {
        const double x = 10 + (tick - host::ImageStart) / span * width;
        const char* anchor = tick == host::ImageStart ? "start" : (tick == host::ImageEnd ? "end" : "middle");
        h << "<text x=\"" << x << "\" y=\"58\" text-anchor=\"" << anchor << "\">" << Hex(tick) << "</text>\n";
    }
    h << "</svg>\n";
}

// Colour strips: one cell per frame for the colour word and the two distance colours.
void ColourStrips(std::ostringstream& h, const ModRun& run) {
    if (run.frames.empty()) return;
    const double cell = std::max(2.0, std::min(12.0, 1000.0 / run.frames.size()));
    const char* rows[3] = {"HostColourWord", "distance colour 0", "distance colour 1"};
    h << "<svg class=\"strips\" width=\"" << 130 + cell * run.frames.size() << "\" height=\"110\">\n";
    for (int r = 0; r < 3; ++r) {
        h << "<text x=\"0\" y=\"" << 22 + 26 * r << "\">" << rows[r] << "</text>\n";
        for (size_t i = 0; i < run.frames.size(); ++i) {
            const FrameProbe& p = run.frames[i].probe;
            const uint32_t c = r == 0 ? p.colourWord : p.distanceColour[r - 1];
            h << "<rect x=\"" << 120 + cell * i << "\" y=\"" << 10 + 26 * r << "\" width=\"" << cell
              << "\" height=\"20\" fill=\"" << Rgb(c) << "\"><title>frame " << run.frames[i].index << ": " << Hex(c, 8)
              << "</title></rect>\n";
        }
    }
    // Light-file loads as ticks under the strips.
    for (size_t i = 0; i < run.frames.size(); ++i)
        for (const std::string& call : run.frames[i].callTexts)
            if (call.rfind("HostLoadLightFile", 0) == 0)
                h << "<path class=\"light-load\" d=\"M" << 120 + cell * i + cell / 2 << " 90 l-4 10 h8 z\" fill=\"#000\"><title>frame "
                  << run.frames[i].index << ": " << Escape(call) << "</title></path>\n";
    h << "</svg>\n";
}

// Camera height over the frames, one line per stretch of the script.
void CameraPlot(std::ostringstream& h, const ModRun& run) {
    if (run.frames.empty()) return;
    float lo = run.frames[0].probe.cameraY, hi = lo;
    for (const FrameRecord& f : run.frames)
        if (std::isfinite(f.probe.cameraY)) {
            lo = std::min(lo, f.probe.cameraY);
            hi = std::max(hi, f.probe.cameraY);
        }
    if (hi - lo < 1) hi = lo + 1;
    const double w = 700, ht = 200, dx = w / std::max<size_t>(1, run.frames.size() - 1);
    h << "<svg class=\"camera-plot\" width=\"" << w + 80 << "\" height=\"" << ht + 40 << "\">\n";
    h << "<rect x=\"60\" y=\"10\" width=\"" << w << "\" height=\"" << ht << "\" fill=\"none\" stroke=\"#999\"/>\n";
    h << "<text x=\"0\" y=\"16\">" << hi << "</text><text x=\"0\" y=\"" << ht + 10 << "\">" << lo << "</text>\n";
    std::string points;
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const float y = std::isfinite(run.frames[i].probe.cameraY) ? run.frames[i].probe.cameraY : lo;
        char b[48];
        std::snprintf(b, sizeof b, "%.1f,%.1f ", 60 + dx * i, 10 + ht - (y - lo) / (hi - lo) * ht);
        points += b;
    }
    h << "<polyline points=\"" << points << "\" fill=\"none\" stroke=\"#2f6fd0\" stroke-width=\"1.5\"/>\n";
    h << "</svg>\n";
    // The speeds behind the stretches.
    h << "<table><tr><th>frames</th><th>script</th><th>player 1 speed</th><th>camera height after</th></tr>\n";
    for (size_t i = 0; i < run.frames.size();) {
        size_t j = i;
        while (j + 1 < run.frames.size() && run.frames[j + 1].label == run.frames[i].label) ++j;
        h << "<tr><td>" << run.frames[i].index << "-" << run.frames[j].index << "</td><td>"
          << Escape(run.frames[i].label) << "</td><td>" << run.frames[i].probe.speed << "</td><td>"
          << run.frames[j].probe.cameraY << "</td></tr>\n";
        i = j + 1;
    }
    h << "</table>\n";
}

// Which embedded record each host physics entry received, found by comparing the changed
// entry with the records of the mod's own resource.
void PhysicsTable(std::ostringstream& h, const ModRun& run) {
    const std::string dll = run.folder + "\\" + run.ini.Get("DLLFile");
    std::wstring wide(dll.begin(), dll.end());
    HMODULE data = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const uint8_t* table = nullptr;
    DWORD size = 0;
    if (data) {
        if (HRSRC r = FindResourceW(data, MAKEINTRESOURCEW(101), L"MISC")) {
            size = SizeofResource(data, r);
            table = static_cast<const uint8_t*>(LockResource(LoadResource(data, r)));
        }
    }
    // The table as Init left it: the simulated host starts it zeroed.
    std::vector<uint8_t> entries(17 * 132, 0);
    std::set<uint32_t> changed;
    for (const ChangedRange& c : run.dataWrites)
        for (uint32_t k = 0; k < c.after.size(); ++k) {
            const uint32_t a = c.start + k;
            if (a < host::physics::Table || a - host::physics::Table >= entries.size()) continue;
            entries[a - host::physics::Table] = c.after[k];
            changed.insert((a - host::physics::Table) / 132);
        }
    h << "<table class=\"physics\"><tr><th>host character</th><th>physics received</th></tr>\n";
    for (uint32_t n = 0; n < 17; ++n) {
        std::string source = "its own (unchanged)";
        if (changed.count(n)) {
            source = "changed";
            const uint8_t* entry = &entries[132 * n];
            for (uint32_t k = 0; table && k < size / 132; ++k)
                if (std::memcmp(entry, table + 132 * k, 112) == 0 && std::memcmp(entry + 120, table + 132 * k + 120, 4) == 0) {
                    source = "embedded record " + std::to_string(k);
                    break;
                }
        }
        h << "<tr><td>" << n << "</td><td>" << source << "</td></tr>\n";
    }
    h << "</table>\n";
    if (data) FreeLibrary(data);
}

}  // namespace

bool WriteHtmlReport(const std::string& path, const std::vector<ModRun>& runs, const std::vector<std::string>& extras,
                     const CombinedRun& together) {
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Mods in the simulated host</title>\n"
      << "<style>" << kStyle << "</style></head><body>\n<h1>Mods in the simulated host</h1>\n";
    h << "<p class=\"legend\"><span class=\"code\">code patch</span><span class=\"data\">data store</span>"
      << "<span class=\"conflict\">written by more than one mod</span></p>\n";

    h << "<section id=\"conflicts\"><h2>All mods in one host</h2>\n";
    if (together.conflicts.empty()) {
        h << "<p class=\"no-conflicts\">no conflicts</p>\n";
    } else {
        h << "<table><tr><th>host range</th><th>bytes</th><th>writers</th></tr>\n";
        for (const Conflict& c : together.conflicts) {
            h << "<tr class=\"conflict-row\"><td class=\"mono\">" << Hex(c.start) << " " << Escape(DescribeHostAddress(c.start))
              << "</td><td>" << c.length << "</td><td class=\"mono\">";
            for (const ConflictWrite& w : c.writers)
                h << Escape(w.mod) << " (" << (w.code ? "code" : "data") << "): " << HexBytes(w.bytes) << "<br>";
            h << "</td></tr>\n";
        }
        h << "</table>\n";
    }
    h << "</section>\n";

    for (size_t i = 0; i < runs.size(); ++i) {
        const ModRun& run = runs[i];
        const std::string name = run.name.empty() ? run.folder : run.name;
        h << "<section class=\"mod\" id=\"mod-" << Escape(name) << "\"><h2>" << Escape(name) << "</h2>\n";
        if (!run.error.empty()) {
            h << "<p>could not load: " << Escape(run.error) << "</p></section>\n";
            continue;
        }
        h << "<p>" << Escape(run.ini.Get("Name")) << " " << Escape(run.ini.Get("Version")) << ", SA2ModInfo version "
          << run.info.version << ", loaded at " << Hex(run.loadedBase) << " (preferred " << Hex(run.preferredBase)
          << ")</p>\n<h3>Where it writes in the host</h3>\n";
        AddressMap(h, name, together);
        if (name == "kestrun") {
            h << "<h3>Stage light colours over the scripted frames</h3>\n";
            ColourStrips(h, run);
        }
        if (name == "velmorb") {
            h << "<h3>Camera height over the scripted frames</h3>\n";
            CameraPlot(h, run);
            h << "<h3>Physics assignments</h3>\n";
            PhysicsTable(h, run);
        }
        h << "<h3>Details</h3>\n<pre>" << Escape(extras[i]) << "</pre>\n</section>\n";
    }
    // The page marks itself ready once its script has run, so a browser test can tell a
    // page that loaded cleanly.
    h << "<script>document.body.dataset.conflicts = document.querySelectorAll('.conflict-row').length;"
         "document.body.dataset.ready = 'yes';</script>\n</body></html>\n";
    std::ofstream f(path, std::ios::binary);
    f << h.str();
    return static_cast<bool>(f);
}

}  // namespace hostsim
