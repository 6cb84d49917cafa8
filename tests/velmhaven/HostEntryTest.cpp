// The relay and the hook, entered the way host code enters them.
#include <cstring>

#include "framework/HostAccess.h"
#include "tests/velmhaven/VelmhavenFixture.h"

namespace {

using hostsim::HostCall;

// Copies the bytes, so comparisons are of exact bit patterns: 33.5f becomes 0x42060000.
uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

TEST_F(VelmhavenTest, RelayEntersThePointRoutineWithEbxAndOneArgumentAndRestoresTheHost) {
    WriteGarden(TestGarden());
    LoadAndInit();
    // The symbol's offset is relative to the image, so it needs the base the DLL really got. The
    // range check must stop the test before the three words are read through that address.
    const uint32_t pointA = mod->loadedBase + hostsim::SymbolRva(symbolFile, "velmhaven_GardenPointA");
    ASSERT_TRUE(InImage(pointA));
    const auto* a = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(pointA));
    EXPECT_EQ(a[0], Bits(33.5f));
    EXPECT_EQ(a[1], 0xBDCCCCCDu);
    EXPECT_EQ(a[2], Bits(-33.5f));

    // The call instruction is five bytes long, so this is the address it returns to.
    hostsim::PlaceLanding(host::garden::RelayCallSite + 5);
    // Both calling conventions must leave the host's stack level. The returned value changes with
    // the pass (0x5EED0000, then 0x5EED0004), so a result left over from the first pass fails the
    // second.
    for (uint32_t pop : {0u, 4u}) {
        SCOPED_TRACE(pop ? "routine removes its argument" : "caller removes the argument");
        hostsim::ClearCalls();
        hostsim::SetPopBytes(host::garden::PointRoutine, pop);
        hostsim::SetReturn(host::garden::PointRoutine, 0x5EED0000u + pop);
        const CpuRegs in = hostsim::SentinelRegs();
        // The host's own call instruction, with words of the host's frame above it.
        const hostsim::RunResult r = hostsim::HostRun(host::garden::RelayCallSite, in, {0x11111111, 0x22222222});

        const std::vector<HostCall> calls = hostsim::CallsTo(host::garden::PointRoutine);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(hostsim::Calls().size(), 1u);
        EXPECT_EQ(calls[0].regs.ebx, pointA);
        EXPECT_EQ(calls[0].args[0], 0xA000u);
        EXPECT_TRUE(InImage(calls[0].returnAddress)) << "entered from the relay";
        EXPECT_EQ(r.out.eax, 0x5EED0000u + pop);
        // EBX carries the point address into the routine, so the relay has to put the host's own
        // value back.
        EXPECT_EQ(r.out.ebx, in.ebx);
        EXPECT_EQ(r.out.esi, in.esi);
        EXPECT_EQ(r.out.edi, in.edi);
        EXPECT_EQ(r.out.ebp, in.ebp);
        EXPECT_EQ(r.EspDelta(), 0);
        EXPECT_EQ(r.landingStack[0], 0x11111111u);
        EXPECT_EQ(r.landingStack[1], 0x22222222u);
    }
}

TEST_F(VelmhavenTest, HookCallsTheHostRoutineFirstThenAdvancesThreeObjects) {
    WriteGarden(TestGarden());
    LoadAndInit();
    LandTable* L = HeroLandTable();
    // Stops here if the garden is not in place, since the next lines take five objects from its
    // entries.
    ASSERT_STREQ(L->textureName, "velm_ghero_tex") << "garden installed";
    SceneObject* o[5];
    for (int i = 0; i < 5; ++i) o[i] = L->entries[i].object;
    int32_t seen[3] = {};
    // The handler runs inside the hook's call to the host routine, so it records the counters as
    // they stand at that moment. This is what shows whether the hook adds before or after the
    // call.
    hostsim::SetHandler(host::garden::TableRoutine, [&](const HostCall&) {
        for (int i = 0; i < 3; ++i) seen[i] = o[i]->advance;
        return 0u;
    });
    const std::vector<uint8_t> river = Bytes(hostsim::HostBytes(hostsim::world::RiverObject), 52);
    const std::vector<uint8_t> pot = Bytes(hostsim::HostBytes(hostsim::world::PotObject), 52);
    const uint32_t hook = HookAddress();
    ASSERT_TRUE(InImage(hook));

    // The starting values of the first three objects in TestGarden. The third crosses the signed
    // limit: 0x7FFFFFFE + 4 is 0x80000002, then 0x80000006, hence the unsigned comparisons below.
    const uint32_t start[3] = {10, 20, 0x7FFFFFFE};
    for (uint32_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        hostsim::ClearCalls();
        const CpuRegs in = hostsim::SentinelRegs();
        const hostsim::RunResult r = hostsim::HostCallRoutine(hook, {0xCAFE0000u + run}, in);
        const std::vector<HostCall>& calls = hostsim::Calls();
        // The log is cleared before each run, so two calls per run mean that the hook looks the
        // land table up every time and keeps no pointer from the first run.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].routine, host::garden::LookupData);
        EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(calls[0].args[0])), "objLandTableHero");
        EXPECT_EQ(calls[1].routine, host::garden::TableRoutine);
        EXPECT_EQ(calls[1].args[0], 0xCAFE0000u + run);
        // The host routine sees the values from before this call; then 1, 2 and 4 are added.
        for (int i = 0; i < 3; ++i) {
            const uint32_t step = i == 0 ? 1 : i == 1 ? 2 : 4;
            // For the first object, run 1 sees 10 and leaves 11; run 2 sees 11 and leaves 12.
            EXPECT_EQ(static_cast<uint32_t>(seen[i]), start[i] + step * (run - 1)) << i;
            EXPECT_EQ(static_cast<uint32_t>(o[i]->advance), start[i] + step * run) << i;
        }
        EXPECT_EQ(o[3]->advance, 40);
        EXPECT_EQ(o[4]->advance, 50);
        EXPECT_EQ(r.out.ebx, in.ebx);
        EXPECT_EQ(r.out.esi, in.esi);
        EXPECT_EQ(r.out.edi, in.edi);
        EXPECT_EQ(r.out.ebp, in.ebp);
        EXPECT_EQ(r.EspDelta(), 4) << "returns with its argument left for the caller";
    }
    // The host's copies are not the land table's objects.
    EXPECT_EQ(Bytes(hostsim::HostBytes(hostsim::world::RiverObject), 52), river);
    EXPECT_EQ(Bytes(hostsim::HostBytes(hostsim::world::PotObject), 52), pot);
}

}  // namespace
