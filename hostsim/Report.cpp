#include "hostsim/Report.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "framework/HostAccess.h"
#include "hostsim/HostWorld.h"

namespace hostsim {
namespace {

std::string Hex32(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

bool InHostRange(uint32_t a) { return a >= host::ImageStart && a < host::ImageEnd; }

// A NUL-terminated text in this process, shown quoted (or as an address if it is not readable).
std::string TextAt(uint32_t address) {
    if (address == 0) return "null";
    char buf[128];
    SIZE_T got = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(static_cast<uintptr_t>(address)), buf,
                           sizeof buf - 1, &got) && got == 0)
        return Hex32(address);
    buf[got] = 0;
    return "\"" + std::string(buf, strnlen(buf, got)) + "\"";
}

std::string Name(uint32_t address) {
    const std::string n = DescribeHostAddress(address);
    return n.empty() ? Hex32(address) : n;
}

std::string TargetNote(const CodeWrite& w, const ModRun& run) {
    if (w.bytes.size() != 5 || (w.bytes[0] != 0xE8 && w.bytes[0] != 0xE9)) return "";
    uint32_t rel;
    std::memcpy(&rel, &w.bytes[1], 4);
    const uint32_t target = w.address + 5 + rel;
    std::string where;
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
        if (open) out.push_back(cur);
    }
    // Leave out bytes that changed back (same before and after once split).
    out.erase(std::remove_if(out.begin(), out.end(), [](const ChangedRange& c) { return c.before == c.after; }),
              out.end());
    return out;
}

std::vector<CodeWrite> WritesSince(size_t first, const std::string& module) {
    std::vector<CodeWrite> out;
    for (size_t i = first; i < CodeWrites().size(); ++i)
        if (CodeWrites()[i].module == module) out.push_back(CodeWrites()[i]);
    return out;
}

std::string FrameSummary(const FrameRecord& f) {
    std::string s;
    for (const ChangedRange& w : f.writes)
        s += "      wrote " + Name(w.start) + " (" + Hex32(w.start) + ", " + std::to_string(w.after.size()) +
             " bytes): " + HexBytes(w.before, 8) + " -> " + HexBytes(w.after, 8) + "\n";
    for (const HostCall& c : f.calls) s += "      called " + DescribeCall(c) + "\n";
    return s;
}

}  // namespace

std::string FolderName(const std::string& folder) {
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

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
    default: return Name(c.routine) + "(" + Hex32(c.args[0]) + ", ...)";
    }
}

ModRun RunMod(const std::string& folder, const std::vector<FrameState>& script) {
    ModRun run;
    run.folder = folder;
    BuildHostWorld();
    ClearCalls();
    const ImageSnapshot beforeLoad = Snapshot();
    const size_t firstWrite = CodeWrites().size();
    const size_t firstService = ServiceCalls().size();

    std::unique_ptr<LoadedMod> mod = LoadedMod::Load(folder, run.error);
    if (!mod) return run;
    run.name = mod->name;
    run.ini = mod->ini;
    run.preferredBase = mod->preferredBase;
    run.loadedBase = mod->loadedBase;
    run.exports = mod->exports;
    std::sort(run.exports.begin(), run.exports.end());
    run.info = *mod->info;
    run.hasOnFrame = mod->HasOnFrame();

    mod->Init();
    run.codeWrites = WritesSince(firstWrite, run.name);
    run.dataWrites = WithoutCode(Diff(beforeLoad, Snapshot(), 3), CodeBytes(run.codeWrites));
    run.initCalls = Calls();
    for (size_t i = firstService; i < ServiceCalls().size(); ++i) run.services.push_back(ServiceCalls()[i]);

    if (run.hasOnFrame) {
        for (size_t i = 0; i < script.size(); ++i) {
            ApplyFrameState(script[i]);
            ClearCalls();
            const ImageSnapshot before = Snapshot();
            mod->Frame();
            FrameRecord f;
            f.index = static_cast<int>(i) + 1;
            f.label = script[i].label;
            f.calls = Calls();
            f.writes = Diff(before, Snapshot(), 3);
            run.frames.push_back(std::move(f));
        }
    }
    const size_t beforeUnload = CodeWrites().size();
    mod.reset();
    run.unloadWrites = WritesSince(beforeUnload, run.name);
    return run;
}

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

    std::fprintf(out, "  Init changed host code: %s\n", run.codeWrites.empty() ? "nothing" : "");
    for (const CodeWrite& w : run.codeWrites) {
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
        if (s.slotOffset == 52)
            std::fprintf(out, "    +52 SubstituteFile(\"%s\", \"%s\")\n", s.texts[0].c_str(), s.texts[1].c_str());
        else
            std::fprintf(out, "    +%u %s(%u, %s) record %s\n", s.slotOffset, s.slot.c_str(), s.args[0],
                         Hex32(s.args[1]).c_str(), HexBytes(s.record, 12).c_str());
    }
    std::fprintf(out, "  Init called host routines: %s\n", run.initCalls.empty() ? "none" : "");
    for (const HostCall& c : run.initCalls) std::fprintf(out, "    %s\n", DescribeCall(c).c_str());

    if (!run.hasOnFrame) {
        std::fprintf(out, "  no OnFrame export: no per-frame work\n");
    } else {
        std::fprintf(out, "  frames:\n");
        // Consecutive frames with the same label and the same effect are shown once.
        for (size_t i = 0; i < run.frames.size();) {
            const std::string summary = FrameSummary(run.frames[i]);
            size_t j = i + 1;
            while (j < run.frames.size() && run.frames[j].label == run.frames[i].label &&
                   FrameSummary(run.frames[j]) == summary)
                ++j;
            if (j - i == 1) std::fprintf(out, "    frame %d, %s:", run.frames[i].index, run.frames[i].label.c_str());
            else std::fprintf(out, "    frames %d-%d, %s (each):", run.frames[i].index, run.frames[j - 1].index,
                              run.frames[i].label.c_str());
            std::fprintf(out, "%s\n%s", summary.empty() ? " nothing written, no host routine called" : "",
                         summary.c_str());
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
