#include "framework/MemoryReserve.h"

#include <cstdlib>

namespace {
MemoryReserve* innermost = nullptr;
}

MemoryReserve::MemoryReserve() noexcept : outer_(innermost) {
    // Plain malloc: the reserve is given back with free, never through operator delete.
    for (void*& block : blocks_) block = std::malloc(kBlockSize);
    innermost = this;
    previous_ = std::set_new_handler(OnAllocationFailure);
}

MemoryReserve::~MemoryReserve() {
    std::set_new_handler(previous_);
    innermost = outer_;
    Release();
}

void MemoryReserve::Release() noexcept {
    for (void*& block : blocks_) {
        std::free(block);
        block = nullptr;
    }
}

void MemoryReserve::OnAllocationFailure() {
    for (MemoryReserve* r = innermost; r; r = r->outer_) r->Release();
    throw std::bad_alloc();
}
