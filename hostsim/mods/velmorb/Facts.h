// What velmorb's inspection records while the mod is loaded (hostsim/mods/velmorb/Profile.cpp)
// for its report sections: the config.ini Init read, explained by velmorb-config's code, and
// the embedded and host physics tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostRecords.h"
#include "velmorb/ConfigCheck.h"

namespace hostsim {

struct VelmorbFacts {
    std::vector<uint8_t> embeddedTable;         // resource MISC 101 of the loaded DLL
    std::vector<HostPhysicsRecord> hostTable;   // HostPhysicsTable after the run
    // The config.ini Init read, explained by velmorb-config's code right after Init.
    bool configOpened = false;                  // Init tried to open it
    std::string configText;                     // its bytes
    ConfigExplanation config;
};

}  // namespace hostsim
