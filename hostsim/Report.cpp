/*
 * Runs mods in a simulated host and reports what they change. RunMod follows one mod from load
 * through Init and the scripted frames to unload, and PrintReport prints the resulting ModRun.
 * RunTogether puts several mods in one host, records which mod wrote each byte, and lets
 * FindConflicts gather the bytes with more than one writer for PrintConflicts. Both runs depend on
 * shared logs, Calls and CodeWrites, and on an ImageShadow whose Take yields the changes since the
 * previous one, so a step's effects must be collected before the next step starts.
 */
#include "hostsim/Report.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "framework/HostAccess.h"
#include "hostsim/HostFrame.h"
#include "hostsim/HostWorld.h"

namespace hostsim {
namespace {

std::string Hex32(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Both ranges include their start and exclude their end.
bool InHostRange(uint32_t a) { return a >= host::ImageStart && a < host::ImageEnd; }
bool InHostCode(uint32_t a) { return a >= kHostCodeStart && a < kHostCodeEnd; }

// A NUL-terminated text in this process, shown quoted (or as an address if it is not readable).
std::string TextAt(uint32_t address) {
    if (address == 0) return "null";
    const char* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
    MEMORY_BASIC_INFORMATION mbi{};
    // VirtualQuery looks at the page's state without touching the page, so a bad pointer, or one
    // into a guard page, is printed as an address instead of raising a fault.
    if (!VirtualQuery(p, &mbi, sizeof mbi) || mbi.State != MEM_COMMIT ||
        (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0)
        return Hex32(address);
    // The text may lack a NUL before the region ends, so the scan stops there or at 200 bytes. For
    // a region of 0x1000 bytes at 0x5000 and a pointer to 0x5FF0, at most 16 bytes are read.
    const size_t readable = static_cast<size_t>(static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize - p);
    const size_t n = strnlen(p, readable < 200 ? readable : 200);
    return "\"" + std::string(p, n) + "\"";
}

std::string Name(uint32_t address) {
    const std::string n = DescribeHostAddress(address);
    return n.empty() ? Hex32(address) : n;
}

// "0x1DD00D8 HostCamera+0x198", or the bare address where the host has no name for it.
std::string Located(uint32_t address) {
    const std::string n = DescribeHostAddress(address);
    return n.empty() ? Hex32(address) : Hex32(address) + " " + n;
}

// Explains a patch that is a five-byte near call (E8) or jump (E9); any other patch gets an empty
// note.
std::string TargetNote(const CodeWrite& w, const ModRun& run) {
    if (w.bytes.size() != 5 || (w.bytes[0] != 0xE8 && w.bytes[0] != 0xE9)) return "";
    uint32_t rel;
    std::memcpy(&rel, &w.bytes[1], 4);
    // The displacement counts from the end of the instruction, and unsigned wrap-around handles
    // backward targets. At 0x401000 with 0xFFFFFFF0, which is -16, the target is 0x401000 + 5 - 16
    // = 0x400FF5.
    const uint32_t target = w.address + 5 + rel;
    std::string where;
    // The mod's size is not used here: a target less than 0x10000000 above its base counts as the
    // mod's, unless it falls inside the host image.
    if (target >= run.loadedBase && target - run.loadedBase < 0x10000000u && !InHostRange(target))
        where = "mod +" + Hex32(target - run.loadedBase);
    else
        where = Name(target);
    return std::string(w.bytes[0] == 0xE8 ? "call " : "jmp ") + Hex32(target) + " (" + where + ")";
}

// Host bytes written by code patches, so that data ranges leave them out.
std::set<uint32_t> CodeBytes(const std::vector<CodeWrite>& writes) {
    std::set<uint32_t> bytes;
    for (const CodeWrite& w : writes)
        if (InHostRange(w.address))
            for (uint32_t i = 0; i < w.bytes.size(); ++i) bytes.insert(w.address + i);
    return bytes;
}

// Cuts the code bytes out of each range and splits it around them. A range covering 100 to 107
// with code at 103 to 105 becomes 100 to 102 and 106 to 107. before and after must have equal
// lengths, as one index serves both.
std::vector<ChangedRange> WithoutCode(const std::vector<ChangedRange>& ranges, const std::set<uint32_t>& code) {
    std::vector<ChangedRange> out;
    for (const ChangedRange& r : ranges) {
        ChangedRange cur;
        bool open = false;
        for (uint32_t i = 0; i < r.after.size(); ++i) {
            const uint32_t a = r.start + i;
            const bool keep = code.count(a) == 0;
            if (keep) {
                if (!open) {
                    cur = ChangedRange{a, {}, {}};
                    open = true;
                }
                cur.before.push_back(r.before[i]);
                cur.after.push_back(r.after[i]);
            } else if (open) {
                out.push_back(cur);
                open = false;
            }
        }
        // A run that reaches the end of its range has met no code byte to close it, so it is
        // stored here.
        if (open) out.push_back(cur);
    }
    // Leave out bytes that changed back (same before and after once split).
    out.erase(std::remove_if(out.begin(), out.end(), [](const ChangedRange& c) { return c.before == c.after; }),
              out.end());
    return out;
}

// The caller notes CodeWrites().size() before a step and passes it as first, which limits the
// result to that step. The module filter drops writes by others in the same span.
std::vector<CodeWrite> WritesSince(size_t first, const std::string& module) {
    std::vector<CodeWrite> out;
    for (size_t i = first; i < CodeWrites().size(); ++i)
        if (CodeWrites()[i].module == module) out.push_back(CodeWrites()[i]);
    return out;
}

std::vector<std::string> Texts(const std::vector<HostCall>& calls) {
    std::vector<std::string> out;
    for (const HostCall& c : calls) out.push_back(DescribeCall(c));
    return out;
}

// Returns an empty string when there are neither writes nor calls; PrintReport relies on that to
// say that nothing happened.
std::string EffectSummary(const std::vector<std::string>& calls, const std::vector<ChangedRange>& writes,
                          const char* indent) {
    std::string s;
    for (const ChangedRange& w : writes)
        s += indent + ("wrote " + Located(w.start) + ", " + std::to_string(w.after.size()) +
                       " bytes: " + HexBytes(w.before, 8) + " -> " + HexBytes(w.after, 8) + "\n");
    for (const std::string& c : calls) s += indent + ("called " + c + "\n");
    return s;
}

// PrintReport also compares these texts to merge equal frames, so an effect left out here would
// not keep two frames apart.
std::string FrameSummary(const FrameRecord& f) {
    std::string s = EffectSummary(f.callTexts, f.writes, "      ");
    for (const HostEntryRecord& e : f.hostEntries) {
        s += "      host ran " + e.what + ":" + (e.effect.Empty() ? " nothing written, no host routine called" : "") +
             "\n";
        s += EffectSummary(e.effect.callTexts, e.effect.writes, "        ");
    }
    return s;
}

FrameProbe ReadProbe(const FrameState& state) {
    FrameProbe p;
    p.colourWord = Host<uint32_t>(host::stage::ColourWord);
    const uint32_t records = Host<uint32_t>(host::stage::DistanceColour);
    // DistanceColour holds a pointer that may not be set yet, so it is followed only when 0x420
    // bytes, two records of 0x210, fit inside the host image. Otherwise distanceColour keeps its
    // initial values.
    if (records >= host::ImageStart && records < host::ImageEnd - 0x420) {
        p.distanceColour[0] = Host<uint32_t>(records + 4);
        p.distanceColour[1] = Host<uint32_t>(records + 0x210 + 4);
    }
    p.cameraY = Host<float>(host::Camera + host::camera::Y);
    // The speed comes from the script, not from host memory, so it shows the input even if the mod
    // changed the stored value.
    p.speed = state.players[0].speedX;
    return p;
}

// The loaded mod whose code a host entry reaches: the mod that contains the entry, or the
// mod that last patched the host code there.
const LoadedMod* EntryOwner(const HostEntry& e, const std::vector<LoadedMod*>& mods) {
    // Subtracting the base before comparing with the size avoids an overflow near the top of the
    // address space.
    for (const LoadedMod* m : mods)
        if (e.entry >= m->loadedBase && e.entry - m->loadedBase < m->imageSize) return m;
    // The whole log is walked and later matches replace earlier ones, so the last patch decides.
    // Null means that no loaded mod is reached.
    const LoadedMod* owner = nullptr;
    for (const CodeWrite& w : CodeWrites())
        if (e.entry >= w.address && e.entry - w.address < w.bytes.size())
            for (const LoadedMod* m : mods)
                if (m->name == w.module) owner = m;
    return owner;
}

}  // namespace

// Bytes past limit are replaced by a mark: 0A FF 10 with a limit of 2 gives "0A FF ...".
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t limit) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        if (i) s += ' ';
        s += b;
    }
    if (bytes.size() > limit) s += " ...";
    return s;
}

// Prints the registers and stack arguments chosen for each routine. TextAt reads the text behind a
// pointer at this moment, so a call must be described while the memory it points to still holds
// that text.
std::string DescribeCall(const HostCall& c) {
    using namespace host;
    const CpuRegs& r = c.regs;
    switch (c.routine) {
    case garden::LookupData: return "HostLookupData(" + TextAt(c.args[0]) + ")";
    case stage::LoadLightFile: return "HostLoadLightFile(ECX=" + TextAt(r.ecx) + ")";
    case stage::NamedRoutine:
        return "HostNamedRoutine(EAX=" + TextAt(r.eax) + ", EDI=" + Hex32(r.edi) + ", ECX=" + Hex32(r.ecx) +
               ", [ESP+4]=" + Hex32(c.args[0]) + ")";
    case stage::PositionedCueRoutine:
        return "HostPositionedCueRoutine(EDI=" + Hex32(r.edi) + ", ESI=" + Hex32(r.esi) + ", " +
               Hex32(c.args[0]) + ", " + Hex32(c.args[1]) + ", " + Hex32(c.args[2]) + ")";
    case stage::IndexedCueRoutine:
        return "HostIndexedCueRoutine(EDX=" + Hex32(r.edx) + ", " + std::to_string(c.args[0]) + ")";
    case stage::CueRoutine:
        return "HostCueRoutine(ESI=" + Hex32(r.esi) + ", " + Hex32(c.args[0]) + ", " + Hex32(c.args[1]) + ", " +
               Hex32(c.args[2]) + ")";
    case garden::PointRoutine:
        return Name(c.routine) + "(EBX=" + Hex32(r.ebx) + ", " + Hex32(c.args[0]) + ")";
    // For other routines just the first stack argument is shown, and the dots stand for whatever
    // else is passed.
    default: return Name(c.routine) + "(" + Hex32(c.args[0]) + ", ...)";
    }
}

// When loading fails, the result holds only the folder and the error, and no frame is run.
ModRun RunMod(const std::string& folder, const std::vector<FrameState>& script) {
    ModRun run;
    run.folder = folder;
    BuildHostWorld();
    ClearCalls();
    // Created after the world is built, so the stores that set it up are not taken for the mod's.
    ImageShadow shadow;
    // Noted before Load, so services requested during static initialisation are listed together
    // with those from Init. The same holds for the routine calls, which are not cleared in
    // between.
    const size_t firstService = ServiceCalls().size();

    std::unique_ptr<LoadedMod> mod = LoadedMod::Load(folder, run.error);
    if (!mod) return run;
    run.name = mod->name;
    run.ini = mod->ini;
    run.preferredBase = mod->preferredBase;
    run.loadedBase = mod->loadedBase;
    run.exports = mod->exports;
    // Sorting keeps the report the same whatever order the export table uses.
    std::sort(run.exports.begin(), run.exports.end());
    // Copied by value, because the mod's memory is gone by the time the report is printed.
    run.info = *mod->info;
    run.hasOnFrame = mod->HasOnFrame();

    // Static initialisation runs inside LoadLibrary, before the loader can watch the mod's
    // process-memory writes: its code changes are found in the (read-only) code section.
    std::vector<ChangedRange> loadData;
    for (ChangedRange& r : shadow.Take()) {
        // A range is sorted into code or data by its first byte.
        if (InHostCode(r.start)) run.loadWrites.push_back(CodeWrite{run.name, r.start, r.before, r.after, 0});
        else loadData.push_back(std::move(r));
    }
    // Marks the end of the log so that WritesSince returns what Init wrote and nothing from
    // loading.
    const size_t firstInitWrite = CodeWrites().size();
    mod->Init();
    run.codeWrites = WritesSince(firstInitWrite, run.name);
    run.dataWrites = loadData;
    // Patched host bytes are already listed in codeWrites, so they are taken out of the changes
    // before the rest is added after the loading data.
    for (ChangedRange& r : WithoutCode(shadow.Take(3), CodeBytes(run.codeWrites))) run.dataWrites.push_back(std::move(r));
    run.initCalls = Calls();
    // The texts are made now rather than when printing, since the arguments may point into the
    // mod, which is unloaded by then.
    run.initCallTexts = Texts(run.initCalls);
    for (size_t i = firstService; i < ServiceCalls().size(); ++i) run.services.push_back(ServiceCalls()[i]);

    const std::vector<LoadedMod*> loaded{mod.get()};
    for (size_t i = 0; i < script.size(); ++i) {
        // The state has to be in place, and its own stores discarded by Take, before any mod code
        // runs; otherwise the script's values would be reported as the mod's writes.
        ApplyFrameState(script[i]);
        SetHostFrameInputs(script[i].players[0].speedX);
        shadow.Take();   // the host's own stores are not the mod's
        FrameRecord f;
        f.index = static_cast<int>(i) + 1;
        f.label = script[i].label;
        // A mod without OnFrame still goes through all frames, since its code may be reached by
        // the host entries below.
        if (run.hasOnFrame) {
            ClearCalls();
            mod->Frame();
            f.calls = Calls();
            f.callTexts = Texts(f.calls);
            f.writes = shadow.Take(3);
        }
        for (const HostEntry& e : HostFrameEntries()) {
            // Ownership is worked out again in every frame, so a patch made during an earlier
            // frame counts. Entries that reach no mod are not run.
            if (EntryOwner(e, loaded) != mod.get()) continue;
            // Clearing before each step makes Calls hold this entry's calls alone, apart from
            // those of Frame.
            ClearCalls();
            RunHostEntry(e);
            f.hostEntries.push_back({e.what, {Calls(), Texts(Calls()), shadow.Take(3)}});
        }
        // Read after the mod and the host entries have run, so it holds the values the frame ends
        // with.
        f.probe = ReadProbe(script[i]);
        run.frames.push_back(std::move(f));
    }
    // Destroying the LoadedMod is the unload step, so the log size is taken just before it.
    // Afterwards mod is null, which is why the name comes from run.
    const size_t beforeUnload = CodeWrites().size();
    mod.reset();
    run.unloadWrites = WritesSince(beforeUnload, run.name);
    return run;
}

namespace {

// Keeps one entry per mod for an address. A repeated write replaces the value, while the code mark
// stays once it is set.
void Own(CombinedRun& run, const std::string& mod, uint32_t address, uint8_t value, bool code) {
    std::vector<ByteOwner>& owners = run.owners[address];
    auto it = std::find_if(owners.begin(), owners.end(), [&](const ByteOwner& o) { return o.mod == mod; });
    if (it == owners.end()) it = owners.insert(owners.end(), ByteOwner{mod, false, 0});
    it->code = it->code || code;
    it->value = value;
}

// Attributes to the mod that ran a step every host byte its code patches wrote (changed or
// not) and every other host byte the step changed (plain stores are seen only by change).
void Attribute(CombinedRun& run, const std::string& mod, const std::vector<ChangedRange>& changes,
               size_t firstCodeWrite) {
    // These bytes are settled by the log, so the pass over changes skips them. Recording them even
    // when the value stayed the same lets a conflict show up when two mods write equal bytes.
    std::set<uint32_t> code;
    for (size_t i = firstCodeWrite; i < CodeWrites().size(); ++i) {
        const CodeWrite& w = CodeWrites()[i];
        if (w.module != mod) continue;
        for (uint32_t k = 0; k < w.bytes.size(); ++k)
            if (InHostRange(w.address + k)) {
                code.insert(w.address + k);
                Own(run, mod, w.address + k, w.bytes[k], true);
            }
    }
    // Changes in the read-only code section can only have come through a code write.
    for (const ChangedRange& r : changes)
        for (uint32_t k = 0; k < r.after.size(); ++k)
            if (r.before[k] != r.after[k] && code.count(r.start + k) == 0)
                Own(run, mod, r.start + k, r.after[k], InHostCode(r.start + k));
}

// Joins neighbouring bytes into one conflict while the set of writers stays the same. If A and B
// wrote 0x1000 to 0x1003, and C joined them at 0x1004, the result is one range of 4 bytes and one
// of 1. The map's ascending order makes this possible in a single pass.
std::vector<Conflict> FindConflicts(const std::map<HostAddress, std::vector<ByteOwner>>& owners) {
    std::vector<Conflict> out;
    auto modsOf = [](const std::vector<ByteOwner>& v) {
        std::vector<std::string> m;
        for (const ByteOwner& o : v) m.push_back(o.mod);
        // Owners are stored in the order they first wrote a byte, which can differ between
        // neighbours, so the names are sorted before they are compared.
        std::sort(m.begin(), m.end());
        return m;
    };
    std::vector<std::string> lastMods;
    for (const auto& [address, list] : owners) {
        if (list.size() < 2) continue;
        const std::vector<std::string> mods = modsOf(list);
        // The address test also ends a range at a gap: a byte with a single writer is skipped
        // above, so the next shared byte is no longer adjacent.
        if (!out.empty() && out.back().start + out.back().length == address && mods == lastMods) {
            out.back().length++;
            // Values are matched by mod name, not by position, for the same reason. One code byte
            // is enough to mark that writer's whole range as code.
            for (const ByteOwner& o : list)
                for (ConflictWrite& w : out.back().writers)
                    if (w.mod == o.mod) {
                        w.bytes.push_back(o.value);
                        w.code = w.code || o.code;
                    }
            continue;
        }
        Conflict c;
        c.start = address;
        c.length = 1;
        for (const ByteOwner& o : list) c.writers.push_back({o.mod, o.code, {o.value}});
        out.push_back(std::move(c));
        lastMods = mods;
    }
    return out;
}

}  // namespace

// Loads all mods first, then runs Init on each in the same order, and then the frames. A mod that
// fails to load adds an error and the others go on.
CombinedRun RunTogether(const std::vector<std::string>& folders, const std::vector<FrameState>& script) {
    CombinedRun run;
    BuildHostWorld();
    ClearCalls();
    ImageShadow shadow;
    std::vector<std::unique_ptr<LoadedMod>> mods;
    for (const std::string& folder : folders) {
        std::string error;
        // Taken before Load so that Attribute sees the patches logged while loading.
        const size_t firstWrite = CodeWrites().size();
        auto mod = LoadedMod::Load(folder, error);
        if (!mod) {
            run.errors.push_back(error);
            continue;
        }
        Attribute(run, mod->name, shadow.Take(), firstWrite);   // static initialisation
        run.mods.push_back(mod->name);
        mods.push_back(std::move(mod));
    }
    for (auto& mod : mods) {
        const size_t firstWrite = CodeWrites().size();
        mod->Init();
        Attribute(run, mod->name, shadow.Take(), firstWrite);
    }
    // These pointers are borrowed from mods and are valid until the unload loop destroys their
    // targets.
    std::vector<LoadedMod*> loaded;
    for (auto& m : mods) loaded.push_back(m.get());
    for (const FrameState& state : script) {
        ApplyFrameState(state);
        SetHostFrameInputs(state.players[0].speedX);
        // Without this the first mod would be credited with the stores that set up the frame.
        shadow.Take();
        for (auto& mod : mods) {
            mod->Frame();
            // Passing the current log size gives Attribute no logged writes to go through, so a
            // frame step is credited with the bytes that changed. Taking the shadow after each mod
            // keeps one mod's changes from being counted for the next.
            Attribute(run, mod->name, shadow.Take(), CodeWrites().size());
        }
        for (const HostEntry& e : HostFrameEntries()) {
            const LoadedMod* owner = EntryOwner(e, loaded);
            if (!owner) continue;
            RunHostEntry(e);
            Attribute(run, owner->name, shadow.Take(), CodeWrites().size());
        }
        // The combined run does not report calls, so they are dropped to keep the log from growing
        // with the script.
        ClearCalls();
    }
    // Unload in reverse order, as a loader tearing down would.
    while (!mods.empty()) {
        // The name is copied first because pop_back destroys the mod that holds it.
        const std::string name = mods.back()->name;
        const size_t firstWrite = CodeWrites().size();
        mods.pop_back();
        Attribute(run, name, shadow.Take(), firstWrite);
    }
    // Done last, so bytes written while unloading count as well.
    run.conflicts = FindConflicts(run.owners);
    return run;
}

void PrintConflicts(const CombinedRun& run, FILE* out) {
    std::string names;
    for (const std::string& m : run.mods) names += (names.empty() ? "" : ", ") + m;
    std::fprintf(out, "== all mods in one host (%s) ==\n", names.c_str());
    for (const std::string& e : run.errors) std::fprintf(out, "  could not load: %s\n", e.c_str());
    // Own keeps one entry per mod and address, so these are distinct bytes; a byte written in
    // every frame counts once.
    std::map<std::string, size_t> bytes;
    for (const auto& [address, list] : run.owners)
        for (const ByteOwner& o : list) bytes[o.mod]++;
    for (const auto& [mod, n] : bytes) std::fprintf(out, "  %s wrote %zu host bytes\n", mod.c_str(), n);
    if (run.conflicts.empty()) {
        std::fprintf(out, "  no conflicts\n\n");
        return;
    }
    std::fprintf(out, "  conflicts: %zu host ranges written by more than one mod\n", run.conflicts.size());
    for (const Conflict& c : run.conflicts) {
        std::fprintf(out, "    %s, %u bytes:\n", Located(c.start).c_str(), c.length);
        for (const ConflictWrite& w : c.writers)
            std::fprintf(out, "      %-10s %s %s\n", w.mod.c_str(), w.code ? "code" : "data", HexBytes(w.bytes).c_str());
    }
    std::fprintf(out, "\n");
}

// Prints the stages in the order they ran: load, Init, frames, unload. A run that failed to load
// ends after its error, as its other fields were never filled.
void PrintReport(const ModRun& run, FILE* out) {
    std::fprintf(out, "== %s ==\n", run.folder.c_str());
    if (!run.error.empty()) {
        std::fprintf(out, "  could not load: %s\n\n", run.error.c_str());
        return;
    }
    std::fprintf(out, "  %s %s by %s: %s\n", run.ini.Get("Name").c_str(), run.ini.Get("Version").c_str(),
                 run.ini.Get("Author").c_str(), run.ini.Get("Description").c_str());
    std::fprintf(out, "  %s loaded at 0x%08X (preferred base 0x%08X, relocated)\n", run.ini.Get("DLLFile").c_str(),
                 run.loadedBase, run.preferredBase);
    std::string exports;
    for (const std::string& e : run.exports) exports += (exports.empty() ? "" : ", ") + e;
    bool zeros = std::all_of(std::begin(run.info.unused), std::end(run.info.unused), [](uint32_t v) { return v == 0; });
    std::fprintf(out, "  exports: %s\n  SA2ModInfo: version %d, other fields %s\n", exports.c_str(),
                 run.info.version, zeros ? "zero" : "NOT ZERO");

    if (!run.loadWrites.empty()) std::fprintf(out, "  loading (static initialisation) changed host code:\n");
    for (const CodeWrite& w : run.loadWrites)
        std::fprintf(out, "    %-12s %s -> %s\n", Hex32(w.address).c_str(), HexBytes(w.before).c_str(),
                     HexBytes(w.bytes).c_str());
    std::fprintf(out, "  Init changed host code: %s\n", run.codeWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : run.codeWrites) {
        // A logged write can also land outside the host image; it is labelled as mod memory, so
        // that its address is not read as a host one.
        const std::string where = InHostRange(w.address) ? Hex32(w.address) : "mod memory " + Hex32(w.address);
        std::fprintf(out, "    %-12s %s -> %s  %s\n", where.c_str(), HexBytes(w.before).c_str(),
                     HexBytes(w.bytes).c_str(), TargetNote(w, run).c_str());
    }
    std::fprintf(out, "  Init wrote host data: %s\n", run.dataWrites.empty() ? "nothing" : "");
    for (const ChangedRange& r : run.dataWrites)
        std::fprintf(out, "    %s %-22s %4u bytes: %s\n", Hex32(r.start).c_str(), DescribeHostAddress(r.start).c_str(),
                     static_cast<unsigned>(r.after.size()), HexBytes(r.after).c_str());
    std::fprintf(out, "  Init called loader services: %s\n", run.services.empty() ? "none" : "");
    for (const ServiceCall& s : run.services) {
        // The slot at offset 52 is described by its two texts, the others by their arguments and
        // the first 12 bytes of the record.
        if (s.slotOffset == 52)
            std::fprintf(out, "    +52 SubstituteFile(\"%s\", \"%s\")\n", s.texts[0].c_str(), s.texts[1].c_str());
        else
            std::fprintf(out, "    +%u %s(%u, %s) record %s\n", s.slotOffset, s.slot.c_str(), s.args[0],
                         Hex32(s.args[1]).c_str(), HexBytes(s.record, 12).c_str());
    }
    std::fprintf(out, "  Init called host routines: %s\n", run.initCalls.empty() ? "none" : "");
    for (const std::string& c : run.initCallTexts) std::fprintf(out, "    %s\n", c.c_str());

    {
        std::fprintf(out, "  frames%s:\n", run.hasOnFrame ? "" : " (no OnFrame export; host code reaching the mod)");
        // Consecutive frames with the same label and the same effect are shown once.
        for (size_t i = 0; i < run.frames.size();) {
            const std::string summary = FrameSummary(run.frames[i]);
            size_t j = i + 1;
            // Frames are compared with the first of the group, and j stops at the first that
            // differs. With i = 2 and j = 7 the line reads "frames 3-7", since the stored index
            // counts from 1.
            while (j < run.frames.size() && run.frames[j].label == run.frames[i].label &&
                   FrameSummary(run.frames[j]) == summary)
                ++j;
            if (j - i == 1) std::fprintf(out, "    frame %d, %s:", run.frames[i].index, run.frames[i].label.c_str());
            else std::fprintf(out, "    frames %d-%d, %s (each):", run.frames[i].index, run.frames[j - 1].index,
                              run.frames[i].label.c_str());
            std::fprintf(out, "%s\n%s", summary.empty() ? " nothing written, no host routine called" : "",
                         summary.c_str());
            // Continues at the first frame outside the group, which is always past i because j
            // starts at i + 1.
            i = j;
        }
    }
    PrintModExtras(run, out);
    std::fprintf(out, "  unload changed host code: %s\n", run.unloadWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : run.unloadWrites)
        std::fprintf(out, "    %s %s -> %s\n", Hex32(w.address).c_str(), HexBytes(w.before).c_str(),
                     HexBytes(w.bytes).c_str());
    std::fprintf(out, "\n");
}

}  // namespace hostsim
