// Every built-in script, the generic one and each mod profile's, printed as a play script
// file holds it and read back: the same frames, field by field, bit for bit.
#include <gtest/gtest.h>

#include "hostsim/host/ScriptText.h"
#include "hostsim/worker/ModProfiles.h"
#include "tests/script/ExpectSameFrames.h"

namespace hostsim {
namespace {

TEST(BuiltInScripts, EachReadsBackAsPrinted) {
    // Each of our mods registers its profile; a missing one would leave its script untested.
    ASSERT_EQ(KnownFolderOrder(), (std::vector<std::string>{"velmhaven", "kestrun", "velmorb"}));
    std::vector<std::string> names = KnownFolderOrder();
    names.insert(names.begin(), "");
    for (const std::string& name : names) {
        SCOPED_TRACE(name.empty() ? "generic" : name);
        const std::vector<FrameState> script = ProfileNamed(name).playScript();
        ASSERT_FALSE(script.empty());
        const std::string text = PrintScript(script, "heading");
        const Result<std::vector<FrameState>> back = ParseScript(text);
        ASSERT_TRUE(back) << back.error() << "\n" << text;
        ExpectSameFrames(script, *back);
    }
}

}  // namespace
}  // namespace hostsim
