#include <algorithm>
#include <cstring>
#include <memory>

#include "hostsim/HostWorld.h"
#include "hostsim/Report.h"

namespace hostsim {
namespace {

// The tables and stubs live in the DLL, which RunMod has unloaded by now: the section loads
// kestrun again into a fresh host, runs Init and looks while it is loaded.

uint32_t Word(uint32_t address) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), 4);
    return v;
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

std::string Text(uint32_t address) {
    return "\"" + std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(address))) + "\"";
}

std::string Where(const LoadedMod& mod, uint32_t address) {
    if (address >= mod.loadedBase && address - mod.loadedBase < mod.imageSize) return "mod +" + Hex(address - mod.loadedBase);
    const std::string name = DescribeHostAddress(address);
    return name.empty() ? Hex(address) : name;
}

uint32_t JumpTarget(HostAddress site) { return site + 5 + Word(site + 1); }

void PrintTables(const LoadedMod& mod, FILE* out) {
    std::fprintf(out, "    enemy roster (host entry: bytes +0..+7, routine, name):\n");
    for (HostAddress e : host::stage::RosterEntries)
        std::fprintf(out, "      %-9s %s  %s %s\n", Hex(e).c_str(),
                     HexBytes(std::vector<uint8_t>(HostBytes(e), HostBytes(e) + 8)).c_str(), Hex(Word(e + 8)).c_str(),
                     Text(Word(e + 12)).c_str());

    const uint32_t tables[2] = {Word(host::stage::SequenceRecords + 4), Word(host::stage::SequenceRecords + 0x34)};
    auto tableName = [&](uint32_t v) -> std::string {
        if (v == tables[0]) return "SequenceTable1 (" + Where(mod, v) + ")";
        if (v == tables[1]) return "SequenceTable2 (" + Where(mod, v) + ")";
        return Hex(v);
    };
    std::fprintf(out, "    sequence stores:\n");
    for (uint32_t record : {0u, 1u, 4u, 5u, 8u, 9u, 12u, 13u}) {
        const HostAddress r = host::stage::SequenceRecords + 12 * record;
        const bool both = record < 8;
        std::fprintf(out, "      record %2u at %s: %s%s\n", record, Hex(r).c_str(),
                     both ? (Hex(Word(r)) + ", ").c_str() : "(first word kept), ", tableName(Word(r + 4)).c_str());
    }
    for (int t = 0; t < 2; ++t) {
        const uint32_t count = Word(tables[t]), entries = Word(tables[t] + 4);
        std::string numbers, flagged;
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            const uint8_t* e = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(entries + 8 * i));
            numbers += (i ? " " : "") + std::to_string(e[1]);
            if (e[2]) flagged += (flagged.empty() ? "" : " ") + std::to_string(e[1]) + "=" + std::to_string(e[2]);
            if (e[0] != 2 || e[3] || Word(entries + 8 * i + 4)) flagged += " (odd entry " + std::to_string(i) + ")";
        }
        std::fprintf(out, "    SequenceTable%d: count %u, numbers %s; byte +2 set: %s\n", t + 1, count,
                     numbers.c_str(), flagged.empty() ? "none" : flagged.c_str());
    }
}

constexpr HostAddress kObject = 0x1C40100, kPositioned = 0x1C40200, kState = 0x1C40400, kPrelude = 0x1C40000;

std::string KeptRegs(const RunResult& r, const CpuRegs& in) {
    const bool kept = r.out.ebx == in.ebx && r.out.esi == in.esi && r.out.edi == in.edi && r.out.ebp == in.ebp;
    return kept ? "EBX ESI EDI EBP kept" : "EBX ESI EDI EBP NOT KEPT";
}

void PrintDetours(const LoadedMod& mod, FILE* out) {
    std::fprintf(out, "    detours (host range now, hook, a host call of the routine):\n");
    const struct {
        HostAddress start;
        const char* hook;
    } detours[] = {{host::stage::PlayerCueStart, "PlayerCueHook"},
                   {host::stage::PassThroughStart, "PassThroughHook"},
                   {host::stage::CueWindowStart, "CueWindowHook"}};
    const CpuRegs in = SentinelRegs();
    std::memcpy(HostBytes(kObject + 0x34), &kPositioned, 4);
    std::memcpy(HostBytes(kObject + 0x40), &kState, 4);
    for (const auto& d : detours) {
        SetReturn(d.start, 0x600D0000 + (d.start & 0xFFFF));
        ClearCalls();
        const RunResult r = HostCallRoutine(d.start, {kObject}, in);
        const auto body = CallsTo(d.start);
        std::fprintf(out, "      %s-%s  %s -> %s (%s); host routine ran %zu time(s) with O=%s, returned %s, %s\n",
                     Hex(d.start).c_str(), Hex(d.start + 6).c_str(),
                     HexBytes(std::vector<uint8_t>(HostBytes(d.start), HostBytes(d.start) + 6)).c_str(),
                     Where(mod, JumpTarget(d.start)).c_str(), d.hook, body.size(),
                     body.empty() ? "-" : Hex(body[0].args[0]).c_str(), Hex(r.out.eax).c_str(),
                     KeptRegs(r, in).c_str());
    }

    // The cue window sequence: selector 1, state number 8, window value 1.0, 5.0, 12.0.
    HostBytes(kState)[0] = 3;
    HostBytes(kState)[3] = 1;
    const int16_t number = 8;
    std::memcpy(HostBytes(kState + 0x178), &number, 2);
    std::string cues;
    for (float x : {1.0f, 5.0f, 12.0f}) {
        std::memcpy(HostBytes(kState + 0x184), &x, 4);
        ClearCalls();
        HostCallRoutine(host::stage::CueWindowStart, {kObject}, in);
        std::string these;
        for (const HostCall& c : CallsTo(host::stage::PositionedCueRoutine)) these += " " + DescribeCall(c);
        char b[32];
        std::snprintf(b, sizeof b, "%s x=%.1f:", cues.empty() ? "" : ";", x);
        cues += b + (these.empty() ? std::string(" no cue") : these);
    }
    std::fprintf(out, "      cue window, selector 1, state 8:%s\n", cues.c_str());
}

void PrintSkipJumps(const LoadedMod& mod, FILE* out) {
    std::fprintf(out, "    skip jumps (entered from host code with ESP+0x0C holding 0x57AC000C):\n");
    using namespace host::stage;
    const struct {
        HostAddress site, resume;
    } skips[] = {{SkipSite1, SkipResume1}, {SkipSite2, SkipResume2}, {SkipSite3, SkipResume3},
                 {SkipSite4, SkipResume4}, {SkipSite5, SkipResume5}, {SkipSite6, SkipResume6},
                 {SkipSite7, SkipResume7}, {SkipSite8, SkipResume8}};
    const CpuRegs in = SentinelRegs();
    for (const auto& s : skips) {
        // mov dword [esp-4], 0x5107C0DE; jmp site
        uint8_t* p = HostBytes(kPrelude);
        const uint8_t head[] = {0xC7, 0x44, 0x24, 0xFC, 0xDE, 0xC0, 0x07, 0x51, 0xE9};
        std::memcpy(p, head, sizeof head);
        const uint32_t rel = s.site - (kPrelude + 13);
        std::memcpy(p + 9, &rel, 4);
        PlaceLanding(s.resume);
        const RunResult r = HostRun(kPrelude, in, {0x57AC0000, 0x57AC0004, 0x57AC0008, 0x57AC000C, 0x57AC0010});
        const bool others = r.out.eax == in.eax && r.out.ebx == in.ebx && r.out.ecx == in.ecx &&
                            r.out.edx == in.edx && r.out.edi == in.edi && r.out.ebp == in.ebp;
        std::fprintf(out, "      %s -> %-12s continued at %s, ESI=%s, ESP %+d, new slot %s, other registers %s\n",
                     Hex(s.site).c_str(), Where(mod, JumpTarget(s.site)).c_str(), Hex(s.resume).c_str(),
                     Hex(r.out.esi).c_str(), r.EspDelta(), r.landingStack[0] == 0x5107C0DE ? "kept" : "CHANGED",
                     others ? "kept" : "CHANGED");
    }
}

}  // namespace

void PrintKestrunExtras(const ModRun& run, FILE* out) {
    BuildHostWorld();
    const std::vector<uint8_t> original(HostBytes(host::stage::PlayerCueStart), HostBytes(host::stage::PlayerCueStart) + 6);
    std::string error;
    std::unique_ptr<LoadedMod> mod = LoadedMod::Load(run.folder, error);
    if (!mod) {
        std::fprintf(out, "  kestrun tables: could not load again: %s\n", error.c_str());
        return;
    }
    mod->Init();
    std::fprintf(out, "  kestrun, loaded again at 0x%08X and inspected after Init:\n", mod->loadedBase);
    PrintTables(*mod, out);
    std::fprintf(out, "    NOPs at %s: %s\n", Hex(host::stage::NopSite).c_str(),
                 HexBytes(std::vector<uint8_t>(HostBytes(host::stage::NopSite), HostBytes(host::stage::NopSite) + 3))
                     .c_str());
    PrintDetours(*mod, out);
    PrintSkipJumps(*mod, out);   // last: its landings overwrite host code after the sites
    mod.reset();
    const bool restored =
        std::equal(original.begin(), original.end(), HostBytes(host::stage::PlayerCueStart));
    std::fprintf(out, "    after unload 0x44F7C0 holds %s (%s)\n",
                 HexBytes(std::vector<uint8_t>(HostBytes(host::stage::PlayerCueStart), HostBytes(host::stage::PlayerCueStart) + 6)).c_str(),
                 restored ? "restored" : "NOT RESTORED");
    BuildHostWorld();
}

}  // namespace hostsim
