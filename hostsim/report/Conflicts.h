// Who wrote which host bytes in the combined run, and the host fields more than one mod
// wrote, with every write of them: functions of the recorded steps.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

// Which mod wrote a host byte, and how.
struct ByteOwner {
    std::string mod;
    bool code = false;   // through a code patch (or a change in host code), not a plain store
    uint8_t value = 0;   // the last value the mod left there
    std::vector<std::string> threads = {};   // other mods whose threads ran while it stored it: theirs, maybe
};
using ByteOwners = std::map<HostAddress, std::vector<ByteOwner>>;

// Every host byte a step wrote belongs to the step's mod: each byte of its process-memory
// writes (changed or not) and each byte it changed otherwise, whole fields where the host
// knows them.
ByteOwners Owners(const CombinedRun& run);

// Host bytes that the same several mods wrote: one host field where the host knows it (a
// value, a record field, a patched code site), otherwise a run of bytes; with what each mod
// left there.
struct ConflictWrite {
    std::string mod;
    bool code = false;
    std::vector<uint8_t> bytes;
    std::vector<std::string> threads = {};   // as ByteOwner::threads
};
struct Conflict {
    HostAddress start = 0;
    uint32_t length = 0;
    std::vector<ConflictWrite> writers;
};
std::vector<Conflict> Conflicts(const ByteOwners& owners);

// " (or a thread of Y or Z, which ran meanwhile: the writer cannot be told)" when other mods'
// threads ran while a writer stored the conflict's bytes; "" otherwise.
std::string ThreadsNote(const Conflict& conflict);

// One step of the combined run that wrote a conflict's bytes, with the bytes before and after.
struct ConflictStep {
    std::string mod;
    StepKind step = StepKind::None;
    std::string entry;                   // of a host entry: what the host ran
    int frame = 0;                       // 0: loading, Init or unload
    bool code = false;
    std::vector<uint8_t> before, after;  // all of the conflict's bytes
};
std::vector<ConflictStep> ConflictSteps(const CombinedRun& run, const Conflict& conflict);

// When more than one mod wrote a conflict's bytes: at Init, at unload, or in a frame; runs of
// frames in which the same steps wrote the same values are one moment.
struct ConflictMoment {
    int first = 0, last = 0;           // frames (0 for Init and unload)
    StepKind when = StepKind::None;    // Init (loading included) or Unload; None for frames
    std::vector<ConflictStep> steps;   // in the order they ran, as in each of the frames
};
struct ConflictHistory {
    std::vector<ConflictMoment> together;
    std::vector<int> togetherFrames;
    std::vector<std::string> keptBy;   // whose write the host holds at the end of those frames
    std::map<std::string, std::vector<int>> aloneFrames;   // frames in which only this mod wrote them
};
ConflictHistory History(const CombinedRun& run, const Conflict& conflict);

// An item the host reaches through a pointer into memory outside its own image (the land
// table and its records, sequence tables, roster names, start records handed to the loader)
// that more than one mod changed, keyed by its path, with every step that changed it.
struct ReachedStep {
    std::string mod;
    StepKind step = StepKind::None;
    std::string entry;                   // of a host entry: what the host ran
    int frame = 0;                       // 0: loading, Init or unload
    std::vector<uint8_t> before, after;  // the whole item; empty: not reached
};
struct ReachedConflict {
    std::string path;
    std::vector<uint32_t> pointers;      // offsets of its pointer words
    bool text = false;
    std::vector<std::string> mods;       // in the order they first changed it
    std::vector<ReachedStep> steps;      // in run order
};
std::vector<ReachedConflict> ReachedConflicts(const CombinedRun& run);

}  // namespace hostsim
