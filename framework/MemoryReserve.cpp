#include "framework/MemoryReserve.h"

#include <cstdlib>

namespace {
MemoryReserve* innermost = nullptr;
}

MemoryReserve::MemoryReserve() noexcept : outer_(innermost) {
    // Inside a reserve that still holds blocks this one takes none: the first failure gives
    // the outer blocks back all the same. Plain malloc: the reserve is given back with free,
    // never through operator delete.
    bool outerHolds = false;
    for (const MemoryReserve* r = outer_; r && !outerHolds; r = r->outer_)
        for (const void* block : r->blocks_) outerHolds = outerHolds || block;
    for (void*& block : blocks_) block = outerHolds ? nullptr : std::malloc(kBlockSize);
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
