#include "hostsim/worker/Variants.h"

#include <cwchar>
#include <memory>

namespace hostsim {
namespace {

std::wstring Wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
}

std::string ErrorText(DWORD error) {
    char text[256] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                   sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(error) : s;
}

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Opens what path names itself, for its type and name only: no access, so a FIFO does not
// wait for a writer; a link is opened, not followed, where Windows keeps links.
Handle OpenToLook(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// The path the system resolves h to, links followed ("" when it cannot tell).
std::wstring FinalPath(HANDLE h) {
    wchar_t path[32768];
    const DWORD n = GetFinalPathNameByHandleW(h, path, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return n == 0 || n >= 32768 ? std::wstring() : std::wstring(path, n);
}

// What an entry of a folder is, told without following it.
enum class Entry { File, Folder, Link, NotAFile, Unreadable };

// An entry is a link when Windows marks it as one (a reparse point: a symbolic link, a
// junction), or when it resolves elsewhere than into its folder (Wine shows some Unix links
// as what they lead to). folderFinal: the folder's own resolved path.
Entry Classify(const std::wstring& folderFinal, const std::wstring& path, const WIN32_FIND_DATAW& found) {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Entry::Link;
    const Handle h = OpenToLook(path);
    if (!h) return Entry::Unreadable;
    const std::wstring expected = folderFinal + L"\\" + found.cFileName, final = FinalPath(h.get());
    if (final.empty() || _wcsicmp(final.c_str(), expected.c_str()) != 0) return Entry::Link;
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return Entry::NotAFile;
    return found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Entry::Folder : Entry::File;
}

// The entries of a folder, "." and ".." left out; false when it cannot be listed.
bool ListFolder(const std::wstring& folder, std::vector<WIN32_FIND_DATAW>& out) {
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0) out.push_back(found);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return true;
}

// A copy of a mod folder, within the limits, as it goes.
class FolderCopier {
public:
    FolderCopier(const std::vector<std::wstring>& skip, std::vector<std::string>& leftOut)
        : skip_(skip), leftOut_(leftOut) {}

    // Copies the folder from into to (which exists); relative: from's path inside the mod folder.
    bool Copy(const std::wstring& from, const std::wstring& to, const std::wstring& relative, int depth) {
        const Handle self = OpenToLook(from);
        const std::wstring final = self ? FinalPath(self.get()) : std::wstring();
        std::vector<WIN32_FIND_DATAW> entries;
        if (final.empty() || !ListFolder(from, entries)) return Fail("cannot read the folder " + Shown(relative), GetLastError());
        for (const WIN32_FIND_DATAW& e : entries) {
            const std::wstring inside = relative.empty() ? e.cFileName : relative + L"\\" + e.cFileName;
            if (IsSkipped(inside)) continue;
            if (++entries_ > kVariantCopyEntries)
                return Fail("the mod folder holds more than " + std::to_string(kVariantCopyEntries) + " files and folders");
            const std::wstring source = from + L"\\" + e.cFileName, target = to + L"\\" + e.cFileName;
            switch (Classify(final, source, e)) {
            case Entry::Link: leftOut_.push_back(Narrow(inside) + ": a link, not followed"); break;
            case Entry::NotAFile: leftOut_.push_back(Narrow(inside) + ": not a file (a FIFO or a device)"); break;
            case Entry::Unreadable: return Fail("cannot read " + Narrow(inside), GetLastError());
            case Entry::Folder:
                if (depth >= kVariantCopyDepth)
                    return Fail("the mod folder holds folders more than " + std::to_string(kVariantCopyDepth) + " deep");
                if (!CreateDirectoryW(target.c_str(), nullptr)) return Fail("cannot make the folder " + Narrow(target), GetLastError());
                if (!Copy(source, target, inside, depth + 1)) return false;
                break;
            case Entry::File:
                if (!CopyFile(source, target, inside)) return false;
                break;
            }
        }
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string why) {
        error_ = std::move(why);
        return false;
    }
    // what, with the system's error (taken by the caller before anything else can change it).
    bool Fail(const std::string& what, DWORD error) { return Fail(what + ": " + ErrorText(error)); }
    static std::string Shown(const std::wstring& relative) { return relative.empty() ? "itself" : Narrow(relative); }
    bool IsSkipped(const std::wstring& inside) const {
        for (const std::wstring& s : skip_)
            if (_wcsicmp(s.c_str(), inside.c_str()) == 0) return true;
        return false;
    }

    // Through handles of its own, counted against the limit as the bytes come: a file that
    // grows while it is read is still cut at the limit.
    bool CopyFile(const std::wstring& source, const std::wstring& target, const std::wstring& inside) {
        const HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (in == INVALID_HANDLE_VALUE) return Fail("cannot read " + Narrow(inside), GetLastError());
        const Handle inHandle(in);
        const HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) return Fail("cannot write " + Narrow(target), GetLastError());
        const Handle outHandle(out);
        buffer_.resize(1 << 16);
        for (;;) {
            DWORD got = 0, put = 0;
            if (!ReadFile(in, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr))
                return Fail("cannot read " + Narrow(inside), GetLastError());
            if (got == 0) return true;
            if ((bytes_ += got) > kVariantCopyBytes)
                return Fail("the mod folder holds more than " + std::to_string(kVariantCopyBytes >> 20) +
                            " MiB of files (links not followed)");
            if (!WriteFile(out, buffer_.data(), got, &put, nullptr) || put != got)
                return Fail("cannot write " + Narrow(target), GetLastError());
        }
    }

    const std::vector<std::wstring>& skip_;
    std::vector<std::string>& leftOut_;
    std::string error_;
    std::vector<char> buffer_;
    uint64_t bytes_ = 0;
    size_t entries_ = 0;
};

bool UnderWine() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Removes path and what is inside it, links themselves and not what they lead to.
void RemoveInside(const std::wstring& path) {
    const Handle self = OpenToLook(path);
    const std::wstring final = self ? FinalPath(self.get()) : std::wstring();
    std::vector<WIN32_FIND_DATAW> entries;
    if (!final.empty()) ListFolder(path, entries);
    for (const WIN32_FIND_DATAW& e : entries) {
        const std::wstring inside = path + L"\\" + e.cFileName;
        SetFileAttributesW(inside.c_str(), FILE_ATTRIBUTE_NORMAL);   // read-only files too
        const Entry kind = Classify(final, inside, e);
        if (kind == Entry::Folder) {
            RemoveInside(inside);
            RemoveDirectoryW(inside.c_str());
        } else if (kind == Entry::Link && (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // Windows removes a link to a folder itself; Wine's RemoveDirectory follows a Unix
            // link and would remove an empty folder it leads to, so there the link stays.
            if (!UnderWine()) RemoveDirectoryW(inside.c_str());
        } else {
            DeleteFileW(inside.c_str());
        }
    }
}

// Removes path and everything inside it; a link inside is removed, not what it leads to.
void RemoveTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (link && UnderWine()) return;   // see RemoveInside
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link) RemoveInside(path);
    if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
}

std::wstring TempFolder() {
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, path);
    std::wstring s(path, n > 0 && n <= MAX_PATH ? n : 0);
    while (!s.empty() && s.back() == L'\\') s.pop_back();
    return s;
}

std::wstring VariantRoot(DWORD pid, size_t index) {
    return TempFolder() + L"\\hostsim_" + std::to_wstring(pid) + L"_" + std::to_wstring(index);
}

// A variant's temporary folder, removed with all inside it when it goes, however the run ended.
class VariantFolder {
public:
    explicit VariantFolder(size_t index) : root_(VariantRoot(GetCurrentProcessId(), index)) { RemoveTree(root_); }
    ~VariantFolder() { RemoveTree(root_); }
    VariantFolder(const VariantFolder&) = delete;
    VariantFolder& operator=(const VariantFolder&) = delete;
    const std::wstring& Root() const { return root_; }

private:
    std::wstring root_;
};

// Puts a variant's own files into its copy.
bool WriteFiles(const FolderVariant& v, const std::wstring& copy, std::string& error) {
    for (const auto& [file, contents] : v.files) {
        const std::wstring path = copy + L"\\" + Wide(file);
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const Handle out(h == INVALID_HANDLE_VALUE ? nullptr : h);
        DWORD put = 0;
        if (!out || !WriteFile(out.get(), contents.data(), static_cast<DWORD>(contents.size()), &put, nullptr) ||
            put != contents.size()) {
            const DWORD e = GetLastError();
            error = "cannot write " + file + " into the copy: " + ErrorText(e);
            return false;
        }
    }
    return true;
}

}  // namespace

void RemoveEndedVariantFolders() {
    const std::wstring prefix = L"hostsim_";
    std::vector<WIN32_FIND_DATAW> entries;
    ListFolder(TempFolder(), entries);
    for (const WIN32_FIND_DATAW& e : entries) {
        if (std::wcsncmp(e.cFileName, prefix.c_str(), prefix.size()) != 0) continue;
        wchar_t* end = nullptr;
        const unsigned long pid = std::wcstoul(e.cFileName + prefix.size(), &end, 10);
        if (end == e.cFileName + prefix.size() || *end != L'_' || pid == GetCurrentProcessId()) continue;
        // A process that still runs (or a process id that came back) keeps its folders.
        if (const HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
            CloseHandle(p);
            continue;
        }
        if (GetLastError() == ERROR_INVALID_PARAMETER) RemoveTree(TempFolder() + L"\\" + e.cFileName);
    }
}

std::vector<VariantRun> RunVariants(const std::string& folder, const std::string& mod,
                                    const std::vector<FolderVariant>& variants, const RunOverFolder& runOver) {
    std::vector<VariantRun> out;
    if (!variants.empty()) RemoveEndedVariantFolders();
    for (size_t i = 0; i < variants.size(); ++i) {
        const FolderVariant& v = variants[i];
        VariantRun& run = out.emplace_back();
        run.label = v.label;
        const VariantFolder temp(i);
        // Named like the mod, so that it runs as the mod.
        const std::wstring copy = temp.Root() + L"\\" + Wide(mod);
        std::vector<std::wstring> skip;
        for (const auto& [file, contents] : v.files) skip.push_back(Wide(file));
        FolderCopier copier(skip, run.notCopied);
        std::string error;
        if (!CreateDirectoryW(temp.Root().c_str(), nullptr) || !CreateDirectoryW(copy.c_str(), nullptr)) {
            const DWORD e = GetLastError();
            error = "cannot make the folder " + Narrow(copy) + ": " + ErrorText(e);
        }
        else if (!copier.Copy(Wide(folder), copy, L"", 0))
            error = "cannot copy the mod folder: " + copier.Error();
        else
            WriteFiles(v, copy, error);
        if (error.empty()) run.run = runOver(Narrow(copy), v.prepareHost);
        else run.run.error = error;
    }
    return out;
}

}  // namespace hostsim
