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
