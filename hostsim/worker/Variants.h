// The runs of a mod over copies of its folder with some files replaced (its profile's
// FolderVariant, hostsim/worker/ModProfiles.h). A copy holds what the mod can read of its
// folder as a player has it, and nothing it does not need: the folder's own files and
// subfolders, never what a link or junction leads to (a link to a large folder, or to "..",
// would copy the world), nor FIFOs or devices (reading one blocks or has no end), and no
// more than the limits below; a folder over them is not copied and its variants do not run.
// Each copy is removed after its run, whatever the run did (RAII; a process that ended inside a
// run leaves it to the next run's RemoveEndedVariantFolders); removing never follows a link.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"
#include "hostsim/worker/ModProfiles.h"

namespace hostsim {

inline constexpr uint64_t kVariantCopyBytes = 64ull << 20;   // the folder's files, all together
inline constexpr size_t kVariantCopyEntries = 10000;         // files and folders
inline constexpr int kVariantCopyDepth = 32;                  // folders inside folders

// A mod's run over a folder: the copy, with the profile's host preparation.
using RunOverFolder = std::function<ModRun(const std::string& folder, void (*prepareHost)())>;

// Each variant run over a fresh copy of folder (the mod named mod) in the temporary folder,
// in order. A variant that cannot run has its run's error set (VariantRun::run.error); what
// its copy left out is in VariantRun::notCopied.
std::vector<VariantRun> RunVariants(const std::string& folder, const std::string& mod,
                                    const std::vector<FolderVariant>& variants, const RunOverFolder& runOver);

// Removes the temporary folders of variant runs whose process has ended before it could remove
// them (it was ended from outside, or a mod ended it); RunVariants does it first.
void RemoveEndedVariantFolders();

}  // namespace hostsim
