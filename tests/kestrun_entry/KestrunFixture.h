// kestrun loaded into a freshly built simulated host, away from its preferred base.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/HostAddresses.h"
#include "hostsim/HostCode.h"
#include "hostsim/HostImage.h"
#include "hostsim/HostWorld.h"
#include "hostsim/ModLoader.h"
#include "KestrunSymbols.h"

namespace kestrun_test {

// Free host memory for the records the tests hand to the hooks.
inline constexpr HostAddress kScratch = 0x1C40000;

inline std::vector<uint8_t> HostBytesAt(HostAddress a, size_t n) {
    const uint8_t* p = hostsim::HostBytes(a);
    return {p, p + n};
}

inline uint32_t Word(HostAddress a) {
    uint32_t v;
    std::memcpy(&v, hostsim::HostBytes(a), 4);
    return v;
}

inline uint32_t JumpTarget(HostAddress site) { return site + 5 + Word(site + 1); }

inline void ExpectCalleeSavedKept(const hostsim::RunResult& r, const CpuRegs& in) {
    EXPECT_EQ(r.out.ebx, in.ebx);
    EXPECT_EQ(r.out.esi, in.esi);
    EXPECT_EQ(r.out.edi, in.edi);
    EXPECT_EQ(r.out.ebp, in.ebp);
}

class KestrunTest : public testing::Test {
protected:
    // Loads the DLL; Init runs unless the test asks otherwise.
    void LoadMod(bool init = true) {
        std::string error;
        mod = hostsim::LoadedMod::Load(KESTRUN_DIR, error);
        ASSERT_TRUE(mod) << error;
        ASSERT_NE(mod->loadedBase, mod->preferredBase);
        if (init) mod->Init();
        hostsim::ClearCalls();
    }

    void SetUp() override {
        hostsim::BuildHostWorld();
        hostsim::ClearLoaderLogs();
    }

    // An internal symbol's address in the loaded DLL.
    uint32_t Loaded(uint32_t preferredAddress) const {
        return mod->loadedBase + (preferredAddress - mod->preferredBase);
    }
    bool InModule(uint32_t address) const {
        return address >= mod->loadedBase && address - mod->loadedBase < mod->imageSize;
    }

    std::unique_ptr<hostsim::LoadedMod> mod;
};

}  // namespace kestrun_test
