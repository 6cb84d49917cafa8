/*
 * Stands between a module and the calls it uses to open files or inspect paths, and appends a
 * record of them to the active recorder. Each wrapper names the calling module from its return
 * address, makes the real call, records the path with its outcome and hands back the real result.
 * RecordFileOpens puts the wrappers into a module's import slots, and FileOpens and ClearFileOpens
 * work on the list that results. A module whose name is not registered with the active recorder is
 * recorded as "?".
 */
#include "hostsim/loader/RecordingFileOpens.h"

#include <cstdio>

#include "hostsim/loader/PeImage.h"
#include "hostsim/loader/RecordingKernel32.h"

namespace hostsim {
namespace {

void Record(const std::string& module, std::string path, bool opened) {
    FileOpen o;
    // Assigns only the EventTag part of the record; the other fields are filled in below.
    static_cast<EventTag&>(o) = ActiveRecorder().Tag();
    o.module = module;
    o.path = std::move(path);
    o.opened = opened;
    ActiveRecorder().fileOpens.push_back(std::move(o));
}

template <class Fn>
Fn Kernel32(const char* name) {
    return RealExport<Fn>(L"kernel32.dll", name);
}
const auto realFopen = RealExport<FILE*(__cdecl*)(const char*, const char*)>(L"msvcrt.dll", "fopen");
const auto realWfopen = RealExport<FILE*(__cdecl*)(const wchar_t*, const wchar_t*)>(L"msvcrt.dll", "_wfopen");

std::string Narrow(const wchar_t* w) {
    if (!w) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, because the length passed is -1: L"a.txt" gives n = 6 and
    // a string of 5. A failed conversion gives 0 and an empty path.
    std::string s(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

FILE* __cdecl RecordingFopen(const char* path, const char* mode) {
    // The return address has to be taken in the wrapper itself, since in a helper it would point
    // into the host. A null path is recorded as "".
    const std::string module = ModuleNameAt(__builtin_return_address(0));
    FILE* f = realFopen(path, mode);
    Record(module, path ? path : "", f != nullptr);
    return f;
}

FILE* __cdecl RecordingWfopen(const wchar_t* path, const wchar_t* mode) {
    const std::string module = ModuleNameAt(__builtin_return_address(0));
    FILE* f = realWfopen(path, mode);
    Record(module, Narrow(path), f != nullptr);
    return f;
}

// A mod may look at what a path names before it opens it (a FIFO would block the open, a
// device read without end) and refuse it: the path it looked at is a file it meant to read.
// CreateFile asking for no write access to an existing path is a look, or an open to read;
// one that creates or writes is neither.
const auto realCreateFileA = Kernel32<HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>(
    "CreateFileA");
const auto realCreateFileW = Kernel32<HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)>(
    "CreateFileW");
const auto realGetFileAttributesA = Kernel32<DWORD(WINAPI*)(LPCSTR)>("GetFileAttributesA");
const auto realGetFileAttributesW = Kernel32<DWORD(WINAPI*)(LPCWSTR)>("GetFileAttributesW");

bool LooksOrReads(DWORD access, DWORD disposition) {
    constexpr DWORD kWrites = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE;
    // GENERIC_READ with OPEN_EXISTING passes, and so does access 0, which only queries.
    // GENERIC_READ | GENERIC_WRITE fails the test, as does OPEN_ALWAYS, which may create the file.
    return disposition == OPEN_EXISTING && (access & kWrites) == 0;
}
// Opened to read: the handle reads the file's contents.
bool Reads(DWORD access, HANDLE h) {
    // A valid handle opened with access 0 gives false here, so a look is recorded like an open
    // that failed.
    return h != INVALID_HANDLE_VALUE && (access & (GENERIC_READ | FILE_READ_DATA)) != 0;
}

// Recording must not change the error the mod reads after the call (missing or refused).
class KeepLastError {
public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }

private:
    DWORD error_;
};

HANDLE WINAPI RecordingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE model) {
    // Looked up before the real call, so that the lookup cannot disturb the error that call
    // leaves.
    const std::string module = ModuleNameAt(__builtin_return_address(0));
    const HANDLE h = realCreateFileA(path, access, share, security, disposition, flags, model);
    // Must come directly after the real call and before Record: it saves the error here and puts
    // it back when the function returns, after Record has allocated memory.
    const KeepLastError keep;
    if (LooksOrReads(access, disposition)) Record(module, path ? path : "", Reads(access, h));
    return h;
}

HANDLE WINAPI RecordingCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE model) {
    const std::string module = ModuleNameAt(__builtin_return_address(0));
    const HANDLE h = realCreateFileW(path, access, share, security, disposition, flags, model);
    const KeepLastError keep;
    if (LooksOrReads(access, disposition)) Record(module, Narrow(path), Reads(access, h));
    return h;
}

DWORD WINAPI RecordingGetFileAttributesA(LPCSTR path) {
    const std::string module = ModuleNameAt(__builtin_return_address(0));
    const DWORD attributes = realGetFileAttributesA(path);
    const KeepLastError keep;
    // Recorded as not opened whatever the answer, because asking for attributes opens nothing for
    // the mod. A mod that checks a path and then reads it leaves two records, false and then true.
    Record(module, path ? path : "", false);
    return attributes;
}

DWORD WINAPI RecordingGetFileAttributesW(LPCWSTR path) {
    const std::string module = ModuleNameAt(__builtin_return_address(0));
    const DWORD attributes = realGetFileAttributesW(path);
    const KeepLastError keep;
    Record(module, Narrow(path), false);
    return attributes;
}

}  // namespace

// This is the recorder's live list, so a later recorded open may move its elements.
const std::vector<FileOpen>& FileOpens() { return ActiveRecorder().fileOpens; }
void ClearFileOpens() { ActiveRecorder().fileOpens.clear(); }

void RecordFileOpens(HMODULE module) {
    // A module that lacks one of these imports is simply left unchanged, and a repeated call finds
    // the slots already redirected.
    RedirectImport(module, "msvcrt.dll", "fopen", reinterpret_cast<void*>(&RecordingFopen));
    RedirectImport(module, "msvcrt.dll", "_wfopen", reinterpret_cast<void*>(&RecordingWfopen));
    RedirectImport(module, "kernel32.dll", "CreateFileA", reinterpret_cast<void*>(&RecordingCreateFileA));
    RedirectImport(module, "kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&RecordingCreateFileW));
    RedirectImport(module, "kernel32.dll", "GetFileAttributesA", reinterpret_cast<void*>(&RecordingGetFileAttributesA));
    RedirectImport(module, "kernel32.dll", "GetFileAttributesW", reinterpret_cast<void*>(&RecordingGetFileAttributesW));
}

}  // namespace hostsim
