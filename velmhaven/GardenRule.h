// Whether velmhaven installs a land table as the hero garden. The mod and lvltool both ask
// here, so the tool's verdict is the mod's.
#pragma once
#include <cstdint>
#include <string>

#include "velmhaven/LandTable.h"
#include "velmhaven/LandTableFile.h"

// Entries 0 and 3 are copied over host objects and the table hook advances 0 to 2.
inline constexpr int kGardenEntries = 4;

// The host walks each entry's object with its children and siblings and keeps no record of
// what it has walked (velmhaven/ObjectWalk.h). So a garden must have no loop among its
// objects, and the host's walk of all entries may visit at most kMaxGardenWalk objects.

struct GardenVerdict {
    enum Why {
        Installs, NotLoaded, TooFewEntries, NoEntryArray, EntryWithoutObject, ObjectLoop, RunawayWalk
    } why = Installs;
    int entry = 0;   // EntryWithoutObject: the first such entry; ObjectLoop, RunawayWalk: the entry that reaches it
    // ObjectLoop: the first objects of the loop in walk order, each reached from the one before
    // by its first child (viaChild) or next sibling; the last leads back to loop[0].
    static constexpr int kShownLoop = ObjectWalk::kShownLoop;
    const SceneObject* loop[kShownLoop] = {};
    bool viaChild[kShownLoop] = {};
    uint32_t loopLength = 0;
    // RunawayWalk: the object the walk visits most often (the first such in walk order) and
    // how often (saturated past kMaxGardenWalk), and the objects the file's entries reach.
    const SceneObject* mostVisited = nullptr;
    uint64_t visits = 0;
    uint32_t objects = 0;
};

// The installer's rule. Reads the loaded records and what the reader's walk found about the
// host's walk of them (file.objectWalk); it walks nothing again and allocates nothing.
GardenVerdict JudgeGarden(const LandTableFile& file) noexcept;

// Init's read of the garden file: whole or not at all. Nothing leaves it: the reader turns its
// own failures into a rejected file, and building the path or the object can fail only for want
// of memory, which is the same as a file that cannot be read (null).
LandTableFile* ReadGardenFile(const char* folder, const char* name) noexcept;

// Why not, in words for a modder (empty when it installs); offsets are file offsets.
std::string GardenVerdictText(const GardenVerdict& verdict, const LandTableFile& file);

// What velmhaven makes of a garden file as the reader left it: installed, or why not, in the
// words lvltool prints (the main job reports them too).
struct GardenFileVerdict {
    enum Outcome { Installs, CannotRead, FormatFault, NotInstalled } outcome;
    std::string why;      // empty when it installs
    std::string reason;   // NotInstalled: the rule's reason alone, without the lead of `why`
};
GardenFileVerdict JudgeGardenFile(const LandTableFile& file);
