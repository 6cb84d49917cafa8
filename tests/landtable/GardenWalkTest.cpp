// The walk rules against the host's own walk, played out object by object: for small gardens
// of every shape of child and sibling fields, velmhaven refuses a garden for a loop exactly
// when the host's walk would come back to an object it is still inside, with that loop's
// words, and otherwise counts the objects the host reaches.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/landtable/LandTestSupport.h"
#include "velmhaven/GardenRule.h"

namespace {

// What the host does: from each entry's object in turn, the object, then its child's walk,
// then its sibling's, with no record of what it has walked. Small gardens only: it visits an
// object once for every way down to it.
struct HostWalk {
    explicit HostWalk(const std::vector<LandObjectDesc>& o) : objects(o), reached(o.size(), false) {}
    const std::vector<LandObjectDesc>& objects;
    struct Step {
        int object;
        bool viaChild;   // the field the walk left it by
    };
    std::vector<Step> path;
    std::vector<bool> reached;
    bool looped = false;
    int loopEntry = 0;
    std::vector<Step> loop;

    void Walk(int o, int entry) {
        if (o < 0 || looped) return;
        for (size_t k = 0; k < path.size(); ++k)
            if (path[k].object == o) {
                looped = true;
                loopEntry = entry;
                loop.assign(path.begin() + static_cast<long>(k), path.end());
                return;
            }
        reached[static_cast<size_t>(o)] = true;
        path.push_back({o, true});
        Walk(objects[static_cast<size_t>(o)].child, entry);
        path.back().viaChild = false;
        Walk(objects[static_cast<size_t>(o)].sibling, entry);
        path.pop_back();
    }
};

// Objects with random children and siblings: anywhere (loops are likely), only further on (no
// loop, but sharing), or further on with a wrap back to the start.
LandDescription RandomGarden(std::mt19937& rng) {
    LandDescription d;
    d.formatModelCount = 0;
    d.models.push_back({});
    const int n = 4 + static_cast<int>(rng() % 10), mode = static_cast<int>(rng() % 3);
    auto link = [&](int i) {
        if (rng() % 3 == 0) return -1;
        if (mode == 0) return static_cast<int>(rng() % n);
        const int to = i + 1 + static_cast<int>(rng() % 4);
        return mode == 1 ? (to < n ? to : -1) : to % n;
    };
    for (int i = 0; i < n; ++i) d.objects.push_back({rng() % 2 ? 0 : -1, link(i), link(i), 0});
    for (int e = 4 + static_cast<int>(rng() % 4); e > 0; --e) d.entries.push_back({static_cast<int>(rng() % n), 0});
    return d;
}

TEST(GardenWalk, LoopsAndReachedObjectsAreTheHostWalks) {
    std::mt19937 rng(29);
    for (int c = 0; c < 3000; ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        const LandDescription d = RandomGarden(rng);
        LandLayout layout;
        const auto file = LoadBytes(WriteLandFile(d, &layout));
        ASSERT_NE(file->landTable, nullptr) << file->fault.message;
        HostWalk host(d.objects);
        for (size_t e = 0; e < d.entries.size(); ++e) host.Walk(d.entries[e].object, static_cast<int>(e));

        const GardenVerdict v = JudgeGarden(*file);
        if (host.looped) {
            ASSERT_EQ(v.why, GardenVerdict::ObjectLoop) << GardenVerdictText(v, *file);
            EXPECT_EQ(v.entry, host.loopEntry);
            ASSERT_EQ(v.loopLength, host.loop.size());
            for (size_t j = 0; j < host.loop.size() && j < GardenVerdict::kShownLoop; ++j) {
                const uint32_t at = layout.objects[static_cast<size_t>(host.loop[j].object)];
                EXPECT_EQ(v.loop[j], reinterpret_cast<const SceneObject*>(static_cast<uintptr_t>(AddressOfOffset(*file, at))))
                    << j;
                EXPECT_EQ(v.viaChild[j], host.loop[j].viaChild) << j;
            }
            continue;
        }
        EXPECT_EQ(v.why, GardenVerdict::Installs) << GardenVerdictText(v, *file);
        uint32_t reached = 0;
        for (const bool r : host.reached) reached += r;
        EXPECT_EQ(file->objectWalk.objects, reached);
    }
}

}  // namespace
