// The files a mod opens through the C runtime (fopen, _wfopen), recorded on their way to the
// real calls: a mod's imports of them are pointed here when it is loaded. The main job names
// from these the files each mod read.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "hostsim/record/Recorder.h"

namespace hostsim {

// The active recorder's file opens.
const std::vector<FileOpen>& FileOpens();
void ClearFileOpens();

// Redirects the module's imports of msvcrt's fopen and _wfopen.
void RecordFileOpens(HMODULE module);

}  // namespace hostsim
