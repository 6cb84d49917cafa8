// What kestrun's inspection records while the mod is loaded (hostsim/mods/kestrun/Profile.cpp)
// for its report sections: the stage tables as the host holds them, and how host code ran
// through the mod's detours and skip sites. Plain values; pointers are kept as numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostRecords.h"
#include "framework/StageRecords.h"
#include "hostsim/report/RecordedCall.h"

namespace hostsim {

struct KestrunFacts {
    struct RosterEntry {
        uint32_t address;
        HostObjectEntry entry;
        std::string name;               // the text entry.name points to
    };
    std::vector<RosterEntry> roster;
    std::vector<HostSequenceRecord> sequenceRecords;   // all of them
    struct Table {
        SequenceTable table{};
        std::vector<SequenceEntry> entries;   // at most 64
    };
    Table tables[2];                    // the tables records 0 and 4 point to
    std::vector<uint8_t> nopSite;
    // A host call of each detoured routine.
    struct Detour {
        uint32_t start, end;
        std::string hook;               // the hook the detour is meant to reach
        std::vector<uint8_t> bytes;     // the host range now
        size_t bodyRuns;                // times the host routine's own body ran
        uint32_t bodyObject;            // the object it got
        uint32_t returned;              // EAX at the caller
        bool calleeSavedKept;
    };
    std::vector<Detour> detours;
    // The cue window routine called with one state record at several window values.
    struct WindowStep {
        float x;
        std::vector<RecordedCall> cues;
    };
    std::vector<WindowStep> cueWindow;
    // Host code jumping to each skip site.
    struct Skip {
        uint32_t site, target, resume, esi;
        int32_t espDelta;
        bool slotKept, othersKept;
    };
    std::vector<Skip> skips;
};

}  // namespace hostsim
