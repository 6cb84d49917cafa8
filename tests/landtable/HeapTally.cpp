/*
 * Replaces the program's global new and delete with Take and Give, which share one block layout:
 * the requested size, then the caller's bytes kHead further on. Every form of delete reads the
 * size back from there, so the unsized forms lower the live count correctly too. The tallies are
 * atomics, so threads may allocate at once. A failed malloc still counts as an allocation but adds
 * no bytes.
 */
#include "tests/landtable/HeapTally.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/StandardNew.h"

namespace {

std::atomic<long> allocations{0};
// Each block carries its size in front.
std::atomic<long long> liveBytes{0}, peakBytes{0};
constexpr std::size_t kHead = 16;   // keeps the blocks' alignment

// Out of line, so that the compiler does not hold the size word against the caller's object.
__attribute__((noinline)) void* Take(std::size_t n) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    auto* p = static_cast<unsigned char*>(std::malloc(n + kHead));
    if (!p) return nullptr;
    std::memcpy(p, &n, sizeof n);
    // fetch_add returns the total before this block, hence the second n.
    const long long live = liveBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed) + n;
    // A failed exchange reloads peak, so the loop ends once another thread has stored a peak as
    // high.
    for (long long peak = peakBytes.load(); live > peak && !peakBytes.compare_exchange_weak(peak, live);) {
    }
    return p + kHead;
}

__attribute__((noinline)) void Give(void* q) noexcept {
    if (!q) return;
    auto* p = static_cast<unsigned char*>(q) - kHead;
    std::size_t n;
    std::memcpy(&n, p, sizeof n);
    liveBytes.fetch_sub(static_cast<long long>(n), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

long HeapAllocations() { return allocations.load(); }
long long HeapLiveBytes() { return liveBytes.load(); }
long long HeapPeakBytes() { return peakBytes.load(); }
void ResetHeapPeak() { peakBytes.store(liveBytes.load()); }

void* operator new(std::size_t n) { return NewThroughHandler<Take>(n); }
void* operator new[](std::size_t n) { return NewThroughHandler<Take>(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return NewOrNull<Take>(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return NewOrNull<Take>(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
