/*
 * Reads this process's own memory at addresses kept as plain numbers, and reports false instead of
 * faulting where the address is 0 or the memory is not readable.
 */
#include "hostsim/LiveMemory.h"

#include <windows.h>

#include <cstring>

namespace hostsim {

bool TextAt(uint32_t address, std::string& text) {
    if (address == 0) return false;
    const char* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery(p, &mbi, sizeof mbi) || mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0)
        return false;
    // Reading stops at the region's end or at 200 characters: with 50 bytes left, strnlen looks at
    // 50 at most.
    const size_t readable = static_cast<size_t>(static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize - p);
    text.assign(p, strnlen(p, readable < 200 ? readable : 200));
    return true;
}

bool ReadLive(uint32_t address, void* to, size_t size) {
    SIZE_T got = 0;
    return address != 0 &&
           ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), to,
                             size, &got) &&
           got == size;
}

}  // namespace hostsim
