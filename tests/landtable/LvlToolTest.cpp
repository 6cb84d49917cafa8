// lvltool's three commands on files the writer made.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/landtable/LandTestSupport.h"
#include "tools/lvltool/LvlTool.h"

namespace {

class LvlTool : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("lvltool_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Save(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(SaveLandFile(path, bytes));
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(LvlTool, InfoListsWhatTheFileHolds) {
    LandDescription d = SmallDescription(LandFormatVariant2);
    d.entries.push_back({-1, 0x10});
    const std::string path = Save("small.sa2blvl", WriteLandFile(d));
    std::ostringstream out;
    EXPECT_EQ(LvlInfo(path, out), 0);
    EXPECT_EQ(out.str(), "file: " + path + "\n" +
                             "format: 2 (SA2BLVL), data block 612 bytes\n"
                             "land table at 0x10: 3 entries, format-model count 1, texture name \"t\", texture list "
                             "word 0x0\n"
                             "  entry 0: flags 0x0, object at 0x90, ListModel at 0x12C, 2 object(s) in its tree\n"
                             "  entry 1: flags 0x0, object at 0xC4, BasicModel at 0x1A4, 1 object(s) in its tree\n"
                             "  entry 2: flags 0x10, no object\n"
                             "author: \"a\"\n"
                             "tool: \"\"\n"
                             "description: \"\"\n"
                             "labels: 1\n"
                             "  0xC4 \"o\"\n"
                             "other chunks: 1\n"
                             "  \"DATA\" 3 bytes\n");
}

TEST_F(LvlTool, CheckPassesSoundFilesAndNamesTheFaultOfOthers) {
    LandLayout layout;
    Bytes good = WriteLandFile(SmallDescription(LandFormatVariant1), &layout);
    std::ostringstream ok;
    EXPECT_EQ(LvlCheck(Save("good.sa2lvl", good), ok), 0);
    EXPECT_NE(ok.str().find("sound, SA2LVL, 2 entries"), std::string::npos) << ok.str();

    Bytes bad = good;
    Set32(bad, layout.objects[1] + offsetof(SceneObject, model), layout.chunkList + 4);
    const std::string path = Save("bad.sa2lvl", bad);
    std::ostringstream fault;
    EXPECT_EQ(LvlCheck(path, fault), 1);
    std::ostringstream where;
    where << path << ": offset 0x" << std::hex << std::uppercase << layout.objects[1] + 4 << ": offset 0x"
          << layout.chunkList + 4 << " lies outside the data block\n";
    EXPECT_EQ(fault.str(), where.str());

    std::ostringstream missing;
    EXPECT_EQ(LvlCheck((dir / "none.sa2blvl").string(), missing), 1);
    EXPECT_NE(missing.str().find("cannot open"), std::string::npos);
}

TEST_F(LvlTool, SampleIsASoundGardenWithBothModelKinds) {
    const std::string path = (dir / "garden.sa2blvl").string();
    std::ostringstream err;
    ASSERT_EQ(LvlSample(path, err), 0) << err.str();
    const LandTableFile f(path);
    ASSERT_NE(f.landTable, nullptr) << f.fault.message;
    EXPECT_EQ(f.format, LandFormatVariant2);
    ASSERT_GE(f.landTable->entryCount, 4);
    bool list = false, basic = false;
    for (int i = 0; i < f.landTable->entryCount; ++i) {
        ASSERT_NE(f.landTable->entries[i].object, nullptr) << i;
        ASSERT_NE(f.landTable->entries[i].object->model, nullptr) << i;
        ((f.landTable->entries[i].flags & kFormatModelFlag) ? list : basic) = true;
    }
    EXPECT_TRUE(list && basic);
    EXPECT_EQ(f.landTable->formatModelCount, -1);
    EXPECT_EQ(VerifyLoaded(f), "");
}

TEST_F(LvlTool, UsageErrorsExitWithTwo) {
    std::ostringstream out, err;
    char prog[] = "lvltool", info[] = "info", bogus[] = "bogus";
    char* noFile[] = {prog, info};
    char* unknown[] = {prog, bogus, bogus};
    EXPECT_EQ(LvlMain(2, noFile, out, err), 2);
    EXPECT_EQ(LvlMain(3, unknown, out, err), 2);
    EXPECT_NE(err.str().find("usage"), std::string::npos);
}

}  // namespace
