// The loader's services table as the simulated loader hands it to Init: every slot records
// its calls, attributed to the mod whose Init is running.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ModLoader.h"
#include "hostsim/record/Recorder.h"

namespace hostsim {

// The active recorder's service calls.
const std::vector<ServiceCall>& ServiceCalls();
void ClearServiceCalls();

const LoaderServices* Services();
void SetCurrentModName(const std::string& name);   // the active recorder's mod: attributes service calls

}  // namespace hostsim
