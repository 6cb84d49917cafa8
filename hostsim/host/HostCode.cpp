/*
 * Fills host routine addresses with small stubs that push the routine's address and jump to a
 * shared recorder entry. HostRecordCall uses that address to find the routine in a table, logs the
 * call with the active recorder and supplies EAX and the number of argument bytes to remove. In
 * the other direction, HostRun enters code with chosen registers and stack words and returns the
 * state at the landing.
 */
#include "hostsim/host/HostCode.h"

#include <cstring>
#include <map>

#include "framework/HostAccess.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/record/Recorder.h"

namespace hostsim {
namespace {

// A handler takes precedence over fixedReturn. With neither set, the routine returns 0.
struct Routine {
    std::string name;
    uint32_t popBytes = 0;
    uint32_t fixedReturn = 0;
    RoutineHandler handler;
};

// Entries are created on first use, so a return value or handler can be set before the routine is
// placed, and placing it again keeps them.
std::map<HostAddress, Routine>& Routines() {
    static std::map<HostAddress, Routine> routines;
    return routines;
}

std::vector<HostCall>& Log() { return ActiveRecorder().calls; }

// The distance counts from the end of the five-byte instruction: from 0x1000 to 0x2000 it is
// 0xFFB. Backward jumps rely on unsigned wraparound.
void WriteRel(HostAddress site, uint8_t opcode, uint32_t target) {
    uint8_t insn[5] = {opcode};
    const uint32_t rel = target - (site + 5);
    std::memcpy(insn + 1, &rel, 4);
    WriteHost(site, insn, sizeof insn);
}

// push imm32 (the routine's own address); jmp HostRecorderEntry
void WriteRecorderThunk(HostAddress at, HostAddress routineId) {
    uint8_t push[5] = {0x68};
    std::memcpy(push + 1, &routineId, 4);
    WriteHost(at, push, sizeof push);
    WriteRel(at + 5, 0xE9, AddressOf(reinterpret_cast<const void*>(&HostRecorderEntry)));
}

}  // namespace

void PlaceRoutine(HostAddress at, const std::string& name, uint32_t popBytes) {
    Routine& r = Routines()[at];
    r.name = name;
    r.popBytes = popBytes;
    WriteRecorderThunk(at, at);
}

// The bytes after the prologue undo it, so the thunk finds the stack as it was on entry, also when
// a detour has run the copied prologue and jumps back to at + 6. The whole takes 19 bytes.
void PlacePrologueRoutine(HostAddress at, const std::string& name) {
    Routines()[at].name = name;
    // push ebp; mov ebp,esp; sub esp,8 | mov esp,ebp; pop ebp | recorder thunk
    WriteHost(at, {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08, 0x8B, 0xE5, 0x5D});
    // The id is the routine's start, not the thunk's, because the table and CallsTo go by that
    // address.
    WriteRecorderThunk(at + 9, at);
}

void PlaceLanding(HostAddress at) { WriteRel(at, 0xE9, LandingAddress()); }

void SetReturn(HostAddress routine, uint32_t eax) { Routines()[routine].fixedReturn = eax; }
void SetHandler(HostAddress routine, RoutineHandler handler) { Routines()[routine].handler = std::move(handler); }
void SetPopBytes(HostAddress routine, uint32_t popBytes) { Routines()[routine].popBytes = popBytes; }

const std::vector<HostCall>& Calls() { return Log(); }

std::vector<HostCall> CallsTo(HostAddress routine) {
    std::vector<HostCall> out;
    for (const HostCall& c : Log())
        if (c.routine == routine) out.push_back(c);
    return out;
}

void ClearCalls() { Log().clear(); }

uint64_t NextSequence() { return ActiveRecorder().Tag().sequence; }

// The stubs stay in host code. A call through one is still logged, but returns 0 and removes no
// arguments.
void ResetRoutines() {
    Routines().clear();
    ClearCalls();
}

uint32_t LandingAddress() { return AddressOf(reinterpret_cast<const void*>(&HostLanding)); }

CpuRegs SentinelRegs() {
    CpuRegs r{};
    r.eax = 0xA0A0A0A0;
    r.ecx = 0xC1C1C1C1;
    r.edx = 0xD2D2D2D2;
    r.ebx = 0xB3B3B3B3;
    r.esi = 0x51515151;
    r.edi = 0xD1D1D1D1;
    r.ebp = 0xBEBEBEBE;
    return r;
}

RunResult HostRun(HostAddress entry, const CpuRegs& in, const std::vector<uint32_t>& words) {
    // One static record serves every run, so a run must finish before the next begins; a handler
    // must not start another.
    static HostInvocation inv;
    inv = HostInvocation{};
    inv.in = in;
    inv.entry = entry;
    // Words beyond kMaxInvokeWords are dropped.
    inv.wordCount = static_cast<uint32_t>(words.size() < kMaxInvokeWords ? words.size() : kMaxInvokeWords);
    std::memcpy(inv.words, words.data(), inv.wordCount * 4);
    HostInvokeAsm(&inv);
    RunResult r;
    r.out = inv.out;
    r.entryEsp = inv.entryEsp;
    std::memcpy(r.landingStack, inv.landingStack, sizeof r.landingStack);
    return r;
}

// The landing address serves as the return address, so the first argument lies at entry ESP + 4. A
// plain return gives an EspDelta of 4; a routine that removes 8 bytes of arguments gives 12.
RunResult HostCallRoutine(HostAddress entry, const std::vector<uint32_t>& args, const CpuRegs& in) {
    std::vector<uint32_t> words{LandingAddress()};
    words.insert(words.end(), args.begin(), args.end());
    return HostRun(entry, in, words);
}

}  // namespace hostsim

extern "C" uint32_t __cdecl HostRecordCall(RecorderFrame* frame) {
    using namespace hostsim;
    HostCall call{};
    static_cast<EventTag&>(call) = ActiveRecorder().Tag();
    call.routine = frame->routine;
    call.regs = frame->regs;
    call.regs.esp = frame->regs.esp + 4;   // as the routine was entered: at the return address
    call.returnAddress = frame->returnAddress;
    // Copies a fixed number of words however many the caller pushed; those past the real arguments
    // are just whatever lay on the stack.
    std::memcpy(call.args, frame->args, sizeof call.args);
    // When the log is full the call goes unrecorded, but the routine still answers as usual.
    if (Log().size() < Recorder::kCallCapacity) Log().push_back(call);

    uint32_t eax = 0;
    // Cleared first so that an unknown routine doesn't inherit the count of the call before.
    HostPopBytes = 0;
    auto it = Routines().find(call.routine);
    if (it != Routines().end()) {
        HostPopBytes = it->second.popBytes;
        eax = it->second.handler ? it->second.handler(call) : it->second.fixedReturn;
    }
    return eax;
}
