// The eight skip stubs, entered from host code as the host reaches its diverted sites.
#include "KestrunFixture.h"

using namespace hostsim;
using namespace kestrun_test;

namespace {

struct SkipCase {
    HostAddress site, resume;
    bool loadsEsi;
};

const SkipCase kSkips[] = {
    {0x728696, 0x7287C0, true},  {0x716FDD, 0x717028, true},  {0x71753D, 0x717588, true},
    {0x728346, 0x728399, true},  {0x717257, 0x71729F, false}, {0x728A3C, 0x728A8A, false},
    {0x49AACB, 0x49AB13, false}, {0x49AD2F, 0x49AD77, false},
};

// Host code that leaves a known word just below ESP, then jumps to the site: the slot the
// stub opens must still hold it.
constexpr HostAddress kPrelude = kScratch;
constexpr uint32_t kBelowStack = 0x5107C0DE;

void WritePrelude(HostAddress site) {
    uint8_t* p = HostBytes(kPrelude);
    const uint8_t movBelow[] = {0xC7, 0x44, 0x24, 0xFC};   // mov dword [esp-4], imm32
    std::memcpy(p, movBelow, 4);
    std::memcpy(p + 4, &kBelowStack, 4);
    p[8] = 0xE9;                                           // jmp site
    const uint32_t rel = site - (kPrelude + 8 + 5);
    std::memcpy(p + 9, &rel, 4);
}

class KestrunSkipStub : public KestrunTest {};

TEST_F(KestrunSkipStub, EachSiteSkipsToItsContinuationWithOnlyEsiAndEspChanged) {
    LoadMod();
    const std::vector<uint32_t> words{0x57AC0000, 0x57AC0004, 0x57AC0008, 0x57AC000C, 0x57AC0010, 0x57AC0014};
    for (const SkipCase& c : kSkips) {
        SCOPED_TRACE(testing::Message() << std::hex << "site 0x" << c.site);
        WritePrelude(c.site);
        PlaceLanding(c.resume);   // reaching anything else is a crash or a wrong continuation
        const CpuRegs in = SentinelRegs();
        const RunResult r = HostRun(kPrelude, in, words);

        EXPECT_EQ(r.out.esi, c.loadsEsi ? words[3] : in.esi);
        EXPECT_EQ(r.EspDelta(), -4);
        EXPECT_EQ(r.landingStack[0], kBelowStack) << "the new slot keeps its contents";
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.landingStack[1 + i], words[i]) << "stack word " << i;
        EXPECT_EQ(r.out.eax, in.eax);
        EXPECT_EQ(r.out.ebx, in.ebx);
        EXPECT_EQ(r.out.ecx, in.ecx);
        EXPECT_EQ(r.out.edx, in.edx);
        EXPECT_EQ(r.out.edi, in.edi);
        EXPECT_EQ(r.out.ebp, in.ebp);
        EXPECT_TRUE(Calls().empty()) << "no host routine in between";
    }
}

}  // namespace
