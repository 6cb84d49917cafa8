// What every mod DLL shows the loader: its exports, its descriptor, and that it runs rebased
// with no runtime DLL beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostsim/host/HostWorld.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/loader/SimulatedLoader.h"

namespace {

struct ModCase {
    const char* name;
    int version;
    std::vector<std::string> exports;   // sorted
};

const ModCase kMods[] = {
    {"velmhaven", 7, {"Init", "SA2ModInfo"}},
    {"kestrun", 8, {"Init", "OnFrame", "SA2ModInfo"}},
    {"velmorb", 7, {"Init", "OnFrame", "SA2ModInfo"}},
};

TEST(ModDll, LoadsAwayFromItsPreferredBaseWithExactlyItsExportsAndDescriptor) {
    for (const ModCase& m : kMods) {
        SCOPED_TRACE(m.name);
        hostsim::BuildHostWorld();
        auto mod = hostsim::LoadedMod::Load(std::string(DIST_DIR) + "/" + m.name);
        ASSERT_TRUE(mod) << mod.error();
        EXPECT_NE(mod->loadedBase, mod->preferredBase);

        std::vector<std::string> exports = mod->exports;
        std::sort(exports.begin(), exports.end());
        EXPECT_EQ(exports, m.exports);

        // 40 bytes: the version, then nine zero words; constant data.
        const auto* words = reinterpret_cast<const int32_t*>(mod->info);
        EXPECT_EQ(words[0], m.version);
        for (int i = 1; i < 10; ++i) EXPECT_EQ(words[i], 0) << "word " << i;
        MEMORY_BASIC_INFORMATION mbi{};
        VirtualQuery(mod->info, &mbi, sizeof mbi);
        EXPECT_EQ(mbi.Protect, static_cast<DWORD>(PAGE_READONLY));

        // Only system DLLs: the C++ runtime is linked in.
        for (const std::string& dll : hostsim::ImportedDlls(mod->module))
            EXPECT_TRUE(dll == "kernel32.dll" || dll == "msvcrt.dll" || dll == "user32.dll" || dll == "advapi32.dll")
                << "imports " << dll;

        EXPECT_EQ(mod->ini.Get("DLLFile"), std::string(m.name) + ".dll");
        EXPECT_FALSE(mod->ini.Get("Version").empty());
    }
}

}  // namespace
