// The simulated host as the mods find it: routines, code at the patched sites, records.
#pragma once
#include <cstdint>
#include <string>

#include "framework/HostAddresses.h"
#include "hostsim/host/WorldLayout.h"

namespace hostsim {

// Clears the host range and lays out the host: every routine the mods call or detour, the
// original instruction bytes at every site the mods patch, and the host's own records.
// Player records exist but the player pointers are null until SetPlayerPresent.
void BuildHostWorld();

void SetPlayerPresent(int player, bool present);   // player 0 or 1

// Address HostLookupData gives for a name, 0 for an unknown name.
HostAddress LookupDataObject(const std::string& name);

}  // namespace hostsim
