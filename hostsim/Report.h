// Runs mods in the simulated host and records what they do, for the main job's report.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/HostCode.h"
#include "hostsim/HostImage.h"
#include "hostsim/ModLoader.h"
#include "hostsim/PlayScript.h"

namespace hostsim {

struct FrameRecord {
    int index = 0;
    std::string label;
    std::vector<HostCall> calls;
    std::vector<ChangedRange> writes;   // host bytes the mod changed during the frame
};

struct ModRun {
    std::string folder, name, error;
    ModIni ini;
    uint32_t preferredBase = 0, loadedBase = 0;
    std::vector<std::string> exports;
    ModDescriptor info{};
    bool hasOnFrame = false;
    std::vector<CodeWrite> codeWrites;       // made by Init (and static initialisation)
    std::vector<ChangedRange> dataWrites;    // host data changed by Init, code writes left out
    std::vector<HostCall> initCalls;
    std::vector<ServiceCall> services;
    std::vector<FrameRecord> frames;
    std::vector<CodeWrite> unloadWrites;     // made while the DLL was being unloaded
};

// Loads one mod folder into a freshly built host, runs Init and the script, unloads.
ModRun RunMod(const std::string& folder, const std::vector<FrameState>& script);

void PrintReport(const ModRun& run, FILE* out);

// How a recorded host call reads, e.g. HostLoadLightFile(ECX="stg22_light.bin").
std::string DescribeCall(const HostCall& call);

// Mod-specific sections after the common ones (ReportExtras.cpp).
void PrintModExtras(const ModRun& run, FILE* out);

std::string FolderName(const std::string& folder);

std::string HexBytes(const std::vector<uint8_t>& bytes, size_t limit = 16);

}  // namespace hostsim
