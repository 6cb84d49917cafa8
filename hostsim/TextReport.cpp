/*
 * Turns the recorded runs into one text: a section per mod, then one for the run with all mods in
 * one host. ModSection follows the order of the run, from loading through Init and the frames to
 * unloading, while TogetherSection counts the host bytes each mod wrote and lists the conflicts.
 * Apart from Join, the helpers return whole lines or nothing, so a section is built by appending.
 * Addresses get their names from the address book kept with each run.
 */
#include "hostsim/TextReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <map>

#include "hostsim/Conflicts.h"
#include "hostsim/Describe.h"
#include "hostsim/ModProfiles.h"

namespace hostsim {
namespace {

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 characters is cut, but the newline is added after formatting, so even a cut
// line is ended.
std::string Line(const char* format, ...) {
    char b[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(b, sizeof b, format, args);
    va_end(args);
    return std::string(b) + "\n";
}

// The separator depends on the text so far, not on the position, so empty items at the front leave
// no stray comma.
std::string Join(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
    return s;
}

// The address goes along with both byte strings because a relative jump or call has no target
// without the place it stands at.
std::string CodeLine(const CodeWrite& w, const AddressBook& book) {
    return "    " + Located(book, w.address) + ": " + DescribeCode(w.address, w.before, book) + " -> " +
           DescribeCode(w.address, w.bytes, book) + "\n";
}

// Frames uses this text both as output and to decide whether two frames are equal, so it must not
// contain the frame's index. It is empty when the frame has no calls, writes or host entries; a
// host entry gets its line even if it did nothing.
std::string FrameSummary(const FrameRecord& f, const AddressBook& book) {
    std::string s = EffectLines(f.calls, f.writes, book, "      ");
    for (const HostEntryRecord& e : f.hostEntries) {
        const bool nothing = e.calls.empty() && e.writes.empty();
        s += "      host ran " + e.what + ":" + (nothing ? " nothing written, no host routine called" : "") + "\n";
        s += EffectLines(e.calls, e.writes, book, "        ");
    }
    return s;
}

std::string Frames(const ModRun& run) {
    std::string s = Line("  frames%s:", run.hasOnFrame ? "" : " (no OnFrame export; host code reaching the mod)");
    // Consecutive frames with the same label and the same effect are shown once.
    for (size_t i = 0; i < run.frames.size();) {
        // Frame i opens a group and j moves to the first frame that differs in label or summary.
        // With equal frames 0 to 2 and another frame 3, the first pass prints "frames 0-2" and
        // sets i to 3. As j starts at i + 1, the loop always moves on.
        const FrameRecord& f = run.frames[i];
        const std::string summary = FrameSummary(f, run.book);
        size_t j = i + 1;
        while (j < run.frames.size() && run.frames[j].state.label == f.state.label &&
               FrameSummary(run.frames[j], run.book) == summary)
            ++j;
        if (j - i == 1) s += Line("    frame %d, %s:", f.index, f.state.label.c_str());
        else s += Line("    frames %d-%d, %s (each):", f.index, run.frames[j - 1].index, f.state.label.c_str());
        // Takes back the newline that Line added, so the note for an empty summary continues the
        // heading; otherwise the newline is put back before the summary.
        s.pop_back();
        s += (summary.empty() ? " nothing written, no host routine called\n" : "\n") + summary;
        i = j;
    }
    return s;
}

// The slot is recognised by its offset in the table, not by its recorded name. SubstituteFile is
// shown with its two path texts; the other slots show a number, a named value and the record
// bytes.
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

// Lists writes before calls, so the order of the lines says nothing about which came first. A
// changed range that covers several items is split, so each item gets its own line with its value
// before and after.
std::string EffectLines(const std::vector<RecordedCall>& calls, const std::vector<ChangedRange>& writes,
                        const AddressBook& book, const char* indent) {
    std::string s;
    for (const ChangedRange& whole : writes)
        for (const ChangedRange& w : SplitAtItems(whole))
            s += indent + ("wrote " + LocatedRange(book, w.start, w.after.size()) + ": " + DescribeValues(w.start, w.before, book) +
                           " -> " + DescribeValues(w.start, w.after, book) + "\n");
    for (const RecordedCall& c : calls) s += indent + ("called " + DescribeCall(c, book) + "\n");
    return s;
}

std::string ModSection(const ModRun& run) {
    std::string s = Line("== %s ==", run.name.c_str());
    // A mod that failed to load gets just its heading and the error, with the blank line that also
    // ends a full section.
    if (!run.error.empty()) return s + Line("  could not load: %s", run.error.c_str()) + "\n";
    const ModIni& ini = run.ini;
    s += Line("  %s %s by %s: %s", ini.Get("Name").c_str(), ini.Get("Version").c_str(), ini.Get("Author").c_str(),
              ini.Get("Description").c_str());
    s += Line("  %s loaded away from its preferred base 0x%08X (relocated)", ini.Get("DLLFile").c_str(), run.preferredBase);
    const bool zeros = std::all_of(std::begin(run.info.unused), std::end(run.info.unused), [](uint32_t v) { return v == 0; });
    s += Line("  exports: %s", Join(run.exports).c_str());
    s += Line("  SA2ModInfo: version %d, other fields %s", run.info.version, zeros ? "zero" : "NOT ZERO");

    // Unlike the Init headings below, this one is left out when there is nothing to list.
    if (!run.loadWrites.empty()) s += "  loading (static initialisation) changed host code:\n";
    for (const CodeWrite& w : run.loadWrites) s += CodeLine(w, run.book);
    s += Line("  Init changed host code: %s", run.codeWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : run.codeWrites) s += CodeLine(w, run.book);
    // Only the new values and their size are shown here, not the values before as in EffectLines.
    s += Line("  Init wrote host data: %s", run.dataWrites.empty() ? "nothing" : "");
    for (const ChangedRange& whole : run.dataWrites)
        for (const ChangedRange& r : SplitAtItems(whole))
            s += "    " + LocatedRange(run.book, r.start, r.after.size()) + ", " + std::to_string(r.after.size()) +
                 " bytes: " + DescribeValues(r.start, r.after, run.book) + "\n";
    s += Services(run);
    s += Line("  Init called host routines: %s", run.initCalls.empty() ? "none" : "");
    for (const RecordedCall& c : run.initCalls) s += "    " + DescribeCall(c, run.book) + "\n";
    s += Frames(run);

    // A profile may have no section of its own; its function is then empty and is skipped.
    if (const auto section = ProfileFor(run.name).textSection) s += section(run);

    s += Line("  unload changed host code: %s", run.unloadWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : run.unloadWrites) s += CodeLine(w, run.book);
    // unloadWrites holds what unloading changed, codeLeft what still differs from the state before
    // loading. A mod that changes code and puts it all back has entries in the first and none in
    // the second.
    s += std::string("  after unload host code is ") + (run.codeLeft.empty() ? "as before loading" : "NOT as before loading:") + "\n";
    for (const ChangedRange& r : run.codeLeft)
        s += "    " + Located(run.book, r.start) + ": " + DescribeCode(r.start, r.before, run.book) + " before loading, now " +
             DescribeCode(r.start, r.after, run.book) + "\n";
    return s + "\n";
}

// Mods that could not be loaded are listed, and the report goes on with what the others wrote.
std::string TogetherSection(const CombinedRun& run) {
    std::string s = Line("== all mods in one host (%s) ==", Join(run.mods).c_str());
    for (const std::string& e : run.errors) s += Line("  could not load: %s", e.c_str());
    const ByteOwners owners = Owners(run);
    std::map<std::string, size_t> bytes;
    // Counts one for each owner of each address, so a shared byte counts for all its writers: two
    // mods writing the same 4 bytes show 4 each, though only 4 addresses are involved. The map
    // puts the mods in name order, not load order.
    for (const auto& [address, list] : owners)
        for (const ByteOwner& o : list) bytes[o.mod]++;
    for (const auto& [mod, n] : bytes) s += "  " + mod + " wrote " + std::to_string(n) + " host bytes\n";
    const std::vector<Conflict> conflicts = Conflicts(owners);
    if (conflicts.empty()) return s + "  no conflicts\n\n";
    s += "  conflicts: " + std::to_string(conflicts.size()) + " host ranges written by more than one mod\n";
    for (const Conflict& c : conflicts) {
        s += Line("    %s, %u bytes:", Located(run.book, c.start).c_str(), c.length);
        // The same range is described once per writer, as instructions or as values depending on
        // how that mod wrote it.
        for (const ConflictWrite& w : c.writers)
            s += Line("      %-10s %s %s", w.mod.c_str(), w.code ? "code" : "data",
                      (w.code ? DescribeCode(c.start, w.bytes, run.book) : DescribeValues(c.start, w.bytes, run.book)).c_str());
    }
    return s + "\n";
}

std::string TextReport(const MainRun& run) {
    std::string s;
    for (const ModRun& m : run.mods) s += ModSection(m);
    return s + TogetherSection(run.together);
}

}  // namespace hostsim
