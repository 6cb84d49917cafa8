#include "velmhaven/ObjectWalk.h"

#include <bit>

namespace {

// Sums the visits of the entries in order; the first entry by which they pass the bound.
int EntryPastBound(const std::vector<uint32_t>& entryVisits) {
    uint32_t total = 0;
    for (size_t i = 0; i < entryVisits.size(); ++i) {
        total = AddVisits(total, entryVisits[i]);
        if (total > kMaxGardenWalk) return static_cast<int>(i);
    }
    return -1;
}

// The finished objects numbered densely by place in the block: one bit per 4-byte slot marks
// where an object starts (the reader keeps every walked object inside the block and on a
// 4-byte boundary), and a count per 64 slots turns a slot into its number.
class ObjectNumbers {
public:
    explicit ObjectNumbers(const FinishedObjects& f)
        : f_(f), bits_(f.blockSize / 4 / 64 + 1, 0), before_(bits_.size(), 0) {
        for (const uint32_t offset : f.offsets) {
            const uint32_t slot = (offset - kLandHeaderSize) / 4;
            bits_[slot / 64] |= uint64_t{1} << slot % 64;
        }
        uint32_t n = 0;
        for (size_t w = 0; w < bits_.size(); ++w) {
            before_[w] = n;
            n += static_cast<uint32_t>(std::popcount(bits_[w]));
        }
    }

    uint32_t Of(uint32_t offset) const {
        const uint32_t slot = (offset - kLandHeaderSize) / 4;
        return before_[slot / 64] +
               static_cast<uint32_t>(std::popcount(bits_[slot / 64] & ((uint64_t{1} << slot % 64) - 1)));
    }
    uint32_t Of(const SceneObject* o) const { return Of(OffsetOf(o)); }
    uint32_t OffsetOf(const SceneObject* o) const {
        return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(o) - f_.block) + kLandHeaderSize;
    }
    const SceneObject* At(uint32_t offset) const {
        return reinterpret_cast<const SceneObject*>(f_.block + (offset - kLandHeaderSize));
    }

private:
    const FinishedObjects& f_;
    std::vector<uint64_t> bits_;
    std::vector<uint32_t> before_;
};

}  // namespace

void CountTreeWalk(const FinishedObjects& f, const std::vector<uint32_t>& entryVisits, ObjectWalk& walk) {
    walk.objects = static_cast<uint32_t>(f.offsets.size());
    walk.pastBound = EntryPastBound(entryVisits);
    if (walk.pastBound < 0) return;
    // Every object is reached one way only; the first in walk order, parents first, is the
    // last one finished.
    walk.mostVisited = reinterpret_cast<const SceneObject*>(f.block + (f.offsets.back() - kLandHeaderSize));
    walk.visits = 1;
}

void CountSharedWalk(const FinishedObjects& f, ObjectWalk& walk) {
    const ObjectNumbers number(f);
    const uint32_t n = static_cast<uint32_t>(f.offsets.size());
    walk.objects = n;
    std::vector<uint32_t> visits(n, 0);
    auto visitsFrom = [&](const SceneObject* o) { return o ? visits[number.Of(o)] : 0; };
    for (const uint32_t offset : f.offsets) {
        const SceneObject* o = number.At(offset);
        visits[number.Of(offset)] = AddVisits(1, AddVisits(visitsFrom(o->child), visitsFrom(o->sibling)));
    }
    const LandTable& t = f.table;
    std::vector<uint32_t> entryVisits(t.entryCount > 0 ? t.entryCount : 0);
    for (size_t i = 0; i < entryVisits.size(); ++i) entryVisits[i] = visitsFrom(t.entries[i].object);
    walk.pastBound = EntryPastBound(entryVisits);
    if (walk.pastBound < 0) return;
    // How often the walk reaches each object: once per entry that points at it, plus once per
    // visit of each object whose child or sibling it is, in walk order (parents first).
    std::vector<uint32_t>& reaches = visits;
    reaches.assign(n, 0);
    for (int i = 0; i < t.entryCount; ++i)
        if (const SceneObject* o = t.entries[i].object) reaches[number.Of(o)] = AddVisits(reaches[number.Of(o)], 1);
    for (auto it = f.offsets.rbegin(); it != f.offsets.rend(); ++it) {
        const SceneObject* o = number.At(*it);
        const uint32_t r = reaches[number.Of(*it)];
        if (r > walk.visits) walk.visits = r, walk.mostVisited = o;
        for (const SceneObject* next : {o->child, o->sibling})
            if (next) reaches[number.Of(next)] = AddVisits(reaches[number.Of(next)], r);
    }
}
