// kestrun loaded into a freshly built simulated host, away from its preferred base.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/loader/SimulatedLoader.h"

namespace kestrun_test {

// Free host memory for the records the tests hand to the hooks.
inline constexpr HostAddress kScratch = hostsim::world::Scratch;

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
        hostsim::Result<hostsim::LoadedMod> loaded = hostsim::LoadedMod::Load(KESTRUN_DIR);
        ASSERT_TRUE(loaded) << loaded.error();
        mod = std::make_unique<hostsim::LoadedMod>(std::move(*loaded));
        ASSERT_NE(mod->loadedBase, mod->preferredBase);
        // Code and data the DLL does not export, found in its debug file's symbol table.
        lockCamRoutine = Internal("__Z14LockCamRoutinev");
        cueWindowFlags = Internal("_CueWindowFlags");
        if (init) mod->Init();
        hostsim::ClearCalls();
    }

    void SetUp() override {
        hostsim::BuildHostWorld();
        hostsim::ClearLoaderLogs();
    }

    bool InModule(uint32_t address) const { return mod->Contains(address); }

    std::unique_ptr<hostsim::LoadedMod> mod;
    uint32_t lockCamRoutine = 0, cueWindowFlags = 0;   // in the loaded DLL

private:
    uint32_t Internal(const char* symbol) const {
        const uint32_t rva = hostsim::SymbolRva(mod->dllPath, symbol, {KESTRUN_SYMBOLS});
        EXPECT_NE(rva, 0u) << symbol << " is not in the symbol table of " << mod->dllPath;
        return mod->loadedBase + rva;
    }
};

}  // namespace kestrun_test
