// The words the reports share: the text report, the page and the comparison say the same
// things in the same lines. Pure functions of the recorded runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/report/Conflicts.h"
#include "hostsim/report/RunRecord.h"

namespace hostsim {

// A text of a mod's that may be of any length (a mod.ini value) as the reports show it
// (Shown): whole up to limit bytes, else its first limit bytes and what is left out said.
constexpr size_t kShownTextLimit = 4096;
std::string ShownAtMost(const std::string& text, size_t limit = kShownTextLimit);

// "a, b, c" (or another separator); "a, b and c".
std::string Join(const std::vector<std::string>& items, const char* between = ", ");
std::string JoinAnd(const std::vector<std::string>& items);

// Numbers in order, runs joined: "3", "2-31", "1-5, 7, 9-10".
std::string Ranges(const std::vector<int>& numbers);

// "frame 7", or "frames 3-5 (3 frames, each)".
std::string FramesHead(int first, int last);

// The stages of some frames of the combined run: "stage 31", "stages 5, 31".
std::string Stages(const CombinedRun& run, const std::vector<int>& frames);

// What a piece of code wrote and called, one line each.
std::vector<std::string> EffectLines(const std::vector<RecordedCall>& calls, const std::vector<ChangedRange>& writes,
                                     const AddressBook& book);

// After unload, what leads into the released image, of two kinds. A host word (or data module
// word) the mod stored and did not put back: a finding, counted by the verdict, as
// "word 0x1A2B3C HostX.name: mod Name". A value handed through a call to a host routine or a
// loader service that keeps it, which the mod cannot take back: listed plainly, as
// "handed to HostR: mod Routine()".
std::vector<std::string> LeftWordLines(const ModRun& run);
std::vector<std::string> HandedLines(const ModRun& run);

// The unload check's head lines of both kinds, and the sentence said under the values handed
// over: that the loader and the host keep them until the game exits, and where the mod's
// MODDING.md says which they are (ReportProfile::handedDoc), or the modder's page for a mod
// the main job does not know.
std::string LeftWordsHead(size_t words);
std::string HandedHead(size_t handed);
std::string HandedNote(const ModRun& run);

// A file a mod could not use, with what made it so: its verdict, and when the verdict heads
// lines of its own (a checker's warnings, FileRead::findings), the first few of them and how
// many more the mod's section lists under "files read by Init".
std::string FileVerdictLine(const FileRead& file, const std::string& mod);

// What the mod left running past the step that made it (threads, vectored handlers, filters,
// timers) and what became of each at its unload; the blocks it reserved and never released,
// with their size; how often a reservation was refused it. Empty when it left nothing.
std::vector<std::string> LeftRunningLines(const ModRun& run);

// The files a mod read in Init, with what it made of each (indent before each line).
std::string FilesReadText(const ModRun& run, const std::string& indent);

// The script of a moment of a conflict: its frames' label, or their stages when they have
// several labels; "" for Init and unload.
std::string MomentScript(const CombinedRun& run, const ConflictMoment& moment);

// What a conflict's value reads as: code as code, data field by field.
std::string ConflictValue(const Conflict& conflict, bool code, const std::vector<uint8_t>& bytes, const AddressBook& book);

// An item the host reaches through a pointer that more than one mod changed, as the text
// report lists it (the page and the comparison show the same lines): its path, each change,
// what the host holds until unload.
std::string ReachedConflictText(const ReachedConflict& conflict, const AddressBook& book);

}  // namespace hostsim
