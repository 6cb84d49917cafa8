#include "hostsim/host/LiveMemory.h"

#include <windows.h>

#include <cstring>

namespace hostsim {

namespace {

// Whether every byte of [p, p + size) lies in committed, readable memory. Asked of the
// process's own memory map rather than through ReadProcessMemory, which under Wine is a
// round trip to the server: the runner reads live memory after every step.
bool Readable(const char* p, size_t size) {
    const char* const end = p + size;
    while (p < end) {
        MEMORY_BASIC_INFORMATION mbi{};
        if (!VirtualQuery(p, &mbi, sizeof mbi) || mbi.State != MEM_COMMIT ||
            (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0 || mbi.Protect == 0)
            return false;
        p = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
    }
    return true;
}

}  // namespace

bool TextAt(uint32_t address, std::string& text) {
    if (address == 0) return false;
    const char* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery(p, &mbi, sizeof mbi) || mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0)
        return false;
    const size_t readable = static_cast<size_t>(static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize - p);
    text.assign(p, strnlen(p, readable < 200 ? readable : 200));
    return true;
}

bool ReadLive(uint32_t address, void* to, size_t size) {
    const char* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
    if (address == 0 || size > UINT32_MAX - address || !Readable(p, size)) return false;
    std::memcpy(to, p, size);
    return true;
}

}  // namespace hostsim
