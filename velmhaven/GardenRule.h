// Whether velmhaven installs a land table as the hero garden. The mod and lvltool both ask
// here, so the tool's verdict is the mod's.
#pragma once
#include <string>

#include "velmhaven/LandTable.h"
#include "velmhaven/LandTableFile.h"

// Entries 0 and 3 are copied over host objects and the table hook advances 0 to 2.
inline constexpr int kGardenEntries = 4;

struct GardenVerdict {
    enum Why { Installs, NotLoaded, TooFewEntries, NoEntryArray, EntryWithoutObject } why;
    int entry;   // EntryWithoutObject: the first such entry
};

// The installer's rule; reads only the land table, allocates nothing. Inline, so that the mod
// DLL, which needs nothing else from here, does not link the verdicts' words.
inline GardenVerdict JudgeGarden(const LandTable* t) noexcept {
    if (!t) return {GardenVerdict::NotLoaded, 0};
    if (t->entryCount < kGardenEntries) return {GardenVerdict::TooFewEntries, 0};
    if (!t->entries) return {GardenVerdict::NoEntryArray, 0};
    for (int i = 0; i < kGardenEntries; ++i)
        if (!t->entries[i].object) return {GardenVerdict::EntryWithoutObject, i};
    return {GardenVerdict::Installs, 0};
}

// Why not, in words for a modder (empty when it installs).
std::string GardenVerdictText(const GardenVerdict& verdict, const LandTable* table);

// What velmhaven makes of a garden file as the reader left it: installed, or why not, in the
// words lvltool prints (the main job reports them too).
struct GardenFileVerdict {
    enum Outcome { Installs, CannotRead, FormatFault, NotInstalled } outcome;
    std::string why;   // empty when it installs
};
GardenFileVerdict JudgeGardenFile(const LandTableFile& file);
