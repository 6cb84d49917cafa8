#include "velmhaven/GardenRule.h"

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

#include "framework/MemoryReserve.h"

namespace {

// One more than the bound: counts saturate here, so nothing overflows however the file shares.
constexpr uint64_t kSaturated = uint64_t{kMaxGardenWalk} + 1;

uint64_t AddSaturated(uint64_t a, uint64_t b) { return std::min(a + b, kSaturated); }

// The objects the entries reach through children and siblings, numbered densely: one bit per
// 4-byte slot of the data block marks where a reached object starts (the reader keeps every
// walked object inside the block and on a 4-byte boundary), and a count per 64 slots turns a
// slot into its number.
class ReachedObjects {
public:
    explicit ReachedObjects(const LandTableFile& f)
        : base_(f.BlockData()), bits_(f.BlockSize() / 4 / 64 + 1, 0), before_(bits_.size(), 0) {
        const LandTable& t = *f.landTable;
        std::vector<const SceneObject*> todo;
        for (int i = 0; i < t.entryCount; ++i) Reach(t.entries[i].object, todo);
        while (!todo.empty()) {
            const SceneObject* o = todo.back();
            todo.pop_back();
            Reach(o->child, todo);
            Reach(o->sibling, todo);
        }
        uint32_t n = 0;
        for (size_t w = 0; w < bits_.size(); ++w) {
            before_[w] = n;
            n += static_cast<uint32_t>(std::popcount(bits_[w]));
        }
        count_ = n;
    }

    uint32_t Count() const { return count_; }
    uint32_t Number(const SceneObject* o) const {
        const uint32_t slot = Slot(o);
        return before_[slot / 64] + static_cast<uint32_t>(std::popcount(bits_[slot / 64] & ((uint64_t{1} << slot % 64) - 1)));
    }

private:
    uint32_t Slot(const SceneObject* o) const {
        return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(o) - base_) / 4;
    }
    void Reach(const SceneObject* o, std::vector<const SceneObject*>& todo) {
        if (!o) return;
        uint64_t& word = bits_[Slot(o) / 64];
        const uint64_t bit = uint64_t{1} << Slot(o) % 64;
        if (word & bit) return;
        word |= bit;
        todo.push_back(o);
    }

    const uint8_t* base_;
    std::vector<uint64_t> bits_;
    std::vector<uint32_t> before_;
    uint32_t count_ = 0;
};

// The walk rules, in time linear in the objects reached. A depth-first walk over children and
// siblings finds a loop as a field that leads back to an object still on the walk's path. With
// no loop, the host's visits from an object are 1 + those from its child + those from its
// sibling, counted as the walk finishes each object; an entry's object counts once per entry.
void JudgeWalks(const LandTableFile& f, GardenVerdict& v) {
    const LandTable& t = *f.landTable;
    const ReachedObjects reached(f);
    const uint32_t n = reached.Count();
    enum : uint8_t { New, OnPath, Done };
    std::vector<uint8_t> state(n, New);
    std::vector<uint32_t> visits(n, 0);   // saturated, so 32 bits hold them
    std::vector<const SceneObject*> finished;   // in the order the walk finishes them
    finished.reserve(n);
    struct Frame {
        const SceneObject* object;
        uint8_t next;   // 0: the child is next, 1: the sibling, 2: both done
    };
    std::vector<Frame> path;
    auto visitsFrom = [&](const SceneObject* o) { return o ? uint64_t{visits[reached.Number(o)]} : 0; };

    for (int i = 0; i < t.entryCount; ++i) {
        const SceneObject* first = t.entries[i].object;
        if (!first || state[reached.Number(first)] != New) continue;
        state[reached.Number(first)] = OnPath;
        path.push_back({first, 0});
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.next < 2) {
                const SceneObject* to = top.next++ == 0 ? top.object->child : top.object->sibling;
                if (!to) continue;
                uint8_t& s = state[reached.Number(to)];
                if (s == OnPath) {
                    // The loop: the path from `to` to the top, and back to `to`.
                    size_t k = path.size();
                    while (path[k - 1].object != to) --k;
                    v.why = GardenVerdict::ObjectLoop;
                    v.entry = i;
                    v.loopLength = static_cast<uint32_t>(path.size() - (k - 1));
                    for (uint32_t j = 0; j < v.loopLength && j < GardenVerdict::kShownLoop; ++j) {
                        v.loop[j] = path[k - 1 + j].object;
                        v.viaChild[j] = path[k - 1 + j].next == 1;
                    }
                    return;
                }
                if (s == New) {
                    s = OnPath;
                    path.push_back({to, 0});   // invalidates top
                }
                continue;
            }
            const SceneObject* o = top.object;
            visits[reached.Number(o)] =
                static_cast<uint32_t>(AddSaturated(1, AddSaturated(visitsFrom(o->child), visitsFrom(o->sibling))));
            state[reached.Number(o)] = Done;
            finished.push_back(o);
            path.pop_back();
        }
    }

    uint64_t total = 0;
    int over = -1;
    for (int i = 0; i < t.entryCount && over < 0; ++i) {
        total = AddSaturated(total, visitsFrom(t.entries[i].object));
        if (total > kMaxGardenWalk) over = i;
    }
    if (over < 0) return;
    // How often the walk reaches each object: once per entry that points at it, plus once per
    // visit of each object whose child or sibling it is, in walk order (parents first).
    std::vector<uint64_t> reaches(n, 0);
    for (int i = 0; i < t.entryCount; ++i)
        if (const SceneObject* o = t.entries[i].object) reaches[reached.Number(o)] = AddSaturated(reaches[reached.Number(o)], 1);
    v.why = GardenVerdict::RunawayWalk;
    v.entry = over;
    v.objects = n;
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        const uint64_t r = reaches[reached.Number(*it)];
        if (r > v.visits) v.visits = r, v.mostVisited = *it;
        for (const SceneObject* next : {(*it)->child, (*it)->sibling})
            if (next) reaches[reached.Number(next)] = AddSaturated(reaches[reached.Number(next)], r);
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
    for (int i = 0; v.why == GardenVerdict::Installs && i < kGardenEntries; ++i)
        if (!t->entries[i].object) v.why = GardenVerdict::EntryWithoutObject, v.entry = i;
    if (v.why != GardenVerdict::Installs) return v;
    try {
        const MemoryReserve reserve;   // room to throw in a heap that small blocks have used up
        JudgeWalks(f, v);
    } catch (const std::bad_alloc&) {
        v = GardenVerdict{};
        v.why = GardenVerdict::OutOfMemory;
    }
    return v;
}

std::string GardenVerdictText(const GardenVerdict& v, const LandTableFile& f) {
    auto at = [&f](const SceneObject* o) {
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
    case GardenVerdict::OutOfMemory: return "not enough memory to check the walk of its objects";
    }
    return "";
}

GardenFileVerdict JudgeGardenFile(const LandTableFile& f) {
    if (!f.landTable) {
        if (f.fault.kind != LandFaultKind::Format)
            return {GardenFileVerdict::CannotRead, f.fault.message.empty() ? "cannot read the file" : f.fault.message, ""};
        return {GardenFileVerdict::FormatFault, "offset " + Hex(f.fault.offset) + ": " + f.fault.message, ""};
    }
    const GardenVerdict verdict = JudgeGarden(f);
    if (verdict.why == GardenVerdict::Installs) return {GardenFileVerdict::Installs, "", ""};
    std::string reason = GardenVerdictText(verdict, f);
    if (verdict.why == GardenVerdict::OutOfMemory) return {GardenFileVerdict::CannotRead, reason, ""};
    return {GardenFileVerdict::NotInstalled, kNotInstalled + reason, reason};
}
