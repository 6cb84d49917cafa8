// Writes into host code. Every write is one process-memory write of the whole patch.
#pragma once
#include <cstddef>
#include <cstdint>
#include "framework/HostAddresses.h"

void PatchBytes(HostAddress address, const void* source, size_t count);
void PatchCall(HostAddress site, uint32_t target);   // E8 rel32
void PatchJump(HostAddress site, uint32_t target);   // E9 rel32
void PatchValue(HostAddress address, uint32_t value);
void PatchNops(HostAddress address, size_t count);

// Displacement of a 5-byte call or jump at site, modulo 2^32.
constexpr uint32_t Rel32(uint32_t site, uint32_t target) { return target - (site + 5u); }

// Every patch of host code is remembered with the bytes it replaced. When the library is
// unloaded while the process goes on (FreeLibrary), its DllMain calls UndoHostPatches: newest
// first, each patched range gets its old bytes back if it still holds what this library wrote
// (a range another writer has changed since is left to that writer). No host code then leads
// into the released image, and a later load of the library finds the host's own code. At
// process exit nothing is undone.
void UndoHostPatches();

// Patches made while one of these exists are left out of the record: a code detour writes and
// puts back its own range.
class UnrecordedPatches {
public:
    UnrecordedPatches();
    ~UnrecordedPatches();
    UnrecordedPatches(const UnrecordedPatches&) = delete;
    UnrecordedPatches& operator=(const UnrecordedPatches&) = delete;
};
