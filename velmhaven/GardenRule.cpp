#include "velmhaven/GardenRule.h"

#include <cstdio>

std::string GardenVerdictText(const GardenVerdict& v, const LandTable* t) {
    switch (v.why) {
    case GardenVerdict::Installs: return "";
    case GardenVerdict::NotLoaded: return "the file was not loaded";
    case GardenVerdict::TooFewEntries:
        return "it has " + std::to_string(t->entryCount) + " entries; the garden needs at least " +
               std::to_string(kGardenEntries);
    case GardenVerdict::NoEntryArray: return "its entry-array field is 0";
    case GardenVerdict::EntryWithoutObject:
        return "entry " + std::to_string(v.entry) + " has no object; the garden needs objects in entries 0 to " +
               std::to_string(kGardenEntries - 1);
    }
    return "";
}

GardenFileVerdict JudgeGardenFile(const LandTableFile& f) {
    if (!f.landTable) {
        if (f.fault.kind != LandFaultKind::Format)
            return {GardenFileVerdict::CannotRead, f.fault.message.empty() ? "cannot read the file" : f.fault.message};
        char offset[24];
        std::snprintf(offset, sizeof offset, "0x%llX", static_cast<unsigned long long>(f.fault.offset));
        return {GardenFileVerdict::FormatFault, "offset " + std::string(offset) + ": " + f.fault.message};
    }
    const GardenVerdict verdict = JudgeGarden(f.landTable);
    if (verdict.why == GardenVerdict::Installs) return {GardenFileVerdict::Installs, ""};
    return {GardenFileVerdict::NotInstalled,
            "readable but velmhaven would not install it: " + GardenVerdictText(verdict, f.landTable)};
}
