// The folders of a mods folder as the loader finds them: which to run, which not and why; and
// which of them hold the same DLL.
#pragma once
#include <string>
#include <vector>

#include "hostsim/record/ModManifest.h"

namespace hostsim {

// The folders to run, by their UTF-8 names: those named in runFirst in that order, then the
// others by name. Every other folder goes to skipped, by name, with its reason: a name Windows
// cannot open, a symbolic link back to the mods folder or above it, a name without an ANSI
// form (Init gets its path in the ANSI code page), no mod.ini. Files and folders whose names
// start with a dot (a tool's own) are not mods and are not listed. Folders are listed and
// opened by their wide names.
std::vector<std::string> ListModFolders(const std::string& mods, const std::vector<std::string>& runFirst,
                                        std::vector<SkippedFolder>& skipped);

// Why Windows cannot open a file or folder of this name, "" when it can.
std::string WindowsNameProblem(const std::wstring& name);

// A mod folder's name and its DLL's path.
struct FolderDll {
    std::string folder, dll;
};
// The folders whose DLLs hold the same bytes, each group in the given order. DLLs of one size
// are compared a chunk at a time, so no DLL is held whole.
std::vector<std::vector<std::string>> SameDlls(const std::vector<FolderDll>& dlls);

}  // namespace hostsim
