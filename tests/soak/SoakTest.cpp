// Long play: kestrun's and velmorb's OnFrame and velmhaven's two hooks, frame after frame,
// over random host state (stages, modes, missing players, wild positions and speeds, NaN and
// infinities, random buttons and actions). Nothing may crash, the mods may write only the
// host fields they own, and the bytes they hold on the heap may not grow.
//
// Three checks on writes, from cheap to thorough:
// - every frame, guard bytes (a pattern in the unused, zero bytes of and around the records
//   the mods write) must still hold the pattern;
// - every kExactEvery frames, the whole host range is compared just before and just after
//   the mods' part of the frame: every changed byte must lie in a field the mods own;
// - the same comparison between those frames checks everything else that changed lies in
//   fields the mods own or the host state this test sets.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostFrame.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/worker/Session.h"
#include "hostsim/host/PlayScript.h"

using namespace hostsim;

namespace {

constexpr int kExactEvery = 100;
constexpr uint8_t kGuard = 0xCB;

struct Range {
    HostAddress start;
    uint32_t size;
    const char* what;
};

const HostAddress kEntities[2] = {world::PlayerEntity1.address, world::PlayerEntity2.address};
const HostAddress kMotions[2] = {world::PlayerMotion1.address, world::PlayerMotion2.address};
const HostAddress kButtons[2] = {host::stage::ControllerP1.address, host::stage::ControllerP2.address};

// A field of a host record, as a range.
#define FIELD_AT(base, Record, member) (base) + offsetof(Record, member), sizeof(Record::member)

// The host fields the mods write during play (stage lighting, play adjustments, character
// rules, camera lift).
std::vector<Range> ModFields() {
    std::vector<Range> r = {
        {host::GameMode.address, 2, "game mode"},
        {host::stage::ColourWord.address, 4, "colour word"},
        {FIELD_AT(host::Camera.address, HostCameraRecord, field00), "camera field +0"},
        {host::Camera.address + offsetof(HostCameraRecord, x), 12, "camera position"},
    };
    for (int rec = 0; rec < 2; ++rec)
        r.push_back({world::DistanceRecords[rec].address + offsetof(HostDistanceColourRecord, colour), 12, "distance colour"});
    for (int p = 0; p < 2; ++p) {
        r.push_back({FIELD_AT(kEntities[p], HostEntityRecord, field04), "entity +4"});
        r.push_back({FIELD_AT(kEntities[p], HostEntityRecord, field0C), "entity +0x0C"});
        r.push_back({kEntities[p] + offsetof(HostEntityRecord, x), 12, "entity position"});
        r.push_back({kMotions[p] + offsetof(HostMotionRecord, speedX), 8, "motion speeds"});
    }
    return r;
}

// What this test itself sets before each frame.
std::vector<Range> StateFields() {
    std::vector<Range> r = {
        {host::GameMode.address, 2, "game mode"},
        {host::StageId.address, 2, "stage"},
        {host::CharacterNumber.address, 4, "character number"},
        {host::PlayerEntity.address, 8, "entity pointers"},
        {host::PlayerMotion.address, 8, "motion pointers"},
        {host::Camera.address + offsetof(HostCameraRecord, x), 12, "camera position"},
        {host::stage::ColourPhase.address, 2, "colour phase and step"},
        {FIELD_AT(world::WindowState.address, HostCueState, windowValue), "window value"},
    };
    for (int p = 0; p < 2; ++p) {
        r.push_back({kEntities[p], sizeof(HostEntityRecord), "entity"});
        r.push_back({FIELD_AT(kMotions[p], HostMotionRecord, character), "motion character"});
        r.push_back({kMotions[p] + offsetof(HostMotionRecord, speedX), 8, "motion speeds"});
        r.push_back({kButtons[p], sizeof(HostController), "buttons"});
    }
    return r;
}

bool Inside(const std::vector<Range>& ranges, HostAddress a) {
    for (const Range& r : ranges)
        if (a >= r.start && a - r.start < r.size) return true;
    return false;
}

// First changed byte outside the ranges, described; "" when there is none.
std::string Outside(const std::vector<ChangedRange>& changes, const std::vector<Range>& a,
                    const std::vector<Range>& b = {}) {
    for (const ChangedRange& c : changes)
        for (uint32_t i = 0; i < c.after.size(); ++i) {
            const HostAddress at = c.start + i;
            if (c.before[i] == c.after[i] || Inside(a, at) || Inside(b, at)) continue;
            char text[160];
            std::snprintf(text, sizeof text, "host byte 0x%X changed from 0x%02X to 0x%02X (%s)", at, c.before[i],
                          c.after[i], PlaceName(at).c_str());
            return text;
        }
    return "";
}

// Guard bytes: the zero bytes of each area that neither the mods nor this test write.
struct Guards {
    std::vector<HostAddress> bytes;

    void Lay(HostAddress start, uint32_t size, const std::vector<Range>& mod, const std::vector<Range>& state) {
        for (HostAddress a = start; a < start + size; ++a)
            if (!Inside(mod, a) && !Inside(state, a) && Host<uint8_t>(a) == 0) {
                Host<uint8_t>(a) = kGuard;
                bytes.push_back(a);
            }
    }
    HostAddress Broken() const {
        for (HostAddress a : bytes)
            if (Host<uint8_t>(a) != kGuard) return a;
        return 0;
    }
};

// The mods' own heap use: their imports of the C runtime's allocation calls are pointed at
// counting versions, so the live bytes they hold are known exactly.
namespace heap {
using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
using FreeFn = void(__cdecl*)(void*);
using MsizeFn = size_t(__cdecl*)(void*);
MallocFn realMalloc;
CallocFn realCalloc;
ReallocFn realRealloc;
FreeFn realFree;
MsizeFn realMsize;
long long live = 0;
uint64_t calls = 0;

size_t SizeOf(void* p) { return p ? realMsize(p) : 0; }
void* __cdecl Malloc(size_t n) {
    void* p = realMalloc(n);
    live += static_cast<long long>(SizeOf(p));
    ++calls;
    return p;
}
void* __cdecl Calloc(size_t n, size_t m) {
    void* p = realCalloc(n, m);
    live += static_cast<long long>(SizeOf(p));
    ++calls;
    return p;
}
void* __cdecl Realloc(void* old, size_t n) {
    const size_t before = SizeOf(old);
    void* p = realRealloc(old, n);
    if (p || n == 0) live += static_cast<long long>(SizeOf(p)) - static_cast<long long>(before);
    ++calls;
    return p;
}
void __cdecl Free(void* p) {
    live -= static_cast<long long>(SizeOf(p));
    ++calls;
    realFree(p);
}

// Points one msvcrt import of a module at a replacement; false if the module has no such import.
bool Redirect(HMODULE module, const char* function, void* to) {
    return hostsim::RedirectImport(module, "msvcrt.dll", function, to) > 0;
}

// Returns how many of the four calls the module imports (a mod that allocates nothing may
// import none).
int Count(HMODULE module) {
    HMODULE crt = GetModuleHandleA("msvcrt.dll");
    realMalloc = reinterpret_cast<MallocFn>(reinterpret_cast<void*>(GetProcAddress(crt, "malloc")));
    realCalloc = reinterpret_cast<CallocFn>(reinterpret_cast<void*>(GetProcAddress(crt, "calloc")));
    realRealloc = reinterpret_cast<ReallocFn>(reinterpret_cast<void*>(GetProcAddress(crt, "realloc")));
    realFree = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(crt, "free")));
    realMsize = reinterpret_cast<MsizeFn>(reinterpret_cast<void*>(GetProcAddress(crt, "_msize")));
    return Redirect(module, "malloc", reinterpret_cast<void*>(&Malloc)) +
           Redirect(module, "calloc", reinterpret_cast<void*>(&Calloc)) +
           Redirect(module, "realloc", reinterpret_cast<void*>(&Realloc)) +
           Redirect(module, "free", reinterpret_cast<void*>(&Free));
}
}  // namespace heap

// Random host state, with runs: a stage and mode hold for a while so that the mods' per-stage
// counters and latches get to act, while the players' values change every frame.
class HostChaos {
public:
    explicit HostChaos(uint32_t seed) : rng_(seed) {}

    void Next(FrameState& s) {
        if (Chance(1.0 / 300) || s.label.empty()) {
            s.label = "run";
            s.stage = static_cast<int16_t>(Int(-5, 80));
            s.mode = Chance(0.7) ? 16 : static_cast<int16_t>(Int(0, 25));
            s.characterNumber = Chance(0.9) ? Int(0, 7) : Int(-3, 40);
            for (PlayerState& p : s.players) p.character = static_cast<int8_t>(Chance(0.9) ? Int(0, 7) : Int(-128, 127));
        }
        if (Chance(0.005)) s.mode = static_cast<int16_t>(Int(0, 25));   // a mode change inside a run
        if (Chance(0.03)) s.mode = 16;
        for (int i = 0; i < 2; ++i) {
            PlayerState& p = s.players[i];
            if (Chance(0.01)) p.present = Chance(i == 0 ? 0.85 : 0.35);
            p.action = static_cast<int8_t>(Chance(0.8) ? Int(0, 75) : Int(-128, 127));
            p.x = Position(p.x);
            p.y = Position(p.y);
            p.z = Position(p.z);
            p.speedX = Speed();
            p.speedY = Speed();
            p.buttonsA = Buttons();
            p.buttonsB = Buttons();
        }
        s.setCamera = Chance(0.5);
        s.cameraX = Position(s.cameraX);
        s.cameraY = Position(s.cameraY);
        s.cameraZ = Position(s.cameraZ);
        s.colourPhase = static_cast<int8_t>(Int(-2, 9));
        s.colourStep = static_cast<int8_t>(Int(-128, 127));
    }

    // What FrameState does not carry: the entity fields the rules test, and pointers that are
    // present for one record but not the other.
    void Extra() {
        for (int i = 0; i < 2; ++i) {
            HostEntityRecord& e = HostRef<HostEntityRecord>(kEntities[i]);
            e.field04 = static_cast<int16_t>(Chance(0.5) ? Int(0, 12) : Int(-32768, 32767));
            e.field08 = Chance(0.5) ? Int(0, 12) : static_cast<int32_t>(rng_());
            e.field0C = static_cast<int32_t>(rng_());
            e.field10 = Chance(0.5) ? Int(0, 12) : static_cast<int32_t>(rng_());
            if (Chance(0.02)) HostRef(host::PlayerEntity)[i] = Chance(0.5) ? &e : nullptr;
            if (Chance(0.02)) HostRef(host::PlayerMotion)[i] = Chance(0.5) ? &HostRef<HostMotionRecord>(kMotions[i]) : nullptr;
        }
    }

private:
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int32_t Int(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }
    float Special() {
        static const float values[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f,
                                       1.0f, 8.0f, 13.0f, -3.35f};
        return values[Int(0, sizeof values / sizeof values[0] - 1)];
    }
    float Position(float last) {
        if (Chance(0.05)) return Special();
        if (Chance(0.1)) return std::uniform_real_distribution<float>(-5000, 5000)(rng_);
        if (!std::isfinite(last) || std::fabs(last) > 1e6f) last = 0;
        return last + std::uniform_real_distribution<float>(-20, 20)(rng_);
    }
    float Speed() {
        if (Chance(0.1)) return Special();
        return std::uniform_real_distribution<float>(-20, 20)(rng_);
    }
    uint32_t Buttons() {
        if (Chance(0.5)) return 0;
        if (Chance(0.5)) return static_cast<uint32_t>(rng_());
        static const uint32_t bits[] = {0x200, 0x400, 0x2, 0x4, 0x402, 0x204};
        return bits[Int(0, 5)];
    }

    std::mt19937 rng_;
};

uint64_t FramesToRun() {
    const char* env = std::getenv("SOAK_FRAMES");
    return env && *env ? std::strtoull(env, nullptr, 10) : SOAK_DEFAULT_FRAMES;
}

uint32_t Seed() {
    const char* env = std::getenv("SOAK_SEED");
    return env && *env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20240601u;
}

TEST(Soak, ModsSurviveLongRandomPlayAndWriteOnlyTheirOwnFields) {
    BuildHostWorld();
    Session session(ActiveRecorder());
    for (const char* name : {"velmhaven", "kestrun", "velmorb"}) {
        const Result<SessionMod*> loaded = session.Load(std::string(DIST_DIR) + "/" + name);
        ASSERT_TRUE(loaded) << name << ": " << loaded.error();
    }
    for (SessionMod& m : session.mods) ASSERT_TRUE(session.Init(m)) << m.mod->name;
    int counted = 0;
    for (const SessionMod& m : session.mods) counted += heap::Count(m.mod->module);
    ASSERT_GT(counted, 0) << "no mod imports the C runtime's allocation calls";
    ASSERT_TRUE(session.mods[1].mod->HasOnFrame());
    ASSERT_TRUE(session.mods[2].mod->HasOnFrame());

    // The garden's two entries: the routine patched into 0x54D3AB and the call at 0x54D3F4.
    std::vector<HostEntry> garden;
    for (const HostEntry& e : HostFrameEntries())
        if (e.entry == host::garden::RelayCallSite ||
            e.what.find("0x54D3AB") != std::string::npos)
            garden.push_back(e);
    ASSERT_EQ(garden.size(), 2u);
    ASSERT_NE(garden[0].entry, 0u) << "velmhaven did not patch 0x54D3AB";

    const std::vector<Range> mod = ModFields(), state = StateFields();
    Guards guards;
    for (HostAddress e : kEntities) guards.Lay(e, 0x100, mod, state);
    for (HostAddress m : kMotions) guards.Lay(m, 0x100, mod, state);
    guards.Lay(host::Camera.address - 0x40, sizeof(HostCameraRecord) + 0x80, mod, state);
    guards.Lay(world::DistanceRecords.address - 0x40, sizeof(HostDistanceColourRecord[2]) + 0x80, mod, state);
    guards.Lay(host::stage::ColourWord.address - 0x40, 0x84, mod, state);
    guards.Lay(host::StageId.address - 0x40, host::GameMode.address - host::StageId.address + 0x42, mod, state);
    guards.Lay(host::PlayerEntity.address - 0x20, 0x48, mod, state);
    guards.Lay(host::PlayerMotion.address - 0x20, 0x48, mod, state);
    for (HostAddress b : kButtons) guards.Lay(b - 0x10, 0x2C, mod, state);
    ASSERT_GT(guards.bytes.size(), 1000u);

    const uint64_t frames = FramesToRun();
    HostChaos chaos(Seed());
    FrameState s;
    ImageShadow shadow;
    long long heapAfterWarmUp = 0;
    const uint64_t warmUp = frames < 4000 ? frames / 4 : 1000;
    uint64_t exactChecks = 0, playFrames = 0, modBytes = 0;
    std::vector<uint64_t> byField(mod.size(), 0);
    const uint32_t landing = LandingAddress();

    for (uint64_t f = 0; f < frames; ++f) {
        chaos.Next(s);
        const bool exact = f % kExactEvery == 0;
        std::string between;
        bool gardenCalledOn = false;
        // The frame as every session plays it: the mods' OnFrame, then the host code reaching them.
        session.Frame(s, 1, [&](const SessionMod* m, StepKind, const std::string& entry) {
            if (!m) {
                chaos.Extra();
                playFrames += HostRef(host::GameMode) == 16;
                if (exact) between = Outside(shadow.Take(), mod, state);
            } else if (entry.find("0x54D3") != std::string::npos) {
                gardenCalledOn = gardenCalledOn || !CallsTo(host::garden::TableRoutine).empty() ||
                                 !CallsTo(host::garden::PointRoutine).empty();
            }
        });
        ASSERT_EQ(between, "") << "between frames " << (f >= kExactEvery ? f - kExactEvery : 0) << " and " << f;
        // The garden's entries reached velmhaven's hook and relay, which call on to the host.
        if (f == 0) {
            ASSERT_TRUE(gardenCalledOn);
        }
        for (const SessionMod& m : session.mods) ASSERT_FALSE(m.faulted) << m.mod->name << " faulted in frame " << f;
        if (exact) {
            const std::vector<ChangedRange> changes = shadow.Take();
            const std::string stray = Outside(changes, mod);
            ASSERT_EQ(stray, "") << "in frame " << f;
            ++exactChecks;
            for (const ChangedRange& c : changes)
                for (size_t i = 0; i < c.after.size(); ++i)
                    if (c.before[i] != c.after[i]) {
                        ++modBytes;
                        for (size_t r = 0; r < mod.size(); ++r)
                            if (c.start + i >= mod[r].start && c.start + i - mod[r].start < mod[r].size) ++byField[r];
                    }
        }
        const HostAddress broken = guards.Broken();
        ASSERT_EQ(broken, 0u) << "guard byte at 0x" << std::hex << broken << " changed in frame " << std::dec << f;
        // The host's call log has a fixed capacity; empty it before it fills.
        if (Calls().size() > 1000) ClearCalls();
        if (f + 1 == warmUp) heapAfterWarmUp = heap::live;
    }
    ASSERT_EQ(Outside(shadow.Take(), mod, state), "");
    const long long heapAtEnd = heap::live;
    EXPECT_LE(heapAtEnd, heapAfterWarmUp) << "heap grew by " << (heapAtEnd - heapAfterWarmUp) << " bytes after "
                                          << warmUp << " frames of warm-up";
    EXPECT_EQ(LandingAddress(), landing);
    // The exact checks must have seen the mods at work, or they prove nothing.
    EXPECT_GT(modBytes, 0u);
    std::printf("soak: %llu frames (%llu in play mode), %llu exact checks saw %llu bytes written by the mods, "
                "%zu guard bytes, mods' heap %lld -> %lld bytes over %llu allocation calls\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(playFrames),
                static_cast<unsigned long long>(exactChecks), static_cast<unsigned long long>(modBytes),
                guards.bytes.size(), heapAfterWarmUp, heapAtEnd, static_cast<unsigned long long>(heap::calls));
    std::string fields;
    for (size_t r = 0; r < mod.size(); ++r)
        if (byField[r]) fields += " " + std::string(mod[r].what) + ":" + std::to_string(byField[r]);
    std::printf("soak: changed bytes by field:%s\n", fields.c_str());
    // The counters do see the mods' calls: velmorb frees its name tables when it is unloaded.
    const uint64_t callsBeforeUnload = heap::calls;
    session.UnloadLast();   // velmorb
    EXPECT_GT(heap::calls, callsBeforeUnload);
    EXPECT_LT(heap::live, heapAtEnd);
}

}  // namespace
