// The loader's Windows side: a loaded mod owns its module, the folder path Init gets, the
// names Windows cannot open, the listing of a mods folder and the same-DLL check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <type_traits>

#include "hostsim/loader/ModFolders.h"
#include "hostsim/loader/SimulatedLoader.h"
#include "hostsim/record/Recorder.h"
#include "tests/loader/TestFolder.h"

namespace {

using namespace hostsim;
namespace fs = std::filesystem;

// Tests the loader on real folders and DLLs, with the expected refusals compared by their full
// text. Folders makes a fresh directory, and its Mod helper fills it with copies of one prebuilt
// DLL, which the tests then load, list or move between owners. Whether a module is still loaded is
// asked of Windows rather than of LoadedMod, so ownership is seen from outside. The name rules
// need no files and run on plain strings.
static_assert(!std::is_copy_constructible_v<LoadedMod> && !std::is_copy_assignable_v<LoadedMod>);
// A copy would be a second owner that frees the same module again. A move that cannot throw never
// stops with the module half handed over.
static_assert(std::is_nothrow_move_constructible_v<LoadedMod> && std::is_nothrow_move_assignable_v<LoadedMod>);

class Folders : public testing::Test {
protected:
    void SetUp() override {
        dir = loader_tests::FreshTestFolder("loader_");
    }
    void TearDown() override {
        // The overload with an error code does not throw. Windows refuses to delete a DLL that is
        // still loaded, and a test that failed to free one should not also fail here with an
        // exception.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // A copy of the clash mod (tests/foreign) in dir/name.
    std::string Mod(const std::u8string& name) {
        // Every copy has a path of its own, so two mods loaded in one test are two modules. The
        // path goes back as UTF-8 bytes in a std::string, the form the loader functions are given
        // here.
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        fs::copy_file(fs::path(FOREIGN_MODS) / "clash" / "clash.dll", folder / "clash.dll");
        // Name is "copy" in every folder, yet the tests expect LoadedMod::name to be the folder's
        // name, so a mod is not named by this key.
        std::ofstream(folder / "mod.ini") << "Name=copy\nDLLFile=clash.dll\n";
        const std::u8string path = folder.u8string();
        return std::string(path.begin(), path.end());
    }
    // Whether a module of this file is loaded in the process.
    static bool Loaded(const std::string& dll) {
        // GetModuleHandleW does not raise the module's reference count, so asking does not keep
        // the DLL loaded.
        return GetModuleHandleW(fs::path(std::u8string(dll.begin(), dll.end())).wstring().c_str()) != nullptr;
    }
    fs::path dir;
    // Must be declared before scope, which refers to it: members are destroyed in reverse order,
    // so the scope ends while the recorder still exists.
    Recorder recorder;
    RecorderScope scope{recorder};
};

TEST_F(Folders, ALoadedModOwnsItsModuleThroughMoves) {
    const std::string first = Mod(u8"first"), second = Mod(u8"second");
    Result<LoadedMod> loaded = LoadedMod::Load(first);
    ASSERT_TRUE(loaded) << loaded.error();
    // Copied now, because the next step moves the mod out of loaded.
    const std::string dll = loaded->dllPath;
    {
        // The block ends the life of owner and other before the last check. The moved-from loaded
        // lives on past it and must hold nothing by then.
        LoadedMod owner = std::move(*loaded);
        EXPECT_EQ(loaded->module, nullptr) << "the moved-from mod gave its module up";
        EXPECT_NE(owner.module, nullptr);
        EXPECT_NE(owner.Symbol("Init"), nullptr);
        EXPECT_TRUE(Loaded(dll));
        Result<LoadedMod> other = LoadedMod::Load(second);
        ASSERT_TRUE(other) << other.error();
        const std::string otherDll = other->dllPath;
        // Assigning over a mod that holds a module has to free that module first, or it would stay
        // loaded without an owner.
        owner = std::move(*other);   // the first module goes, the second stays
        EXPECT_FALSE(Loaded(dll));
        EXPECT_TRUE(Loaded(otherDll));
        EXPECT_EQ(owner.name, "second");
    }
    EXPECT_FALSE(Loaded(second + "/clash.dll")) << "the last owner freed it";
}

TEST_F(Folders, InitGetsTheFoldersAnsiForm) {
    const Result<LoadedMod> mod = LoadedMod::Load(Mod(u8"\u00FCn\u00EF"));
    ASSERT_TRUE(mod) << mod.error();
    // Stops the test on a machine with another ANSI code page, where the bytes below would differ.
    ASSERT_EQ(GetACP(), 1252u) << "the test's expected bytes are those of code page 1252";
    // In code page 1252, u with diaeresis is 0xFC and i with diaeresis 0xEF.
    const std::string tail = mod->initFolder.substr(mod->initFolder.size() - 4);
    // Four bytes: the separator and one byte for each of the three characters. The folder handed
    // to Init thus ends without a separator. In the UTF-8 name below, the same two accented
    // letters take two bytes each.
    EXPECT_EQ(tail, "\\\xFCn\xEF");
    EXPECT_EQ(mod->name, "\xC3\xBCn\xC3\xAF") << "the name stays UTF-8";
}

TEST_F(Folders, AFolderWithoutAnAnsiFormIsNotLoaded) {
    // Katakana has no characters in code page 1252. The mod is refused rather than given a path
    // that names some other folder.
    const std::string folder = Mod(u8"\u30E2\u30C3\u30C9");
    const Result<LoadedMod> mod = LoadedMod::Load(folder);
    ASSERT_FALSE(mod);
    EXPECT_EQ(mod.error(), folder + ": its path has no form in the ANSI code page (1252), in which Init gets its folder");
}

TEST_F(Folders, AreListedInRunOrderWithTheOthersReasons) {
    Mod(u8"zeta");
    Mod(u8"alpha");
    Mod(u8"kestrel");
    Mod(u8".tool");   // a tool's own folder: not a mod
    fs::create_directories(dir / "empty");
    // A folder called mod.ini does not count as a manifest, so its parent is skipped for the same
    // reason as the empty folder.
    fs::create_directories(dir / "iniFolder" / "mod.ini");
    std::ofstream(dir / "file.txt") << "not a folder";
    std::vector<SkippedFolder> skipped;
    const std::u8string mods = dir.u8string();
    // Names in the given order come first, so zeta precedes alpha, and the rest follow by name.
    // The name "missing" matches no folder and is dropped without a word. The plain file and .tool
    // appear in neither list.
    const std::vector<std::string> run = ListModFolders(std::string(mods.begin(), mods.end()), {"zeta", "missing"}, skipped);
    EXPECT_EQ(run, (std::vector<std::string>{"zeta", "alpha", "kestrel"}));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].name, "empty");
    EXPECT_EQ(skipped[0].reason, "no mod.ini: the loader does not load it");
    EXPECT_EQ(skipped[1].name, "iniFolder");
    EXPECT_EQ(skipped[1].reason, "no mod.ini: the loader does not load it");
}

TEST(WindowsNames, ThoseWindowsCannotOpenSayWhy) {
    struct Row {
        const wchar_t* name;
        const char* problem;
    };
    // An empty problem means the name can be opened. Device names are matched without regard to
    // case and up to the first dot, with a space before it ignored, so "lpt9.txt" and "aux .x" are
    // caught. "com10" and "nulled" only begin like one and pass.
    const std::vector<Row> rows = {
        {L"plain", ""},
        {L"\u00FCn\u00EF", ""},
        {L"\u30E2\u30C3\u30C9", ""},
        {L"a.b", ""},
        {L"com10", ""},
        {L"nulled", ""},
        {L"a:b", "its name has ':', not allowed in a file name"},
        {L"what?", "its name has '?', not allowed in a file name"},
        {L"star*", "its name has '*', not allowed in a file name"},
        {L"back\\slash", "its name has '\\', not allowed in a file name"},
        {L"q\"uote", "its name has '\"', not allowed in a file name"},
        {L"esc\x1Bx", "its name has the control character 0x1B, not allowed in a file name"},
        {L"tab\tx", "its name has the control character 0x09, not allowed in a file name"},
        {L"trail.", "its name ends in a dot, which Windows drops from a path it opens"},
        {L"sp ", "its name ends in a space, which Windows drops from a path it opens"},
        {L"nul", "its name is the device name NUL: Windows opens the device, not the folder"},
        {L"Con", "its name is the device name CON: Windows opens the device, not the folder"},
        {L"lpt9.txt", "its name is the device name LPT9: Windows opens the device, not the folder"},
        {L"aux .x", "its name is the device name AUX: Windows opens the device, not the folder"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << fs::path(r.name).u8string().size());
        EXPECT_EQ(WindowsNameProblem(r.name), r.problem);
    }
}

TEST_F(Folders, SameDllsAreFoundAChunkAtATime) {
    // Over one 64 KiB chunk, so that a difference in the second chunk counts.
    std::vector<char> bytes(65536 + 100, 'x');
    auto write = [&](const char* name, const std::vector<char>& b) {
        std::ofstream(dir / name, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
        return (dir / name).string();
    };
    std::vector<char> secondChunk = bytes, lastByte = bytes, shorter(bytes.begin(), bytes.end() - 1);
    // Index 65536 is the first byte of the second chunk, and the last byte of the file is index
    // 65635. The shorter file agrees with the first in every byte it has, so only its length sets
    // it apart.
    secondChunk[65536] = 'y';
    lastByte.back() = 'y';
    const std::vector<FolderDll> dlls = {{"a", write("a.dll", bytes)},
                                         {"chunk", write("chunk.dll", secondChunk)},
                                         {"b", write("b.dll", bytes)},
                                         {"last", write("last.dll", lastByte)},
                                         {"short", write("short.dll", shorter)},
                                         {"gone", (dir / "gone.dll").string()},
                                         {"c", write("c.dll", bytes)},
                                         {"last2", write("last2.dll", lastByte)}};
    const std::vector<std::vector<std::string>> same = SameDlls(dlls);
    // Groups come in the order of their first member, and a DLL without a twin is left out. The
    // file that does not exist joins no group and does not stop the comparison.
    EXPECT_EQ(same, (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"last", "last2"}}));
}

}  // namespace
