// Running out of memory in the modders' tools: in both builds a failed allocation reaches the
// new-handler and then std::bad_alloc, which the tools report (exit status 3), as the mods'
// readers treat it. Linked into each tool.
//
// The native build runs under the address sanitizer, whose operator new ends the program when
// memory runs out, whatever its options say, and whose 32-bit allocator fails in its own
// bookkeeping (and ends the program) once small blocks have used up about 2 GiB. So there
// operator new is the standard one over malloc, and it refuses once the blocks it handed out
// would cost the sanitizer's heap more than kHeapCap: about what a 32-bit Windows process can
// hold, well before the sanitizer fails.
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>

#include "framework/StandardNew.h"

extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

constexpr std::size_t kHeapCap = std::size_t(1536) << 20;
constexpr std::size_t kBlockOverhead = 64;   // the sanitizer's header, red zones and shadow, about
std::size_t heapCost = 0;                    // the tools are single-threaded

void* Take(std::size_t n) noexcept {
    const std::size_t size = n ? n : 1, cost = size + kBlockOverhead;
    if (cost < size || cost > kHeapCap - heapCost) return nullptr;
    void* p = std::malloc(size);
    if (p) heapCost += cost;
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return NewThroughHandler<Take>(n); }
void* operator new[](std::size_t n) { return NewThroughHandler<Take>(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return NewOrNull<Take>(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return NewOrNull<Take>(n); }
void operator delete(void* p) noexcept {
    if (!p) return;
    heapCost -= __sanitizer_get_allocated_size(p) + kBlockOverhead;
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
#endif
#endif
