// What each mod's inspection (hostsim/Inspect<Mod>.cpp) records while the mod is loaded,
// after its script: host records and the mod's own data as they were then, and how host
// code ran through the mod's code. Plain values; pointers are kept as numbers.
#pragma once
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostRecords.h"
#include "framework/LandRecords.h"
#include "framework/StageRecords.h"
#include "hostsim/RecordedCall.h"
#include "velmorb/ConfigCheck.h"

namespace hostsim {

struct VelmhavenFacts {
    bool landTableFound = false;
    LandTable landTable{};              // objLandTableHero of the data module
    struct Entry {
        LandEntry entry;
        SceneObject object;             // the entry's object (zero when it has none)
    };
    std::vector<Entry> entries;         // at most 8
    struct HostObject {
        std::string name;
        uint32_t address;
        SceneObject object;
    };
    std::vector<HostObject> hostObjects;   // the six garden objects HostLookupData finds
    uint32_t textureListEntries = 0;       // first word of the hero garden texture list
};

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

struct VelmorbFacts {
    std::vector<uint8_t> embeddedTable;         // resource MISC 101 of the loaded DLL
    std::vector<HostPhysicsRecord> hostTable;   // HostPhysicsTable after the run
    // The config.ini Init read, explained by velmorb-config's code right after Init.
    bool configOpened = false;                  // Init tried to open it
    std::string configText;                     // its bytes
    ConfigExplanation config;
};

// The facts of one kind in a run's facts, made empty first when it holds none (or another kind).
template <class Facts>
Facts& FactsOf(std::any& facts) {
    if (!std::any_cast<Facts>(&facts)) facts = Facts{};
    return *std::any_cast<Facts>(&facts);
}

}  // namespace hostsim
