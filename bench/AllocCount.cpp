#include "bench/AllocCount.h"

#include <cstdint>
#include <cstring>

#include "framework/HostAccess.h"

namespace bench {

volatile bool counting = false;
long modAllocations = 0, hostAllocations = 0;
HMODULE modModule = nullptr;

namespace {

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
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &m);
    (m == modModule ? modAllocations : hostAllocations)++;
}

void* __cdecl CountingMalloc(size_t n) { Count(__builtin_return_address(0)); return realMalloc(n); }
void* __cdecl CountingCalloc(size_t a, size_t b) { Count(__builtin_return_address(0)); return realCalloc(a, b); }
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

// Points every import of `function` (from any DLL) in `module` at `replacement`; returns how
// many slots were changed and the original target in `original`.
int Redirect(HMODULE module, const char* function, void* replacement, void** original) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int changed = 0;
    if (dir.VirtualAddress == 0) return 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* iat = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++iat) {
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            if (iat->u1.Function == AddressOf(replacement)) continue;
            if (original && !*original) *original = reinterpret_cast<void*>(static_cast<uintptr_t>(iat->u1.Function));
            DWORD old = 0;
            VirtualProtect(&iat->u1.Function, 4, PAGE_READWRITE, &old);
            iat->u1.Function = AddressOf(replacement);
            VirtualProtect(&iat->u1.Function, 4, old, &old);
            ++changed;
        }
    }
    return changed;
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
