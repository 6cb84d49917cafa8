/*
 * Sorts the subfolders of a mods folder into those to run and those skipped with a reason, and
 * groups folders whose DLLs are byte for byte equal. The listing takes the identities of the mods
 * folder and its ancestors once, then puts each directory entry through a chain of checks in which
 * the first failure gives the reason. Names stay wide for every check and file call of the listing
 * and become UTF-8 only in the results. Grouping is a separate step over paths the caller
 * supplies, comparing sizes before contents.
 */
#include "hostsim/loader/ModFolders.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "hostsim/loader/CodePages.h"

namespace hostsim {
namespace {

// A folder's identity on its volume: two paths to one folder have the same.
struct FolderId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> IdOf(const std::wstring& path) {
    // Access 0 is enough to query the identity, and FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFileW open a directory. A link is followed, so the identity is that of its target,
    // which the loop check relies on.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The mods folder and every folder above it: a link to any of them makes a loop.
std::vector<FolderId> FolderAndAbove(const std::wstring& folder) {
    std::vector<FolderId> out;
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(folder.c_str(), MAX_PATH * 4, full, nullptr);
    // On success n leaves out the terminator; when the buffer is too small it is the size needed.
    // Either failure returns an empty list, and then no link is recognised as a loop.
    if (n == 0 || n >= MAX_PATH * 4) return out;
    for (std::filesystem::path p(full);; p = p.parent_path()) {
        if (const std::optional<FolderId> id = IdOf(p.wstring())) out.push_back(*id);
        if (p == p.parent_path() || p.parent_path().empty()) break;
    }
    return out;
}

// The reason a folder of the mods folder is not run, "" when it is.
std::string NotRunBecause(const std::wstring& mods, const WIN32_FIND_DATAW& entry, const std::vector<FolderId>& above) {
    const std::wstring name = entry.cFileName;
    // This comes before any path is built from the name: Windows would drop a trailing dot or
    // space and open a different folder.
    const std::string problem = WindowsNameProblem(name);
    if (!problem.empty()) return "Windows cannot open it: " + problem;
    const std::wstring path = mods + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link elsewhere passes and is judged like an ordinary folder. One whose target cannot
        // be opened has no identity and falls through to the mod.ini check.
        const std::optional<FolderId> id = IdOf(path);
        if (id && std::find(above.begin(), above.end(), *id) != above.end())
            return "a symbolic link back to the mods folder or a folder above it: a loop";
    }
    if (!AnsiOfWide(name))
        return "its name has no form in the ANSI code page (" + std::to_string(AnsiCodePage()) +
               "), in which the loader hands Init its folder";
    const DWORD ini = GetFileAttributesW((path + L"\\mod.ini").c_str());
    // A directory named mod.ini counts as none.
    if (ini == INVALID_FILE_ATTRIBUTES || (ini & FILE_ATTRIBUTE_DIRECTORY)) return "no mod.ini: the loader does not load it";
    return "";
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(PathOfUtf8(a), std::ios::binary), fb(PathOfUtf8(b), std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    // A file of exactly 65536 bytes fills the first chunk without reaching its end; a second read
    // of 0 bytes then sets eof. Two empty files compare equal.
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    }
    // The loop also stops on a read error, which must not pass for equality; only both files
    // reaching their end does.
    return fa.eof() && fb.eof();
}

}  // namespace

std::string WindowsNameProblem(const std::wstring& name) {
    char text[96];
    for (wchar_t c : name) {
        if (c < 0x20) {
            std::snprintf(text, sizeof text, "its name has the control character 0x%02X, not allowed in a file name",
                          static_cast<unsigned>(c));
            return text;
        }
        if (std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos) {
            std::snprintf(text, sizeof text, "its name has '%c', not allowed in a file name", static_cast<char>(c));
            return text;
        }
    }
    // Only the last character matters: "a.b" passes, "a." does not.
    if (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        return std::string("its name ends in ") + (name.back() == L'.' ? "a dot" : "a space") +
               ", which Windows drops from a path it opens";
    // Device names, alone or before an extension.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    // Device names match in any case, so "nul.txt" is cut to "nul" and found as NUL, and "con .x"
    // loses its space and is found as CON. "console" stays whole and passes.
    std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    static const std::vector<std::wstring> devices = {L"CON", L"PRN", L"AUX", L"NUL", L"COM1", L"COM2", L"COM3", L"COM4",
                                                      L"COM5", L"COM6", L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2",
                                                      L"LPT3", L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9"};
    if (std::find(devices.begin(), devices.end(), stem) != devices.end())
        return "its name is the device name " + Utf8OfWide(stem) + ": Windows opens the device, not the folder";
    return "";
}

std::vector<std::string> ListModFolders(const std::string& mods, const std::vector<std::string>& runFirst,
                                        std::vector<SkippedFolder>& skipped) {
    std::vector<std::string> names;
    const std::wstring folder = WideOfUtf8(mods);
    const std::vector<FolderId> above = FolderAndAbove(folder);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // The dot test also drops the "." and ".." entries that the search returns.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.empty() || name[0] == L'.') continue;
            const std::string reason = NotRunBecause(folder, entry, above);
            if (reason.empty()) names.push_back(Utf8OfWide(name));
            else skipped.push_back({Utf8OfWide(name), reason});
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    // The position in runFirst, or its size for a name not in it. With two names in runFirst they
    // rank 0 and 1 and all others 2, so the others tie and are ordered by name. A name in runFirst
    // without a folder adds nothing.
    auto rank = [&](const std::string& n) {
        return static_cast<size_t>(std::find(runFirst.begin(), runFirst.end(), n) - runFirst.begin());
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    std::sort(skipped.begin(), skipped.end(), [](const SkippedFolder& a, const SkippedFolder& b) { return a.name < b.name; });
    return names;
}

std::vector<std::vector<std::string>> SameDlls(const std::vector<FolderDll>& dlls) {
    // Groups of equal bytes, each led by its first DLL; only DLLs of one size can join.
    std::vector<std::vector<size_t>> groups;
    // Indexed like dlls. An entry whose size could not be read keeps 0 but joins no group, so that
    // 0 is never compared.
    std::vector<uintmax_t> sizes(dlls.size());
    for (size_t i = 0; i < dlls.size(); ++i) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(PathOfUtf8(dlls[i].dll), error);
        if (error) continue;
        // Comparing with the leader alone is enough, since every member equals it. The size test
        // comes first and spares reading files that cannot match.
        auto same = std::find_if(groups.begin(), groups.end(), [&](const std::vector<size_t>& g) {
            return sizes[g.front()] == size && SameBytes(dlls[g.front()].dll, dlls[i].dll);
        });
        sizes[i] = size;
        if (same == groups.end()) groups.push_back({i});
        else same->push_back(i);
    }
    std::vector<std::vector<std::string>> out;
    for (const std::vector<size_t>& g : groups) {
        // A DLL that matched no other forms a group of one, which is not reported.
        if (g.size() < 2) continue;
        out.emplace_back();
        for (size_t i : g) out.back().push_back(dlls[i].folder);
    }
    return out;
}

}  // namespace hostsim
