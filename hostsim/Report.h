// Runs mods in the simulated host and records what they do, for the main job's report.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hostsim/HostCode.h"
#include "hostsim/HostImage.h"
#include "hostsim/ModLoader.h"
#include "hostsim/PlayScript.h"

namespace hostsim {

// What one piece of code did: the host routines it called and the host bytes it changed.
struct Effect {
    std::vector<HostCall> calls;
    std::vector<std::string> callTexts;   // DescribeCall of each, made while the mod was loaded
    std::vector<ChangedRange> writes;
    bool Empty() const { return calls.empty() && writes.empty(); }
};

// Host code of the frame that reached the mod's code (a hook, a patched call, a routine it
// handed over), and what it did.
struct HostEntryRecord {
    std::string what;
    Effect effect;
};

// Host values read after each frame, for the visual report.
struct FrameProbe {
    uint32_t colourWord = 0;
    uint32_t distanceColour[2] = {0, 0};
    float cameraY = 0;
    float speed = 0;        // player 1's speed x as the script set it
};

struct FrameRecord {
    int index = 0;
    std::string label;
    FrameProbe probe;
    std::vector<HostCall> calls;        // made by OnFrame
    std::vector<std::string> callTexts;
    std::vector<ChangedRange> writes;   // host bytes OnFrame changed
    std::vector<HostEntryRecord> hostEntries;
};

struct ModRun {
    std::string folder, name, error;
    ModIni ini;
    uint32_t preferredBase = 0, loadedBase = 0;
    std::vector<std::string> exports;
    ModDescriptor info{};
    bool hasOnFrame = false;
    std::vector<CodeWrite> loadWrites;       // host code changed while the DLL was loading
    std::vector<CodeWrite> codeWrites;       // made by Init
    std::vector<ChangedRange> dataWrites;    // host data changed by Init, code writes left out
    std::vector<HostCall> initCalls;
    std::vector<std::string> initCallTexts;
    std::vector<ServiceCall> services;
    std::vector<FrameRecord> frames;
    std::vector<CodeWrite> unloadWrites;     // made while the DLL was being unloaded
};

// Loads one mod folder into a freshly built host, runs Init and the script, unloads.
ModRun RunMod(const std::string& folder, const std::vector<FrameState>& script);

// Every host byte that more than one mod wrote, with what each wrote there.
struct ConflictWrite {
    std::string mod;
    bool code = false;                // through a code patch, or a plain store
    std::vector<uint8_t> bytes;       // the mod's last value of the range
};
struct Conflict {
    HostAddress start = 0;
    uint32_t length = 0;
    std::vector<ConflictWrite> writers;
};

// Which mod wrote a host byte, and how.
struct ByteOwner {
    std::string mod;
    bool code = false;
    uint8_t value = 0;   // the last value the mod left there
};

struct CombinedRun {
    std::vector<std::string> mods;    // in load order
    std::vector<std::string> errors;
    std::map<HostAddress, std::vector<ByteOwner>> owners;   // every byte any mod wrote
    std::vector<Conflict> conflicts;
};

// Loads all mod folders into one host as the game's loader would (load all, then Init each
// in order), plays the script, and records which mod wrote each host byte.
CombinedRun RunTogether(const std::vector<std::string>& folders, const std::vector<FrameState>& script);

void PrintConflicts(const CombinedRun& run, FILE* out);

void PrintReport(const ModRun& run, FILE* out);

// How a recorded host call reads, e.g. HostLoadLightFile(ECX="stg22_light.bin").
std::string DescribeCall(const HostCall& call);

// Mod-specific sections after the common ones (ReportExtras.cpp).
void PrintModExtras(const ModRun& run, FILE* out);

std::string HexBytes(const std::vector<uint8_t>& bytes, size_t limit = 16);

}  // namespace hostsim
