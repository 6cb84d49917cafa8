// The mod.ini reader: its lines as the loader takes them, and the files it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostsim/record/ModManifest.h"
#include "tests/loader/TestFolder.h"

namespace {

using namespace hostsim;
namespace fs = std::filesystem;

// Checks mod.ini reading at two levels, and the path helpers beside it. ParseModIni turns a stream
// into a map of keys and values and accepts text without any known key. ReadModIni opens a file
// and also insists on a DLLFile value, with errors that begin with the path. The file tests write
// into a fresh folder that is removed after each of them.
TEST(ModIni, LinesReadAsTheLoaderTakesThem) {
    struct Row {
        const char* what;
        std::string text;
        std::map<std::string, std::string> values;
    };
    // The row with a NUL passes its lengths, 9 for the text and 3 for the value, because a string
    // built from a bare literal would end at the NUL. Whole maps are compared, so a key taken from
    // a comment line would fail its row.
    const std::vector<Row> rows = {
        {"key=value lines", "Name=a\nDLLFile=a.dll\n", {{"Name", "a"}, {"DLLFile", "a.dll"}}},
        {"CR LF line ends", "Name=a\r\nDLLFile=a.dll\r\n", {{"Name", "a"}, {"DLLFile", "a.dll"}}},
        {"only one CR is a line end's", "Name=a\r\r\n", {{"Name", "a\r"}}},
        {"the last line without a line feed", "Name=a\nDLLFile=b.dll", {{"Name", "a"}, {"DLLFile", "b.dll"}}},
        {"a CR as the file's last byte", "Name=a\r", {{"Name", "a"}}},
        {"a line of '=' alone", "=\n", {{"", ""}}},
        {"comments, empty lines, lines without =", ";Name=x\n\nplain words\nName=y\n", {{"Name", "y"}}},
        {"the first = splits", "Description=a=b=c\n", {{"Description", "a=b=c"}}},
        {"an empty key and an empty value", "=v\nk=\n", {{"", "v"}, {"k", ""}}},
        {"spaces are kept", " Name = a \n", {{" Name ", " a "}}},
        {"a later key replaces an earlier", "Name=a\nName=b\n", {{"Name", "b"}}},
        {"a NUL inside a value is kept", std::string("Name=a\0b\n", 9), {{"Name", std::string("a\0b", 3)}}},
        {"nothing", "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::istringstream text(r.text);
        EXPECT_EQ(ParseModIni(text).values, r.values);
    }
}

class ModIniFile : public testing::Test {
protected:
    void SetUp() override {
        dir = loader_tests::FreshTestFolder("modini_");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& text) {
        // Binary mode keeps line ends as written on Windows too. Opening truncates the file, so a
        // test can call this repeatedly, and the stream is closed before the path is returned.
        std::ofstream(dir / "mod.ini", std::ios::binary) << text;
        return (dir / "mod.ini").string();
    }
    fs::path dir;
};

TEST_F(ModIniFile, IsReadWithItsDll) {
    const Result<ModIni> ini = ReadModIni(Write("Name=n\nDLLFile=n.dll\n"));
    ASSERT_TRUE(ini) << ini.error();
    EXPECT_EQ(ini->Get("DLLFile"), "n.dll");
    // An absent key reads as an empty string, the same as a key without a value.
    EXPECT_EQ(ini->Get("Author"), "");
}

TEST_F(ModIniFile, IsRefusedWithoutADll) {
    // No key, an empty value and a commented-out key all give the same error.
    for (const char* text : {"Name=n\n", "DLLFile=\n", ";DLLFile=n.dll\n"}) {
        SCOPED_TRACE(text);
        const std::string path = Write(text);
        const Result<ModIni> ini = ReadModIni(path);
        EXPECT_FALSE(ini);
        EXPECT_EQ(ini.error(), path + ": no DLLFile key");
    }
}

TEST_F(ModIniFile, ThatCannotBeOpenedIsSaidSo) {
    fs::create_directories(dir / "folder.ini");
    // The second path exists but is a folder. Some platforms let a stream open one and fail only
    // on reading, yet the message must be the same as for a missing file.
    for (const fs::path& p : {dir / "missing.ini", dir / "folder.ini"}) {
        SCOPED_TRACE(p.string());
        const Result<ModIni> ini = ReadModIni(p.string());
        EXPECT_FALSE(ini);
        EXPECT_EQ(ini.error(), p.string() + ": cannot open the manifest");
    }
}

// A path with only backslashes is joined with a backslash, while "a\b/c", which has both, gets a
// slash. A separator already at the end is not doubled, and an empty folder adds none.
TEST(ModFolderPaths, AreJoinedWithTheCallersSeparator) {
    EXPECT_EQ(InFolder("a/b", "c"), "a/b/c");
    EXPECT_EQ(InFolder("a\\b", "c"), "a\\b\\c");
    EXPECT_EQ(InFolder("a\\b/c", "d"), "a\\b/c/d");
    EXPECT_EQ(InFolder("a/", "c"), "a/c");
    EXPECT_EQ(InFolder("", "c"), "c");
    EXPECT_EQ(FolderName("mods/velmorb"), "velmorb");
    EXPECT_EQ(FolderName("mods\\velmorb"), "velmorb");
    EXPECT_EQ(FolderName("velmorb"), "velmorb");
}

}  // namespace
