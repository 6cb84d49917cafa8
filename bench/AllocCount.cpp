/*
 * Counts heap and virtual memory allocations by putting wrappers in a module's import slots. Each
 * wrapper hands its return address to Count, then forwards its arguments unchanged to the routine
 * saved when the slot was redirected. Count adds to one of two totals, chosen by the module the
 * call came from, and only while the counting flag is set. A caller redirects its modules and sets
 * modModule first, then raises the flag around the code it measures.
 */
#include "bench/AllocCount.h"

#include <cstdint>
#include <cstring>

#include "framework/HostAccess.h"
#include "hostsim/loader/PeImage.h"

namespace bench {

volatile bool counting = false;
long modAllocations = 0, hostAllocations = 0;
HMODULE modModule = nullptr;

namespace {

// These stay null until Redirect passes their addresses on, and the wrappers call them without a
// check. Calling conventions must match the imports: on 32-bit x86 a WINAPI routine pops its own
// arguments, a __cdecl one leaves them to the caller.
void* (__cdecl* realMalloc)(size_t) = nullptr;
void* (__cdecl* realCalloc)(size_t, size_t) = nullptr;
void* (__cdecl* realRealloc)(void*, size_t) = nullptr;
LPVOID(WINAPI* realHeapAlloc)(HANDLE, DWORD, SIZE_T) = nullptr;
LPVOID(WINAPI* realHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;
LPVOID(WINAPI* realVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD) = nullptr;
HLOCAL(WINAPI* realLocalAlloc)(UINT, SIZE_T) = nullptr;
HGLOBAL(WINAPI* realGlobalAlloc)(UINT, SIZE_T) = nullptr;

void Count(void* returnAddress) {
    if (!counting) return;
    HMODULE m = nullptr;
    // The address lies inside the calling module, not at its start, hence the FROM_ADDRESS lookup.
    // UNCHANGED_REFCOUNT takes no reference, so nothing has to be freed. If no module holds the
    // address, m stays null and the call counts as the host's once modModule is set.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &m);
    (m == modModule ? modAllocations : hostAllocations)++;
}

// The return address must be taken here: inside Count it would point into this wrapper, and every
// allocation would look like this program's. Counting comes before the call, so failed requests
// count too.
void* __cdecl CountingMalloc(size_t n) { Count(__builtin_return_address(0)); return realMalloc(n); }
void* __cdecl CountingCalloc(size_t a, size_t b) { Count(__builtin_return_address(0)); return realCalloc(a, b); }
// Every call counts as one allocation, even when the block shrinks or stays in place.
void* __cdecl CountingRealloc(void* p, size_t n) { Count(__builtin_return_address(0)); return realRealloc(p, n); }
LPVOID WINAPI CountingHeapAlloc(HANDLE h, DWORD f, SIZE_T n) {
    Count(__builtin_return_address(0));
    return realHeapAlloc(h, f, n);
}
LPVOID WINAPI CountingHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
    Count(__builtin_return_address(0));
    return realHeapReAlloc(h, f, p, n);
}
LPVOID WINAPI CountingVirtualAlloc(LPVOID a, SIZE_T n, DWORD t, DWORD p) {
    Count(__builtin_return_address(0));
    return realVirtualAlloc(a, n, t, p);
}
HLOCAL WINAPI CountingLocalAlloc(UINT f, SIZE_T n) { Count(__builtin_return_address(0)); return realLocalAlloc(f, n); }
HGLOBAL WINAPI CountingGlobalAlloc(UINT f, SIZE_T n) { Count(__builtin_return_address(0)); return realGlobalAlloc(f, n); }

int Redirect(HMODULE module, const char* function, void* replacement, void** original) {
    return hostsim::RedirectImport(module, nullptr, function, replacement, original);
}

}  // namespace

int CountAllocationsOf(HMODULE module) {
    int n = 0;
    n += Redirect(module, "malloc", reinterpret_cast<void*>(&CountingMalloc), reinterpret_cast<void**>(&realMalloc));
    n += Redirect(module, "calloc", reinterpret_cast<void*>(&CountingCalloc), reinterpret_cast<void**>(&realCalloc));
    n += Redirect(module, "realloc", reinterpret_cast<void*>(&CountingRealloc), reinterpret_cast<void**>(&realRealloc));
    n += Redirect(module, "HeapAlloc", reinterpret_cast<void*>(&CountingHeapAlloc),
                  reinterpret_cast<void**>(&realHeapAlloc));
    n += Redirect(module, "HeapReAlloc", reinterpret_cast<void*>(&CountingHeapReAlloc),
                  reinterpret_cast<void**>(&realHeapReAlloc));
    n += Redirect(module, "VirtualAlloc", reinterpret_cast<void*>(&CountingVirtualAlloc),
                  reinterpret_cast<void**>(&realVirtualAlloc));
    n += Redirect(module, "LocalAlloc", reinterpret_cast<void*>(&CountingLocalAlloc),
                  reinterpret_cast<void**>(&realLocalAlloc));
    n += Redirect(module, "GlobalAlloc", reinterpret_cast<void*>(&CountingGlobalAlloc),
                  reinterpret_cast<void**>(&realGlobalAlloc));
    return n;
}

// Needs this program's own imports redirected first. Then new reaches CountingMalloc,
// hostAllocations goes from 0 to 1, and 1 is returned; without the redirection it would be 0. The
// total is cleared again afterwards, so the test allocation does not leak into a later
// measurement.
long SelfCheck() {
    static int* volatile sink = nullptr;
    hostAllocations = 0;
    counting = true;
    sink = new int(1);
    counting = false;
    delete sink;
    const long seen = hostAllocations;
    hostAllocations = 0;
    return seen;
}

}  // namespace bench
