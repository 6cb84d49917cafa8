// Each shipped mod folder tells one version everywhere a player or the loader can read it:
// mod.ini, the version resources of the DLL and of the tool (read back through Windows), the
// changelog's top entry and the tool's --version.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/record/ModManifest.h"

namespace {

// The tool's name is used twice: as the stem of its .exe file in the mod's folder and as the first
// word of the line it must print for --version.
struct Shipped {
    const char* mod;
    const char* tool;   // the program that comes with the mod, or null
};
const Shipped kShipped[] = {{"velmhaven", "lvltool"}, {"kestrun", nullptr}, {"velmorb", "velmorb-config"}};

// What was read from one file. found stays false until the fixed block has been read, so a file
// without a version resource fails differently from one that merely lacks a string, whose text is
// then "(missing)".
struct VersionResource {
    bool found = false;
    unsigned fileVersion[4]{}, productVersion[4]{};
    std::string fileVersionText, productVersionText, productName, description;
};

// Characters from 0x80 up become '?', so a resource text compares equal to the ini's only while
// both are plain ASCII.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

VersionResource ReadVersionResource(const std::string& path) {
    VersionResource r;
    // Each byte is widened by itself, which gives the right path only for ASCII names.
    const std::wstring file(path.begin(), path.end());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    // The size is 0 when the file can't be found or has no version resource.
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return r;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return r;
    const DWORD words[4] = {fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS,
                            fixed->dwProductVersionLS};
    // Each 32-bit word packs two numbers, the higher half first: version 1.2.3 is 0x00010002 and
    // 0x00030000, which unpack to 1, 2, 3, 0.
    for (int i = 0; i < 2; ++i) {
        r.fileVersion[2 * i] = HIWORD(words[i]);
        r.fileVersion[2 * i + 1] = LOWORD(words[i]);
        r.productVersion[2 * i] = HIWORD(words[2 + i]);
        r.productVersion[2 * i + 1] = LOWORD(words[2 + i]);
    }
    auto text = [&](const wchar_t* key) {
        wchar_t* value = nullptr;
        // The strings are looked up under US English (0409) and Unicode (04B0) only; a table under
        // another language reads as missing. The value found points into block, so Narrow copies
        // it out before block goes.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        return VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value
                   ? Narrow(value)
                   : std::string("(missing)");
    };
    r.fileVersionText = text(L"FileVersion");
    r.productVersionText = text(L"ProductVersion");
    r.productName = text(L"ProductName");
    r.description = text(L"FileDescription");
    r.found = true;
    return r;
}

// "1.2.3" as the four numbers of a fixed version.
std::vector<unsigned> Numbers(const std::string& version) {
    std::vector<unsigned> out;
    std::stringstream s(version);
    for (std::string part; std::getline(s, part, '.');) out.push_back(std::stoul(part));
    // Pads "1.2.3" to 1, 2, 3, 0, the form in which the fixed fields hold it, and would cut a
    // fifth part.
    out.resize(4, 0);
    return out;
}

void ExpectVersion(const VersionResource& r, const std::string& version, const std::string& product) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its other checks.
    ASSERT_TRUE(r.found) << "no version resource";
    EXPECT_EQ(r.fileVersionText, version);
    EXPECT_EQ(r.productVersionText, version);
    EXPECT_EQ(std::vector<unsigned>(r.fileVersion, r.fileVersion + 4), Numbers(version));
    EXPECT_EQ(std::vector<unsigned>(r.productVersion, r.productVersion + 4), Numbers(version));
    EXPECT_EQ(r.productName, product);
}

std::string ChangelogTopVersion(const std::string& path) {
    std::ifstream f(path);
    // The first line starting with "## " decides: "## 1.2.3 (note)" gives "1.2.3". Without a
    // second space, find returns npos and substr takes the rest of the line.
    for (std::string line; std::getline(f, line);)
        if (line.rfind("## ", 0) == 0) return line.substr(3, line.find(' ', 3) - 3);
    return "(no entry)";
}

TEST(ReleaseVersion, ModIniResourcesChangelogAndToolTellOneVersion) {
    for (const Shipped& s : kShipped) {
        SCOPED_TRACE(s.mod);
        const std::string folder = std::string(DIST_DIR) + "/" + s.mod;
        const hostsim::Result<hostsim::ModIni> read = hostsim::ReadModIni(folder + "/mod.ini");
        ASSERT_TRUE(read) << read.error();
        const hostsim::ModIni& ini = *read;
        // mod.ini is the yardstick: everything below is compared with its Version, so an empty one
        // ends the test at once.
        const std::string version = ini.Get("Version");
        ASSERT_FALSE(version.empty());

        const VersionResource dll = ReadVersionResource(folder + "/" + ini.Get("DLLFile"));
        ExpectVersion(dll, version, ini.Get("Name"));
        EXPECT_EQ(dll.description, ini.Get("Description"));
        EXPECT_EQ(ChangelogTopVersion(folder + "/CHANGELOG.md"), version);

        if (!s.tool) continue;
        std::string tool = folder + "/" + s.tool + ".exe";
        ExpectVersion(ReadVersionResource(tool), version, ini.Get("Name"));
        std::replace(tool.begin(), tool.end(), '/', '\\');   // the command interpreter's separators
        FILE* p = _popen(("\"" + tool + "\" --version").c_str(), "r");
        ASSERT_TRUE(p);
        std::string printed;
        char buf[256];
        // Reads until the tool closes its output; _pclose then waits for its end and returns the
        // exit code.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) printed.append(buf, n);
        EXPECT_EQ(_pclose(p), 0);
        // Takes off one line end, the newline first because it comes last. A further blank line
        // would fail the comparison.
        if (!printed.empty() && printed.back() == '\n') printed.pop_back();
        if (!printed.empty() && printed.back() == '\r') printed.pop_back();
        EXPECT_EQ(printed, std::string(s.tool) + " (" + s.mod + ") " + version);
    }
}

TEST(ReleaseVersion, VelmorbKeepsItsPhysicsTableResourceBesideTheVersion) {
    const std::string dll = std::string(DIST_DIR) + "/velmorb/velmorb.dll";
    // Mapped as data, the DLL runs no code and its imports aren't resolved; its resources can
    // still be found.
    HMODULE module = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module);
    HRSRC table = FindResourceExW(module, L"MISC", MAKEINTRESOURCEW(101), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    ASSERT_TRUE(table);
    EXPECT_EQ(SizeofResource(module, table), 5280u);
    FreeLibrary(module);
}

}  // namespace
