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

// A plain store into writable host data (no process-memory write), remembered like a patch.
// For host data that would otherwise keep an address of this library after it is gone.
void StoreHostData(void* address, const void* source, size_t count);

template <class T>
void StoreHost(T& at, const T& value) {
    StoreHostData(&at, &value, sizeof(T));
}

// Every patch of host code and every StoreHostData is remembered with the bytes it replaced.
// When the library is unloaded while the process goes on (FreeLibrary), its DllMain calls
// UndoHostChanges: newest first, each range gets its old bytes back if it still holds what
// this library wrote (a range another writer has changed since is left to that writer). No
// host code and no recorded host data then leads into the released image, and a later load of
// the library finds the host's own code and data. At process exit nothing is undone.
void UndoHostChanges();

// Patches made while one of these exists are left out of the record: a code detour writes and
// puts back its own range.
class UnrecordedPatches {
public:
    UnrecordedPatches();
    ~UnrecordedPatches();
    UnrecordedPatches(const UnrecordedPatches&) = delete;
    UnrecordedPatches& operator=(const UnrecordedPatches&) = delete;
};
