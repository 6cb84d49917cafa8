// The loader's services table as the simulated loader hands it to Init: every slot records
// its calls, attributed to the mod whose Init is running.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ModLoader.h"

namespace hostsim {

// A call a mod made to one of the loader's service slots.
struct ServiceCall {
    std::string module;        // mod folder name
    uint32_t slotOffset;       // byte offset in LoaderServices
    std::string slot;          // slot name
    uint32_t args[2];
    std::string texts[2];      // SubstituteFile paths
    std::vector<uint8_t> record;  // start record bytes, as they were during the call
    uint64_t sequence;
};

const std::vector<ServiceCall>& ServiceCalls();
void ClearServiceCalls();

const LoaderServices* Services();
void SetCurrentModName(const std::string& name);   // attributes service calls

}  // namespace hostsim
