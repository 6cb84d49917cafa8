#include "hostsim/loader/RecordingFileOpens.h"

#include <cstdio>

#include "hostsim/loader/PeImage.h"
#include "hostsim/loader/RecordingKernel32.h"

namespace hostsim {
namespace {

void Record(const std::string& module, std::string path, bool opened) {
    FileOpen o;
    static_cast<EventTag&>(o) = ActiveRecorder().Tag();
    o.module = module;
    o.path = std::move(path);
    o.opened = opened;
    ActiveRecorder().fileOpens.push_back(std::move(o));
}

const auto realFopen = RealExport<FILE*(__cdecl*)(const char*, const char*)>(L"msvcrt.dll", "fopen");
const auto realWfopen = RealExport<FILE*(__cdecl*)(const wchar_t*, const wchar_t*)>(L"msvcrt.dll", "_wfopen");

std::string Narrow(const wchar_t* w) {
    if (!w) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

FILE* __cdecl RecordingFopen(const char* path, const char* mode) {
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

}  // namespace

const std::vector<FileOpen>& FileOpens() { return ActiveRecorder().fileOpens; }
void ClearFileOpens() { ActiveRecorder().fileOpens.clear(); }

void RecordFileOpens(HMODULE module) {
    RedirectImport(module, "msvcrt.dll", "fopen", reinterpret_cast<void*>(&RecordingFopen));
    RedirectImport(module, "msvcrt.dll", "_wfopen", reinterpret_cast<void*>(&RecordingWfopen));
}

}  // namespace hostsim
