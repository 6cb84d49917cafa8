// Host code: recording routines at host routine addresses, and running code as the host does.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/HostAddresses.h"
#include "hostsim/record/Events.h"
#include "hostsim/host/HostCpu.h"

namespace hostsim {

using RoutineHandler = std::function<uint32_t(const HostCall&)>;

// A routine that records each call and returns (EAX) what its handler or fixed value says.
// It removes popBytes of arguments itself (0: the caller removes them).
void PlaceRoutine(HostAddress at, const std::string& name, uint32_t popBytes = 0);

// A routine whose first 6 bytes are the ordinary prologue 55 8B EC 83 EC 08 and whose body
// then records the call like PlaceRoutine. A detour copies those bytes.
void PlacePrologueRoutine(HostAddress at, const std::string& name);

// A jump to the landing: reaching this address ends a HostRun.
void PlaceLanding(HostAddress at);

void SetReturn(HostAddress routine, uint32_t eax);
void SetHandler(HostAddress routine, RoutineHandler handler);
void SetPopBytes(HostAddress routine, uint32_t popBytes);

// The active recorder's calls (hostsim/record/Recorder.h), oldest first.
const std::vector<HostCall>& Calls();
std::vector<HostCall> CallsTo(HostAddress routine);
void ClearCalls();
uint64_t NextSequence();   // the active recorder's, for watchers whose events merge with its logs

// Forgets all routines, handlers and calls.
void ResetRoutines();

// Runs code from entry with the given registers and stack words (words[0] at the entry ESP)
// until it reaches the landing.
struct RunResult {
    CpuRegs out;
    uint32_t entryEsp;
    uint32_t landingStack[8];
    // ESP at the landing relative to the entry ESP, in bytes.
    int32_t EspDelta() const { return static_cast<int32_t>(out.esp - entryEsp); }
};
RunResult HostRun(HostAddress entry, const CpuRegs& in, const std::vector<uint32_t>& words);

// Calls entry as host code calls a routine: return address, then the arguments.
RunResult HostCallRoutine(HostAddress entry, const std::vector<uint32_t>& args, const CpuRegs& in = {});

uint32_t LandingAddress();

// Registers with recognisable values, for checking what code keeps.
CpuRegs SentinelRegs();

}  // namespace hostsim
