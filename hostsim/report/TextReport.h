// The main job's text report, made from the recorded runs alone.
#pragma once
#include <string>
#include <vector>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/RunRecord.h"

namespace hostsim {

// What one mod did: exports, host code and data written, loader services and host routines
// used, every frame, the mod profile's own section, and unloading.
std::string ModSection(const ModRun& run);

// Each mod's share of the host and every host range more than one mod writes.
std::string TogetherSection(const CombinedRun& run);

std::string TextReport(const MainRun& run);

// After unload: each host word and each value handed through a call that leads into the
// released image, as "word 0x1A2B3C HostX.name: mod Name" or "handed to HostR: mod Routine()".
std::vector<std::string> LeftPointerLines(const ModRun& run);

// What the mod left running past the step that made it (threads, vectored handlers, filters,
// timers) and what became of each at its unload; the blocks it reserved and never released,
// with their size; how often a reservation was refused it. Empty when it left nothing.
std::vector<std::string> LeftRunningLines(const ModRun& run);

// The files a mod read in Init, with what it made of each (indent before each line).
std::string FilesReadText(const ModRun& run, const std::string& indent);

// The script of a moment of a conflict: its frames' label, or their stages when they have
// several labels; "" for Init and unload.
std::string MomentScript(const CombinedRun& run, const ConflictMoment& moment);

// An item the host reaches through a pointer that more than one mod changed, as the text
// report lists it (the page and the comparison show the same lines): its path, each change,
// what the host holds until unload.
std::string ReachedConflictText(const ReachedConflict& conflict, const AddressBook& book);

// What a conflict's value reads as: code as code, data field by field.
std::string ConflictValue(const Conflict& conflict, bool code, const std::vector<uint8_t>& bytes, const AddressBook& book);

// Lines shared by the reports and the comparison: what a piece of code wrote and called, one
// line each.
std::vector<std::string> EffectLines(const std::vector<RecordedCall>& calls, const std::vector<ChangedRange>& writes,
                                     const AddressBook& book);

}  // namespace hostsim
