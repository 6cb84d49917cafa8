// The garden replacement's section of the main-job report: the file substitutions, the host
// objects the file's objects replaced, the installed land table and the two point tables.
#include <cstdio>
#include <cstring>
#include <map>

#include "framework/HostAccess.h"
#include "hostsim/report/Describe.h"
#include "hostsim/journal/Journal.h"
#include "hostsim/report/ReportProfiles.h"
#include "hostsim/host/WorldLayout.h"
#include "hostsim/mods/velmhaven/Facts.h"

namespace hostsim {

// The facts both ways, as the worker hands them to the judge.
void Io(Archive& a, VelmhavenFacts::HostObject& o) { Fields(a, o.name, o.address, o.object); }
// Worker and judge share this list, so its order is also the order of the stored data. A new field
// in the facts must be added here to survive the hand-over.
void IoVelmhavenFacts(Archive& a, std::any& any) {
    VelmhavenFacts& f = FactsOf<VelmhavenFacts>(any);
    Fields(a, f.landTableFound, f.landTable, f.entries, f.hostObjects, f.textureListEntries);
}

namespace {

// Host bytes as Init left them: its writes over the freshly built host, whose untouched bytes
// in these tables are zero.
class InitImage {
public:
    // Ranges are applied in list order, so where two overlap the later one's bytes stand.
    // dataWrites must therefore stay in the order the writes were made.
    explicit InitImage(const ModSteps& lists) {
        for (const ChangedRange& r : lists.dataWrites)
            for (size_t i = 0; i < r.after.size(); ++i) bytes_[r.start + static_cast<uint32_t>(i)] = r.after[i];
    }
    // One written byte in the span is enough; this does not say that the whole span was written. A
    // size of 0 gives false.
    bool Written(uint32_t address, uint32_t size) const {
        for (uint32_t i = 0; i < size; ++i)
            if (bytes_.count(address + i)) return true;
        return false;
    }
    // The bytes are put together lowest first, as x86 stores them, and a byte without a write
    // counts as 0. Bytes 00 00 80 3F make 0x3F800000, which is 1.0.
    float Float(uint32_t address) const {
        uint32_t w = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            auto it = bytes_.find(address + i);
            w |= static_cast<uint32_t>(it == bytes_.end() ? 0 : it->second) << (8 * i);
        }
        float f;
        // Copying the bits reinterprets them as a float; a cast would convert the number instead.
        std::memcpy(&f, &w, 4);
        return f;
    }

private:
    std::map<uint32_t, uint8_t> bytes_;
};

std::string Objects(const ModRun& run, const VelmhavenFacts& facts, const InitImage& image) {
    std::string s = "  host objects replaced by the file's objects (52 bytes each):\n";
    for (const VelmhavenFacts::HostObject& o : facts.hostObjects) {
        char head[64];
        std::snprintf(head, sizeof head, "    %-8s %s  ", o.name.c_str(), Hex32(o.address).c_str());
        // The test is on Init's writes and not on the object's contents, so an object that was
        // written with the values it already had still counts as replaced.
        if (!image.Written(o.address, sizeof(SceneObject))) {
            s += head + std::string("unchanged\n");
            continue;
        }
        // The table hook has moved the entry objects' +0x18 on since; the copies keep theirs.
        std::string from = "not an entry object of the land table";
        const auto* copy = reinterpret_cast<const uint8_t*>(&o.object);
        for (size_t i = 0; i < facts.entries.size(); ++i) {
            const auto* entry = reinterpret_cast<const uint8_t*>(&facts.entries[i].object);
            // The comparison leaves out the four bytes at +0x18: of the 52 bytes, the first 24 and
            // the last 24 must match. A plain comparison of the whole object would fail as soon as
            // the hook had moved the entry's value.
            const size_t advance = offsetof(SceneObject, advance), after = advance + 4;
            // An entry without an object holds zeros in the facts, which would otherwise match a
            // host object that is all zero.
            if (facts.entries[i].entry.object && std::memcmp(copy, entry, advance) == 0 &&
                std::memcmp(copy + after, entry + after, sizeof(SceneObject) - after) == 0) {
                from = "copy of entry " + std::to_string(i) + "'s object " +
                       ValueName(run.book, AddressOf(facts.entries[i].entry.object)) + " (whose +0x18 is now " +
                       std::to_string(facts.entries[i].object.advance) + ")";
                // The first matching entry is the one named, even if a later entry has an object
                // with the same contents.
                break;
            }
        }
        s += std::string(head) + "model " + ValueName(run.book, AddressOf(o.object.model)) + ", child " +
             ValueName(run.book, AddressOf(o.object.child)) + ", sibling " + ValueName(run.book, AddressOf(o.object.sibling)) +
             ", +0x18 = " + std::to_string(o.object.advance) + ": " + from + "\n";
    }
    return s;
}

std::string LandTableLines(const ModRun& run, const VelmhavenFacts& facts) {
    if (!facts.landTableFound) return "  objLandTableHero: not found\n";
    const LandTable& t = facts.landTable;
    std::string s = "  objLandTableHero (data module): " + std::to_string(t.entryCount) + " entries, format-model count " +
                    std::to_string(t.formatModelCount) + ", texture name " + ValueName(run.book, AddressOf(t.textureName)) +
                    ", texture list " + ValueName(run.book, AddressOf(t.textureList)) + "\n";
    // The inspection keeps at most 8 entries, so fewer lines than the entry count above is
    // possible.
    for (size_t i = 0; i < facts.entries.size(); ++i) {
        const LandEntry& e = facts.entries[i].entry;
        s += "    entry " + std::to_string(i) + ": object " + ValueName(run.book, AddressOf(e.object)) + ", flags " +
             Hex32(e.flags) + ((e.flags & kFormatModelFlag) ? " (format models)" : "") + "\n";
    }
    return s;
}

std::string Points(const InitImage& image) {
    std::string s;
    // The counts come from the declared array types, so a change to either declaration carries
    // through to the loop below.
    const struct {
        const char* name;
        HostAddress address;
        int count;
    } tables[] = {{"HostGardenPointsA", host::garden::PointsA.address, std::extent_v<decltype(host::garden::PointsA)::Type>},
                  {"HostGardenPointsB", host::garden::PointsB.address, std::extent_v<decltype(host::garden::PointsB)::Type>}};
    for (const auto& t : tables) {
        s += "  " + std::string(t.name) + " (" + Hex32(t.address) + "), as Init left it:\n";
        for (int e = 0; e < t.count; ++e) {
            const uint32_t a = t.address + static_cast<uint32_t>(sizeof(HostFloat3)) * e;
            char line[160];
            // The values come from Init's recorded writes and not from the live host, so later
            // changes do not show. A point with no written byte prints as zeros, and the note at
            // the end of its line tells it from one written as zero.
            std::snprintf(line, sizeof line, "    %2d %s  (%s, %s, %s)%s\n", e, Hex32(a).c_str(), FloatText(image.Float(a)).c_str(),
                          FloatText(image.Float(a + 4)).c_str(), FloatText(image.Float(a + 8)).c_str(),
                          image.Written(a, sizeof(HostFloat3)) ? "" : "  not written");
            s += line;
        }
    }
    return s;
}

// A record's bytes, the pointer fields (given as offsets) said as "set" or "null" instead.
std::string Content(const void* record, size_t size, std::initializer_list<size_t> pointers) {
    // The offsets must be in ascending order, with each field four bytes long and inside the
    // record. For 12 bytes and a pointer at 4, the text is bytes 0 to 3, then "[set]" or "[null]",
    // then bytes 8 to 11.
    const auto* p = static_cast<const uint8_t*>(record);
    std::string s;
    auto add = [&](const std::string& piece) {
        // Empty pieces add no space, so a pointer at offset 0 or two pointers side by side leave
        // no gap in the text.
        if (!piece.empty()) s += (s.empty() ? "" : " ") + piece;
    };
    size_t from = 0;
    for (size_t at : pointers) {
        add(HexBytes(std::vector<uint8_t>(p + from, p + at), at - from));
        // Only null or not is told, so two records that differ just in where their pointers lead
        // give the same text.
        add(*reinterpret_cast<const uint32_t*>(p + at) ? "[set]" : "[null]");
        from = at + 4;
    }
    add(HexBytes(std::vector<uint8_t>(p + from, p + size), size - from));
    return s;
}

std::vector<std::string> VelmhavenReached(const ModRun& run) {
    const auto* facts = std::any_cast<VelmhavenFacts>(&run.facts);
    // Absent facts and a land table that could not be read give the same line, so the result is
    // never an empty list.
    if (!facts || !facts->landTableFound) return {"land table: not found"};
    const LandTable& t = facts->landTable;
    std::vector<std::string> out{"land table: " + std::to_string(t.entryCount) + " entries, " +
                                 Content(&t, sizeof t, {offsetof(LandTable, entries), offsetof(LandTable, textureName),
                                                        offsetof(LandTable, textureList)})};
    for (size_t i = 0; i < facts->entries.size(); ++i) {
        const VelmhavenFacts::Entry& e = facts->entries[i];
        out.push_back("land table entry " + std::to_string(i) + ": " + Content(&e.entry, sizeof e.entry, {offsetof(LandEntry, object)}));
        // An entry without an object gets no object line, since its zeros in the facts were not
        // read from anywhere.
        if (e.entry.object)
            out.push_back("land table entry " + std::to_string(i) + " object: " +
                          Content(&e.object, sizeof e.object,
                                  {offsetof(SceneObject, model), offsetof(SceneObject, child), offsetof(SceneObject, sibling)}));
    }
    return out;
}

std::string VelmhavenText(const ModRun& run, const ModSteps& lists) {
    const auto* facts = std::any_cast<VelmhavenFacts>(&run.facts);
    if (!facts) return "";
    // Built once from the recorded writes and shared by Objects and Points, so both describe the
    // same moment, right after Init.
    const InitImage image(lists);
    std::string s = "  file substitutions:\n";
    // The list holds calls to different loader services; the slot's offset in LoaderServices picks
    // out the file substitutions, whose two texts are printed in the order they were passed.
    for (const ServiceCall& c : lists.services)
        if (c.slotOffset == offsetof(LoaderServices, SubstituteFile)) s += "    " + Shown(c.texts[0]) + "  ->  " + Shown(c.texts[1]) + "\n";
    // The list counts as unchanged while its first word still points to the host's own entry
    // array; any other value is printed by name.
    s += "  hero garden texture list " + Hex32(world::HeroTextureList) + ": entry array " +
         (facts->textureListEntries == world::HeroTextureEntries ? std::string("unchanged")
                                                                 : ValueName(run.book, facts->textureListEntries)) +
         "\n";
    s += Objects(run, *facts, image);
    s += LandTableLines(run, *facts);
    s += Points(image);
    return s;
}

[[maybe_unused]] const bool registered =
    RegisterReportProfile({"velmhaven", &VelmhavenText, nullptr, &VelmhavenReached, &IoVelmhavenFacts, nullptr,
                           "velmhaven's MODDING.md, \"Details for modders\", on unloading"});

}  // namespace
}  // namespace hostsim
