/*
 * Prepares the objects and records that host entries work on, lists the entries and runs them one
 * at a time. PrepareHostFrame empties the list of named routines and installs the handler that
 * refills it. HostFrameEntries reads that list and host memory when called, so a list taken
 * earlier misses later registrations and patches.
 */
#include "hostsim/HostFrame.h"

#include <cstring>

#include "framework/HostAccess.h"
#include "hostsim/HostCode.h"
#include "hostsim/HostImage.h"

namespace hostsim {
namespace {

std::vector<NamedRoutine>& Named() {
    static std::vector<NamedRoutine> named;
    return named;
}

}  // namespace

const std::vector<NamedRoutine>& NamedRoutines() { return Named(); }

void PrepareHostFrame() {
    Named().clear();
    // The host keeps each named routine it is given (EAX = name, EDI = routine).
    SetHandler(host::stage::NamedRoutine, [](const HostCall& c) {
        const char* name = reinterpret_cast<const char*>(static_cast<uintptr_t>(c.regs.eax));
        // A routine is known by its address alone: given again under another name, it keeps the
        // first name and is listed once.
        for (const NamedRoutine& n : Named())
            if (n.routine == c.regs.edi) return 0u;
        Named().push_back({name ? std::string(name) : std::string(), c.regs.edi});
        return 0u;
    });
    PlaceLanding(world::RelayReturn);
    for (HostAddress o : {world::CueObject, world::WindowObject}) {
        // The word at +0x40 points to the block at +0x200, where the cue and window fields below
        // are written.
        Host<uint32_t>(o + 0x34) = o + 0x100;
        Host<uint32_t>(o + 0x40) = o + 0x200;
    }
    const HostAddress cue = world::CueObject + 0x200, window = world::WindowObject + 0x200;
    Host<uint8_t>(cue + 0x00) = 15;
    Host<int8_t>(cue + 0x01) = 0;        // player 1
    Host<int32_t>(cue + 0x04) = 34;
    Host<int8_t>(window + 0x00) = 2;     // record index
    Host<int8_t>(window + 0x03) = 1;     // selector
    Host<int16_t>(window + 0x178) = 8;   // state number
}

std::vector<HostEntry> HostFrameEntries() {
    std::vector<HostEntry> out;
    // The operand is read from host memory, so a mod that replaced it has its own routine entered.
    out.push_back({"host routine stored at 0x54D3AB", Host<uint32_t>(host::garden::TableHookOperand)});
    out.push_back({"host call at 0x54D3F4", host::garden::RelayCallSite});
    out.push_back({"host routine 0x44F7C0", host::stage::PlayerCueStart});
    out.push_back({"host routine 0x717840", host::stage::CueWindowStart});
    out.push_back({"host routine 0x728D70", host::stage::PassThroughStart});
    for (const NamedRoutine& n : Named()) out.push_back({"routine named \"" + n.name + "\"", n.routine});
    return out;
}

void SetHostFrameInputs(float windowValue) { Host<float>(world::WindowObject + 0x200 + 0x184) = windowValue; }

void RunHostEntry(const HostEntry& e) {
    if (e.entry == host::garden::RelayCallSite) {
        HostRun(e.entry, SentinelRegs(), {});
        return;
    }
    // Only the player cue entry gets the cue object; the remaining entries, named routines
    // included, get the window object.
    const HostAddress object = e.entry == host::stage::PlayerCueStart ? world::CueObject : world::WindowObject;
    HostCallRoutine(e.entry, {object}, SentinelRegs());
}

}  // namespace hostsim
