/*
 * Turns what the reader recorded about a land-table file into a verdict on installing it as the
 * garden, and words that verdict for a modder. JudgeGarden works on the loaded table and the
 * reader's walk results; JudgeGardenFile puts read failures before it and GardenVerdictText after
 * it. A verdict holds pointers into the file's data block, so it must be worded with the same
 * file, still loaded.
 */
#include "velmhaven/GardenRule.h"

#include <algorithm>
#include <iterator>

#include "framework/MemoryReserve.h"

namespace {

// The walk rules, decided by what the reader's walk found.
void JudgeWalks(const ObjectWalk& w, GardenVerdict& v) {
    // The loop goes first because the reader does not count visits once it has found one.
    if (w.loopLength) {
        v.why = GardenVerdict::ObjectLoop;
        v.entry = w.loopEntry;
        v.loopLength = w.loopLength;
        std::copy(std::begin(w.loop), std::end(w.loop), v.loop);
        std::copy(std::begin(w.viaChild), std::end(w.viaChild), v.viaChild);
    } else if (w.pastBound >= 0) {
        // Entry 0 can be the one that passes the bound, so the test is >= 0.
        v.why = GardenVerdict::RunawayWalk;
        v.entry = w.pastBound;
        v.objects = w.objects;
        v.mostVisited = w.mostVisited;
        v.visits = w.visits;
    }
}

using land_text::Hex;

const char kNotInstalled[] = "readable but velmhaven would not install it: ";

}  // namespace

GardenVerdict JudgeGarden(const LandTableFile& f) noexcept {
    GardenVerdict v;
    const LandTable* t = f.landTable;
    if (!t) v.why = GardenVerdict::NotLoaded;
    else if (t->entryCount < kGardenEntries) v.why = GardenVerdict::TooFewEntries;
    else if (!t->entries) v.why = GardenVerdict::NoEntryArray;
    // Testing v.why first skips the loop when a check above failed, so a null table or entry array
    // is never dereferenced, and stops it at the first entry without an object. Entries past
    // kGardenEntries may lack one.
    for (int i = 0; v.why == GardenVerdict::Installs && i < kGardenEntries; ++i)
        if (!t->entries[i].object) v.why = GardenVerdict::EntryWithoutObject, v.entry = i;
    if (v.why == GardenVerdict::Installs) JudgeWalks(f.objectWalk, v);
    return v;
}

LandTableFile* ReadGardenFile(const char* folder, const char* name) noexcept {
    const MemoryReserve reserve;   // room to throw even in a heap the game has used up
    try {
        // A rejected file still comes back as a non-null object with landTable null, so callers
        // must test both. The caller owns it. The two names are joined as they are, so folder must
        // bring its own separator.
        return new LandTableFile(std::string(folder) + name);
    } catch (...) {
        return nullptr;
    }
}

std::string GardenVerdictText(const GardenVerdict& v, const LandTableFile& f) {
    auto at = [&f](const SceneObject* o) {
        // The block starts after the 16-byte header: an object 0x30 bytes into it is reported at
        // 0x40.
        return Hex(static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(o) - f.BlockData()) + kLandHeaderSize);
    };
    const std::string entry = "entry " + std::to_string(v.entry);
    switch (v.why) {
    case GardenVerdict::Installs: return "";
    case GardenVerdict::NotLoaded: return "the file was not loaded";
    case GardenVerdict::TooFewEntries:
        return "it has " + std::to_string(f.landTable->entryCount) + " entries; the garden needs at least " +
               std::to_string(kGardenEntries);
    case GardenVerdict::NoEntryArray: return "its entry-array field is 0";
    case GardenVerdict::EntryWithoutObject:
        return entry + " has no object; the garden needs objects in entries 0 to " + std::to_string(kGardenEntries - 1);
    case GardenVerdict::ObjectLoop: {
        std::string text = entry + " reaches a loop of " + std::to_string(v.loopLength) + " object(s): object at " +
                           at(v.loop[0]);
        const uint32_t shown = std::min<uint32_t>(v.loopLength, GardenVerdict::kShownLoop);
        for (uint32_t j = 0; j < shown; ++j) {
            text += std::string(", its ") + (v.viaChild[j] ? "first child" : "next sibling");
            // Tested before the shown limit, so a loop that fits is closed by its last step: an
            // object that is its own child gives one step, "its first child leads back to" itself.
            if (j + 1 == v.loopLength) text += " leads back to the object at " + at(v.loop[0]);
            else if (j + 1 < shown) text += " is the object at " + at(v.loop[j + 1]);
            else text += " leads on through " + std::to_string(v.loopLength - shown) + " more back to the object at " + at(v.loop[0]);
        }
        return text + ": the host walks children and siblings without end (break the loop)";
    }
    case GardenVerdict::RunawayWalk:
        return "by " + entry + ", the host's walk of the entries' children and siblings would visit more than " +
               std::to_string(kMaxGardenWalk) + " objects, though the entries reach only " +
               std::to_string(v.objects) + ": the object at " + at(v.mostVisited) + " alone is visited " +
               (v.visits > kMaxGardenWalk ? "more than " + std::to_string(kMaxGardenWalk) : std::to_string(v.visits)) +
               " times, once for every way down to it (copy shared objects rather than chaining them)";
    }
    return "";
}

GardenFileVerdict JudgeGardenFile(const LandTableFile& f) {
    if (!f.landTable) {
        // Only a format fault is told with its offset. The message can be empty when memory ran
        // out while it was being built.
        if (f.fault.kind != LandFaultKind::Format)
            return {GardenFileVerdict::CannotRead, f.fault.message.empty() ? "cannot read the file" : f.fault.message, ""};
        return {GardenFileVerdict::FormatFault, "offset " + Hex(f.fault.offset) + ": " + f.fault.message, ""};
    }
    const GardenVerdict verdict = JudgeGarden(f);
    if (verdict.why == GardenVerdict::Installs) return {GardenFileVerdict::Installs, "", ""};
    std::string reason = GardenVerdictText(verdict, f);
    return {GardenFileVerdict::NotInstalled, kNotInstalled + reason, reason};
}
