// kestrun's run side: its script (several stage visits), and its inspection while it is loaded
// after the script: the stage tables as the host holds them, and host code entering each
// detour and each skip site.
#include <cstring>

#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/host/LiveMemory.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/worker/Run.h"
#include "hostsim/worker/StepTaker.h"
#include "hostsim/loader/SimulatedLoader.h"
#include "hostsim/host/WorldLayout.h"
#include "hostsim/mods/kestrun/Facts.h"
#include "kestrun/StageTables.h"

namespace hostsim {
namespace {

// Records and code the inspection hands to host code, in the simulated host's scratch area.
constexpr HostAddress kPrelude = world::Scratch;
// The scratch records must not overlap: the 13-byte prelude has to end below this address, the
// object has 0x100 bytes up to kPositioned, and the positioned record has 0x200 up to kState.
constexpr HostAddress kObject = world::Scratch + 0x100;
constexpr HostAddress kPositioned = world::Scratch + 0x200;
constexpr HostAddress kState = world::Scratch + 0x400;
// Marker for the stack slot just below ESP. SkipJumps compares the top of the stack at the landing
// with it.
constexpr uint32_t kBelowStack = 0x5107C0DE;

// The displacement follows the one-byte opcode and counts from the end of the five-byte jump.
// Unsigned wraparound covers backward jumps: site 0x1000 holding 0xFFFFFFF0 gives 0x1005 - 0x10 =
// 0xFF5.
uint32_t JumpTarget(HostAddress site) { return site + 5 + HostRef<uint32_t>(site + 1); }

// These are the registers an x86 callee must hand back as it got them. EAX, ECX and EDX may change
// in a call, so they are not compared.
bool CalleeSavedKept(const RunResult& r, const CpuRegs& in) {
    return r.out.ebx == in.ebx && r.out.esi == in.esi && r.out.edi == in.edi && r.out.ebp == in.ebp;
}

void Tables(const LoadedMod& mod, KestrunFacts& facts) {
    for (HostAddress e : host::stage::RosterEntries) {
        KestrunFacts::RosterEntry r{e, HostRef<HostObjectEntry>(e), {}};
        TextAt(AddressOf(r.entry.name), r.name);
        facts.roster.push_back(std::move(r));
    }
    for (const HostSequenceRecord& r : HostRef(host::stage::SequenceRecords)) facts.sequenceRecords.push_back(r);
    // Records 0 and 4 supply the two table addresses, so the records must have been copied by now.
    const uint32_t tables[2] = {facts.sequenceRecords[0].table, facts.sequenceRecords[4].table};
    for (int t = 0; t < 2; ++t) {
        KestrunFacts::Table& out = facts.tables[t];
        // An address outside the mod, or a header that cannot be read, leaves this table without
        // entries; the other table is still tried.
        if (!mod.Contains(tables[t]) || !ReadLive(tables[t], out.table)) continue;
        // The cap bounds the walk whatever the count says. A count of 70 keeps 64 entries while
        // out.table.count still says 70; zero or a negative count reads none.
        for (int32_t i = 0; i < out.table.count && i < 64; ++i) {
            SequenceEntry e{};
            // Entries read before the failure are kept, so the list can be shorter than the count.
            if (!ReadLive(AddressOf(out.table.entries + i), e)) break;
            out.entries.push_back(e);
        }
    }
    const uint8_t* nops = HostBytes(host::stage::NopSite);
    facts.nopSite.assign(nops, nops + 3);
}

void Detours(KestrunFacts& facts) {
    const struct {
        HostAddress start, end;
        const char* hook;
    } detours[] = {{host::stage::PlayerCueStart, host::stage::PlayerCueEnd, "PlayerCueHook"},
                   {host::stage::PassThroughStart, host::stage::PassThroughEnd, "PassThroughHook"},
                   {host::stage::CueWindowStart, host::stage::CueWindowEnd, "CueWindowHook"}};
    HostCueObject& object = HostRef<HostCueObject>(kObject);
    object.positioned = kPositioned;
    object.state = &HostRef<HostCueState>(kState);
    const CpuRegs in = SentinelRegs();
    for (const auto& d : detours) {
        // The low half of the routine's address goes into the value, so the returned EAX can be
        // matched to its routine: a start ending in 0x1230 gives 0x600D1230.
        SetReturn(d.start, 0x600D0000 + (d.start & 0xFFFF));
        // Without this, calls from the previous round would be counted as this routine's.
        ClearCalls();
        const RunResult r = HostCallRoutine(d.start, {kObject}, in);
        const std::vector<HostCall> body = CallsTo(d.start);
        // The routine may not have run at all, so its first argument is read only when a call was
        // recorded. A body object of 0 with no runs therefore means "none". The bytes cover start
        // up to, but not including, end.
        facts.detours.push_back({d.start, d.end, d.hook, std::vector<uint8_t>(HostBytes(d.start), HostBytes(d.end)),
                                 body.size(), body.empty() ? 0 : body[0].args[0], r.out.eax, CalleeSavedKept(r, in)});
    }

    // The cue window: record index 3, selector 1, state number 8, then three window values.
    HostCueState& state = HostRef<HostCueState>(kState);
    state.flagIndex = 3;
    state.selector = 1;
    state.number = 8;
    for (float x : {1.0f, 5.0f, 12.0f}) {
        state.windowValue = x;
        ClearCalls();
        HostCallRoutine(host::stage::CueWindowStart, {kObject}, in);
        // A step is stored for each value even when no cue was called, so that silence at a value
        // shows in the report.
        KestrunFacts::WindowStep step{x, {}};
        for (const HostCall& c : CallsTo(host::stage::PositionedCueRoutine)) step.cues.push_back(RecordCall(c));
        facts.cueWindow.push_back(std::move(step));
    }
}

// Host code that leaves a marker just below ESP and jumps to each site; the landing at the
// site's resume address ends the run. Last: the landings overwrite host code after the sites.
void SkipJumps(KestrunFacts& facts) {
    const CpuRegs in = SentinelRegs();
    for (const host::stage::SkipRoute& s : host::stage::SkipRoutes) {
        uint8_t prelude[13] = {0xC7, 0x44, 0x24, 0xFC};   // mov dword [esp-4], imm32; jmp site
        std::memcpy(prelude + 4, &kBelowStack, 4);
        prelude[8] = 0xE9;
        // The jump is the prelude's last instruction, so its displacement counts from the
        // prelude's end. With the prelude at 0x1000 and a site at 0x5000 it is 0x5000 - 0x100D =
        // 0x3FF3.
        const uint32_t rel = s.site - (kPrelude + sizeof prelude);
        std::memcpy(prelude + 9, &rel, 4);
        WriteHost(kPrelude, prelude, sizeof prelude);
        PlaceLanding(s.resume);
        // Each stack word carries its own offset in its low half, so a register loaded from the
        // stack tells which slot it came from: 0x57AC000C is the word at ESP+0x0C.
        const RunResult r = HostRun(kPrelude, in, {0x57AC0000, 0x57AC0004, 0x57AC0008, 0x57AC000C, 0x57AC0010});
        // ESI is left out of this comparison because it is recorded by value in the facts below.
        const bool others = r.out.eax == in.eax && r.out.ebx == in.ebx && r.out.ecx == in.ecx && r.out.edx == in.edx &&
                            r.out.edi == in.edi && r.out.ebp == in.ebp;
        facts.skips.push_back(
            {s.site, JumpTarget(s.site), s.resume, r.out.esi, r.EspDelta(), r.landingStack[0] == kBelowStack, others});
    }
}

void InspectKestrun(const LoadedMod& mod, ModRun& run) {
    KestrunFacts facts;
    Tables(mod, facts);
    Detours(facts);
    SkipJumps(facts);
    // The facts are stored under their own type; the report asks for exactly KestrunFacts and gets
    // nothing if another type is stored here.
    run.facts = std::move(facts);
}

FrameState OnePlayer(const char* label, int stage, float x, float y, float z) {
    FrameState s;
    s.label = label;
    s.stage = static_cast<int16_t>(stage);
    s.players[0].present = true;
    s.players[0].x = x;
    s.players[0].y = y;
    s.players[0].z = z;
    // The camera is set from the starting position, 20 above the player. Callers that move the
    // player afterwards leave it behind: stage 22's walk to x = -9000 keeps the camera at (0, 20,
    // 0).
    s.setCamera = true;
    s.cameraX = x;
    s.cameraY = y + 20.0f;
    s.cameraZ = z;
    return s;
}

FrameState Menu() {
    FrameState m = TitleScreen();
    m.label = "menu between stages (mode 2): per-play state cleared";
    return m;
}

// Several stage visits: light files loaded on state changes, colour words and distance
// records written, the character rules' cues, and the "LockCam" hand-over.
std::vector<FrameState> KestrunPlayScript() {
    std::vector<FrameState> script;
    script.push_back(Menu());

    FrameState s42 = OnePlayer("stage 42: opening colour (five passes) and camera preset", 42, 0, 0, 0);
    Repeat(script, s42, 4);
    script.push_back(Menu());

    FrameState s22 = OnePlayer("stage 22: arriving outside the puzzle area", 22, 0, 0, 0);
    Repeat(script, s22, 2);
    s22.label = "stage 22: walking into the puzzle area";
    s22.players[0].x = -9000.0f;
    s22.players[0].z = -3000.0f;
    Repeat(script, s22, 2);
    s22.label = "stage 22: walking out again";
    // Only x changes here; z stays at -3000 from the step before, so x alone takes the player out.
    s22.players[0].x = -8000.0f;
    Repeat(script, s22, 2);
    script.push_back(Menu());

    FrameState s30 = OnePlayer("stage 30: colour cycle", 30, 0, 0, 0);
    Repeat(script, s30, 2);
    s30.label = "stage 30: on a rail (action 71)";
    s30.players[0].action = 71;
    Repeat(script, s30, 2);
    s30.label = "stage 30: off the rail";
    s30.players[0].action = 1;
    Repeat(script, s30, 1);
    script.push_back(Menu());

    FrameState s65 = OnePlayer("stage 65: bio light, floating (action 10, height 200)", 65, 0, 200, 0);
    s65.players[0].action = 10;
    Repeat(script, s65, 3);
    script.push_back(Menu());

    FrameState s5 = OnePlayer("stage 5: phase 2, step -7", 5, 0, 0, 0);
    s5.colourPhase = 2;
    s5.colourStep = -7;
    Repeat(script, s5, 1);
    script.push_back(Menu());

    FrameState c0 = OnePlayer("stage 12: character 0 jumps with button 0x200 (boost cue)", 12, 0, 100, 0);
    c0.characterNumber = 0;
    c0.players[0].action = 6;
    c0.players[0].buttonsA = 0x200;
    Repeat(script, c0, 2);
    // Starting from c0 keeps the position and action 6. Only the character and the button field
    // change, so 0x200 moves from buttonsA to buttonsB.
    FrameState c4 = c0;
    c4.label = "stage 12: character 4 (no LockCam), two boosts per jump";
    c4.characterNumber = 4;
    c4.players[0].buttonsA = 0;
    c4.players[0].buttonsB = 0x200;
    Repeat(script, c4, 3);
    script.push_back(Menu());

    FrameState s31 = OnePlayer("stage 31: inside a region (game mode set to 12)", 31, 0, 100, -500);
    Repeat(script, s31, 1);
    return script;
}

// Registration happens while this object is initialised, before any code here is called by name;
// nothing reads the object itself.
[[maybe_unused]] const bool registered = RegisterModProfile(
    {"kestrun", 2, "kestrun.dll", 8, true, &KestrunPlayScript, nullptr, nullptr, &InspectKestrun, {}});

}  // namespace
}  // namespace hostsim
