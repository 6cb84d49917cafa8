#include "hostsim/loader/RecordingKernel32.h"

#include <map>

#include "framework/HostAccess.h"
#include "hostsim/loader/PeImage.h"

namespace hostsim {
namespace {

Recorder& R() { return ActiveRecorder(); }

// The real calls, taken from kernel32 itself.
template <class Fn>
Fn Kernel32(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}
const auto realGetCurrentProcess = Kernel32<HANDLE(WINAPI*)()>("GetCurrentProcess");
const auto realWriteProcessMemory =
    Kernel32<BOOL(WINAPI*)(HANDLE, LPVOID, LPCVOID, SIZE_T, SIZE_T*)>("WriteProcessMemory");
const auto realVirtualAlloc = Kernel32<LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD)>("VirtualAlloc");
const auto realVirtualFree = Kernel32<BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD)>("VirtualFree");

HANDLE WINAPI RecordingGetCurrentProcess() {
    R().counters[ModuleNameAt(__builtin_return_address(0))].getCurrentProcess++;
    return realGetCurrentProcess();
}

BOOL WINAPI RecordingWriteProcessMemory(HANDLE process, LPVOID address, LPCVOID source, SIZE_T count,
                                        SIZE_T* written) {
    const std::string mod = ModuleNameAt(__builtin_return_address(0));
    R().counters[mod].writeProcessMemory++;
    CodeWrite w;
    static_cast<EventTag&>(w) = R().Tag();
    w.module = mod;
    w.address = AddressOf(address);
    const auto* s = static_cast<const uint8_t*>(source);
    w.bytes.assign(s, s + count);
    w.before.resize(count);
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, address, w.before.data(), count, &got)) w.before.clear();
    R().codeWrites.push_back(std::move(w));
    return realWriteProcessMemory(process, address, source, count, written);
}

LPVOID WINAPI RecordingVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    const std::string mod = ModuleNameAt(__builtin_return_address(0));
    ModuleCounters& c = R().counters[mod];
    if (c.virtualAllocFailuresLeft > 0) {
        c.virtualAllocFailuresLeft--;
        return nullptr;
    }
    c.virtualAlloc++;
    LPVOID block = realVirtualAlloc(address, size, type, protect);
    if (block) {
        Allocation a;
        static_cast<EventTag&>(a) = R().Tag();
        a.module = mod;
        a.address = AddressOf(block);
        a.size = static_cast<uint32_t>(size);
        R().allocations.push_back(std::move(a));
    }
    return block;
}

BOOL WINAPI RecordingVirtualFree(LPVOID address, SIZE_T size, DWORD type) {
    R().counters[ModuleNameAt(__builtin_return_address(0))].virtualFree++;
    return realVirtualFree(address, size, type);
}

}  // namespace

std::string ModuleNameAt(const void* address) {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &m);
    auto it = R().moduleNames.find(m);
    return it == R().moduleNames.end() ? std::string("?") : it->second;
}

const std::vector<CodeWrite>& CodeWrites() { return R().codeWrites; }
const std::vector<Allocation>& Allocations() { return R().allocations; }
void ClearCodeWrites() {
    R().codeWrites.clear();
    R().allocations.clear();
}
ModuleCounters& Counters(const std::string& module) { return R().counters[module]; }

void InstallRecordingImports(HMODULE module, const std::string& name) {
    R().moduleNames[module] = name;
    RedirectImport(module, "kernel32.dll", "GetCurrentProcess", reinterpret_cast<void*>(&RecordingGetCurrentProcess));
    RedirectImport(module, "kernel32.dll", "WriteProcessMemory", reinterpret_cast<void*>(&RecordingWriteProcessMemory));
    RedirectImport(module, "kernel32.dll", "VirtualAlloc", reinterpret_cast<void*>(&RecordingVirtualAlloc));
    RedirectImport(module, "kernel32.dll", "VirtualFree", reinterpret_cast<void*>(&RecordingVirtualFree));
}

LPVOID RealVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    return realVirtualAlloc(address, size, type, protect);
}
BOOL RealVirtualFree(LPVOID address, SIZE_T size, DWORD type) { return realVirtualFree(address, size, type); }

}  // namespace hostsim
