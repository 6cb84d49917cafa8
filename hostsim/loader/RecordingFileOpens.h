// The files a mod opens through the C runtime (fopen, _wfopen), and the paths it opens to read
// or looks at through kernel32 (CreateFile without write access, GetFileAttributes), recorded
// on their way to the real calls: a mod's imports of them are pointed here when it is loaded.
// The main job names from these the files each mod read, or meant to read and refused.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "hostsim/record/Recorder.h"

namespace hostsim {

// The active recorder's file opens.
const std::vector<FileOpen>& FileOpens();
void ClearFileOpens();

// Redirects the module's imports of msvcrt's fopen and _wfopen, kernel32's CreateFileA/W and
// GetFileAttributesA/W.
void RecordFileOpens(HMODULE module);

}  // namespace hostsim
