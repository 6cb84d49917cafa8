// What the standard operator new does, over an allocation function of one's own that returns
// null when it has no room: call the new-handler until it gives up (a handler that cannot
// help throws), then throw std::bad_alloc; the nothrow form returns null instead. For
// programs that replace operator new (the native tools, the heap tally of tests and benchmarks).
#pragma once
#include <cstddef>
#include <new>

template <void* (*Take)(std::size_t) noexcept>
void* NewThroughHandler(std::size_t n) {
    for (;;) {
        if (void* p = Take(n)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

template <void* (*Take)(std::size_t) noexcept>
void* NewOrNull(std::size_t n) noexcept {
    try {
        return NewThroughHandler<Take>(n);
    } catch (...) {
        return nullptr;
    }
}
