/*
 * Runs the mod against a host image one frame at a time and turns what it did into a log. The
 * constructor builds the host world, loads and initialises the mod and names eight words to watch.
 * Each Frame() then applies the state, keeps the watch armed just around the mod's step, and sorts
 * the recorded stores and host calls into the log's lists. What the host holds afterwards is
 * copied back into the state, so each frame starts from the one before.
 */
#include "tests/kestrun_frames/Scenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/HostAccess.h"
#include "hostsim/host/HostImage.h"

namespace frames {

int FrameLog::RecordStores(HostAddress record, uint32_t field) const {
    int n = 0;
    for (const watch::Store& s : recordStores) n += s.address == record + field;
    return n;
}

namespace {
int liveScenarios = 0;   // a second load of the DLL would share the first one's state
}

Scenario::Scenario() {
    // The count goes up even when construction is refused, because the destructor lowers it either
    // way. The mod pointer then stays null and Frame() returns empty logs.
    if (liveScenarios++ > 0) {
        loadError = "another Scenario is still alive";
        ADD_FAILURE() << loadError;
        return;
    }
    hostsim::BuildHostWorld();
    run = std::make_unique<hostsim::RecordedSession>();
    const hostsim::Result<hostsim::SessionMod*> loaded = run->session.Load(KESTRUN_DIST);
    loadError = loaded.error();
    mod = loaded ? *loaded : nullptr;
    if (mod) {
        if (!run->session.Init(*mod)) ADD_FAILURE() << "kestrun's Init faulted: " << run->recorder.faults.back().kind;
        modStart = mod->mod->loadedBase;
        modEnd = mod->mod->loadedBase + mod->mod->imageSize;
    }
    std::vector<uint32_t> watched = {host::stage::ColourWord.address, host::GameMode.address};
    for (HostAddress r : {Record0, Record1})
        for (uint32_t f : {kColour, kFar, kNear}) watched.push_back(r + f);
    watch::SetWatched(watched);
    state.mode = 16;
}

Scenario::~Scenario() {
    // The watched pages must be writable again before the session is torn down.
    watch::Disarm();
    run.reset();
    --liveScenarios;
}

FrameLog Scenario::Frame() {
    FrameLog log;
    // After a failed load or an earlier fault, a frame gives an empty log and leaves the state and
    // frame number alone.
    if (!mod || mod->faulted) return log;
    run->session.FrameWithoutHostEntries(state, ++frame, [&](const hostsim::SessionMod* m, hostsim::StepKind, const std::string&) {
        if (!m) {   // the state is in the host; OnFrame comes next
            for (int i = 0; i < 2; ++i)
                if (motionMissing[i]) HostRef(host::PlayerMotion)[i] = nullptr;
            // Stores made while applying the state or nulling the pointers are not the mod's, so
            // the log is emptied and armed only now.
            watch::Clear();
            watch::Arm();
            return;
        }
        watch::Disarm();
        log.calls = hostsim::Calls();
    });
    if (mod->faulted) ADD_FAILURE() << "kestrun's OnFrame faulted in frame " << frame << ": " << run->recorder.faults.back().kind;

    for (const watch::Store& s : watch::Stores()) {
        if (s.address == host::stage::ColourWord.address) {
            log.colourWords.push_back(s.value);
            // A store holds 32 bits but the mode is a half-word, so the cast drops the two bytes
            // that follow it.
            log.colourWordStores.push_back(s);
        }
        else if (s.address == host::GameMode.address) log.modeStores.push_back(static_cast<uint16_t>(s.value));
        else log.recordStores.push_back(s);
    }
    for (const hostsim::HostCall& c : log.calls) {
        if (c.routine == host::stage::LoadLightFile) {
            log.lightFiles.emplace_back(reinterpret_cast<const char*>(static_cast<uintptr_t>(c.regs.ecx)));
        } else if (c.routine == host::stage::CueRoutine) {
            log.cues.push_back({c.regs.esi, c.args[0] == 0 && (c.args[1] & 0xFF) == 0 && (c.args[2] & 0xFF) == 0});
        } else if (c.routine == host::stage::NamedRoutine) {
            const char* name = reinterpret_cast<const char*>(static_cast<uintptr_t>(c.regs.eax));
            // edi must point into the mod's loaded image, end excluded. A call under another name
            // counts as bad too.
            const bool ok = std::strcmp(name, "LockCam") == 0 && c.regs.edi >= modStart && c.regs.edi < modEnd &&
                            c.regs.ecx == 0 && (c.args[0] & 0xFF) == 0;
            (ok ? log.lockCamCalls : log.badLockCamCalls)++;
        }
    }
    // The host keeps what the mod left.
    const HostEntityRecord* entities[2] = {&HostRef(hostsim::world::PlayerEntity1), &HostRef(hostsim::world::PlayerEntity2)};
    // Taken from the records themselves, since motionMissing may have nulled the pointers in
    // PlayerMotion.
    const HostMotionRecord* motions[2] = {&HostRef(hostsim::world::PlayerMotion1), &HostRef(hostsim::world::PlayerMotion2)};
    for (int i = 0; i < 2; ++i) {
        hostsim::PlayerState& p = state.players[i];
        p.x = entities[i]->x;
        p.y = entities[i]->y;
        p.z = entities[i]->z;
        p.speedX = motions[i]->speedX;
        p.speedY = motions[i]->speedY;
    }
    const HostCameraRecord& camera = HostRef(host::Camera);
    state.setCamera = true;
    state.cameraX = camera.x;
    state.cameraY = camera.y;
    state.cameraZ = camera.z;
    // A mode the mod wrote, such as 12, carries over, so a test must put 16 back to go on in play.
    state.mode = HostRef(host::GameMode);
    return log;
}

std::vector<FrameLog> Scenario::Frames(int n) {
    std::vector<FrameLog> out;
    for (int i = 0; i < n; ++i) out.push_back(Frame());
    return out;
}

// Changes only the state, which reaches the host with the next frame; mode, action and speeds keep
// their values.
void OnePlayer(Scenario& s, int stage, float x, float y, float z) {
    s.state.stage = static_cast<int16_t>(stage);
    s.p1().present = true;
    s.p1().x = x;
    s.p1().y = y;
    s.p1().z = z;
    s.p2().present = false;
}

float HostFloat(HostAddress a) { return HostRef<float>(a); }
int32_t HostInt(HostAddress a) { return HostRef<int32_t>(a); }
uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// Up means towards positive infinity, so Up(-20) is about -19.999998, nearer to zero, and
// Down(-20) lies further from it.
float Up(float f) { return std::nextafter(f, std::numeric_limits<float>::infinity()); }
float Down(float f) { return std::nextafter(f, -std::numeric_limits<float>::infinity()); }

}  // namespace frames
