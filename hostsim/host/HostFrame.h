// The host's own work in a frame of play that reaches code the mods changed: the garden's
// table routine and point call, the three detoured routines, and routines handed to the
// host by name (the host runs them once per frame, as it runs its objects).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostAddresses.h"

namespace hostsim {

// One piece of host code that the frame runs, with the code address it entered.
struct HostEntry {
    std::string what;
    HostAddress entry;
};

// Lays out the host records used by the frame work; called by BuildHostWorld.
void PrepareHostFrame();

// The entries the host frame runs, in order (some only when the mods installed them).
std::vector<HostEntry> HostFrameEntries();

// The value the host keeps in the window record's state this frame.
void SetHostFrameInputs(float windowValue);

// Runs one entry as host code would.
void RunHostEntry(const HostEntry& entry);

}  // namespace hostsim
