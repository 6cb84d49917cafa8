// Room for failing cleanly when memory runs out while outside input is read.
//
// Throwing std::bad_alloc needs a little memory of its own (the exception object, the thread
// library's lock set-up), and a heap that small blocks have used up has none left: the process
// would end inside the throw, by a stack overflow or an abort. While a MemoryReserve lives, it
// holds a reserve and a new-handler that gives the reserve back at the first failed
// allocation, just before std::bad_alloc is thrown, so the throw and the clean-up after it
// have room. The previous new-handler is put back when it ends. Reserves may nest; the first
// failure gives all of them back. Single-threaded, like everything that reads these files.
#pragma once
#include <cstddef>
#include <new>

class MemoryReserve {
public:
    MemoryReserve() noexcept;
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    static constexpr size_t kBlocks = 16, kBlockSize = 64 * 1024;

private:
    static void OnAllocationFailure();
    void Release() noexcept;

    void* blocks_[kBlocks];
    std::new_handler previous_;
    MemoryReserve* outer_;
};
