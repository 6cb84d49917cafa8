/*
 * Lays out the records that the frame's host routines read, then lists those routines and runs
 * them one at a time. PrepareHostFrame empties the list of named routines and installs the handler
 * that refills it during play. HostFrameEntries reads that list and the image as they stand at the
 * call, so ask again after the mods have changed anything. RunHostEntry enters one listed address
 * with the stack that kind of entry expects.
 */
#include "hostsim/host/HostFrame.h"

#include <cstring>

#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/WorldLayout.h"

namespace hostsim {
namespace {

// Routines the host was given by name (HostNamedRoutine), in the order received.
struct NamedRoutine {
    std::string name;
    uint32_t routine;
};

std::vector<NamedRoutine>& Named() {
    static std::vector<NamedRoutine> named;
    return named;
}

}  // namespace

void PrepareHostFrame() {
    Named().clear();
    // The host keeps each named routine it is given (EAX = name, EDI = routine).
    SetHandler(host::stage::NamedRoutine, [](const HostCall& c) {
        const char* name = reinterpret_cast<const char*>(static_cast<uintptr_t>(c.regs.eax));
        // The routine's address is its identity: a second registration under another name is
        // dropped and the first name stays, so the frame does not run it twice.
        for (const NamedRoutine& n : Named())
            if (n.routine == c.regs.edi) return 0u;
        Named().push_back({name ? std::string(name) : std::string(), c.regs.edi});
        return 0u;
    });
    PlaceLanding(world::RelayReturn);
    HostCueObject& cueObject = HostRef(world::CueObject);
    cueObject.positioned = world::CuePositioned;
    cueObject.state = &HostRef(world::CueState);
    HostCueObject& windowObject = HostRef(world::WindowObject);
    windowObject.positioned = world::WindowPositioned;
    windowObject.state = &HostRef(world::WindowState);

    HostCueState& cue = HostRef(world::CueState);
    cue.kind = 15;
    cue.playerNumber = 0;   // player 1
    cue.event = 34;
    HostCueState& window = HostRef(world::WindowState);
    window.flagIndex = 2;
    window.selector = 1;
    window.number = 8;
}

std::vector<HostEntry> HostFrameEntries() {
    std::vector<HostEntry> out;
    // Read from the image at each call, so an operand that was overwritten yields the new routine.
    out.push_back({"host routine stored at 0x54D3AB", HostRef<uint32_t>(host::garden::TableHookOperand)});
    out.push_back({"host call at 0x54D3F4", host::garden::RelayCallSite});
    out.push_back({"host routine 0x44F7C0", host::stage::PlayerCueStart});
    out.push_back({"host routine 0x717840", host::stage::CueWindowStart});
    out.push_back({"host routine 0x728D70", host::stage::PassThroughStart});
    for (const NamedRoutine& n : Named()) out.push_back({"routine named \"" + n.name + "\"", n.routine});
    return out;
}

void SetHostFrameInputs(float windowValue) { HostRef(world::WindowState).windowValue = windowValue; }

void RunHostEntry(const HostEntry& e) {
    // This entry is a call instruction inside host code, so it is run in place and gets no
    // argument.
    if (e.entry == host::garden::RelayCallSite) {
        HostRun(e.entry, SentinelRegs(), {});
        return;
    }
    // Everything but the player cue routine gets the window object, named routines included.
    const HostAddress object = (e.entry == host::stage::PlayerCueStart ? world::CueObject : world::WindowObject).address;
    HostCallRoutine(e.entry, {object}, SentinelRegs());
}

}  // namespace hostsim
