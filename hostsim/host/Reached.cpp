/*
 * Takes a snapshot of the memory that host pointers lead to outside the host range, and compares
 * two such snapshots. ReachedNow fills one map from four sources, each walking its own host
 * records and copying bytes through Add, which leaves out what cannot be read. TakeReachedChanges
 * then compares the map with the previous one by path and keeps the new one for the next call.
 */
#include "hostsim/host/Reached.h"

#include <cstdio>
#include <set>

#include "framework/HostAccess.h"
#include "framework/LandRecords.h"
#include "framework/StageRecords.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostMap.h"
#include "hostsim/host/LiveMemory.h"

namespace hostsim {
namespace {

// Caps against a wild count or a cycle of scene objects.
constexpr int kMaxLandEntries = 64;
constexpr int kMaxSequenceEntries = 64;
constexpr size_t kMaxObjects = 256;

// Host memory is watched byte for byte already; only what lies outside it is an item here.
void Add(ReachedContent& out, const std::string& path, uint32_t address, size_t size,
         std::vector<uint32_t> pointers = {}) {
    if (address == 0 || InHostRange(address)) return;
    std::vector<uint8_t> bytes(size);
    if (ReadLive(address, bytes.data(), size)) out[path] = {std::move(bytes), std::move(pointers), false};
}

// A scene object and the objects its child and sibling lead to; each object once, under the
// path that first reaches it.
void Objects(ReachedContent& out, const std::string& path, uint32_t object, std::set<uint32_t>& seen) {
    // The copy in s is what gets followed, so a bad pointer ends the walk here instead of
    // faulting. An object inside the host range is still followed: Add skips it, but its child or
    // sibling may lie outside.
    SceneObject s;
    if (object == 0 || seen.size() >= kMaxObjects || !seen.insert(object).second || !ReadLive(object, s)) return;
    Add(out, path, object, sizeof s, {offsetof(SceneObject, model), offsetof(SceneObject, child), offsetof(SceneObject, sibling)});
    Objects(out, path + ".child", AddressOf(s.child), seen);
    Objects(out, path + ".sibling", AddressOf(s.sibling), seen);
}

void LandTableItems(ReachedContent& out) {
    const uint32_t at = AddressOf(HeroLandTable());
    LandTable table;
    if (!at || !ReadLive(at, table)) return;
    Add(out, "objLandTableHero", at, sizeof table,
        {offsetof(LandTable, entries), offsetof(LandTable, textureName), offsetof(LandTable, textureList)});
    // Shared by all entries: an object two entries point to is listed only under the first, and
    // kMaxObjects limits the whole table, not one entry.
    std::set<uint32_t> seen;
    for (int i = 0; i < table.entryCount && i < kMaxLandEntries; ++i) {
        const std::string path = "objLandTableHero.entries[" + std::to_string(i) + "]";
        LandEntry e;
        const uint32_t entry = AddressOf(table.entries + i);
        if (!ReadLive(entry, e)) break;
        Add(out, path, entry, sizeof e, {offsetof(LandEntry, object)});
        Objects(out, path + ".object", AddressOf(e.object), seen);
    }
}

void SequenceItems(ReachedContent& out) {
    for (const HostSequenceRecord& record : HostRef(host::stage::SequenceRecords)) {
        // Named after the host field that holds the pointer, so a record switched to a table with
        // other contents shows as one changed item, not as one gone and one new.
        const std::string path = PlaceName(AddressOf(&record.table));
        SequenceTable t;
        if (!ReadLive(record.table, t)) continue;
        Add(out, path, record.table, sizeof t, {offsetof(SequenceTable, entries)});
        // A count of 100 is cut to 64 entries. Add reads all of them or none, so one unreadable
        // byte leaves out the whole item.
        if (t.count > 0)
            Add(out, path + ".entries", AddressOf(t.entries),
                sizeof(SequenceEntry) * static_cast<size_t>(t.count < kMaxSequenceEntries ? t.count : kMaxSequenceEntries));
    }
}

void RosterNames(ReachedContent& out) {
    for (HostAddress e : host::stage::RosterEntries) {
        const uint32_t name = AddressOf(HostRef<HostObjectEntry>(e).name);
        std::string text;
        if (InHostRange(name) || !TextAt(name, text)) continue;
        char path[40];
        std::snprintf(path, sizeof path, "roster entry 0x%08X.name", e);
        // The bytes end before the NUL, and the last member marks them as text.
        out[path] = {std::vector<uint8_t>(text.begin(), text.end()), {}, true};
    }
}

// The loader keeps the last record handed for each character and slot.
void StartRecords(ReachedContent& out, const std::vector<ServiceCall>& services) {
    // A later call for the same slot and character replaces the earlier one. Address and size come
    // from the call, but Add reads the bytes anew, so a change made after the hand-over shows.
    std::map<std::string, std::pair<uint32_t, size_t>> kept;
    for (const ServiceCall& c : services)
        if (!c.record.empty())
            kept["the loader's " + c.slot + " record of character " + std::to_string(c.args[0])] = {c.args[1], c.record.size()};
    for (const auto& [path, record] : kept) Add(out, path, record.first, record.second);
}

}  // namespace

ReachedContent ReachedNow(const std::vector<ServiceCall>& services) {
    ReachedContent out;
    LandTableItems(out);
    SequenceItems(out);
    RosterNames(out);
    StartRecords(out, services);
    return out;
}

// With an empty last, each item is reported as new. Only bytes are compared, not the pointer
// offsets.
std::vector<ReachedChange> TakeReachedChanges(ReachedContent& last, ReachedContent now) {
    std::vector<ReachedChange> out;
    for (const auto& [path, item] : now) {
        auto it = last.find(path);
        if (it == last.end()) out.push_back({path, {}, item.bytes, item.pointers, item.text});
        else if (it->second.bytes != item.bytes) out.push_back({path, it->second.bytes, item.bytes, item.pointers, item.text});
    }
    // The loop above sees only paths that still exist; this one finds those that are gone.
    for (const auto& [path, item] : last)
        if (!now.count(path)) out.push_back({path, item.bytes, {}, item.pointers, item.text});
    // Must come after both loops, which still need the old items.
    last = std::move(now);
    return out;
}

}  // namespace hostsim
