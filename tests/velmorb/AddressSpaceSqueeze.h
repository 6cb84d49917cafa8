// Windows tests: runs the heap out of room for real. While an AddressSpaceSqueeze lives, all
// but `keep` bytes of the process's free address space are reserved, so an allocation beyond
// that fails as it would in a game process that has run out of memory.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

class AddressSpaceSqueeze {
public:
    explicit AddressSpaceSqueeze(size_t keep) {
        blocks_.reserve(1 << 16);   // no allocation of our own once the squeeze is on
        void* spare = VirtualAlloc(nullptr, keep, MEM_RESERVE, PAGE_NOACCESS);
        for (size_t size = size_t(1) << 30; size >= 64 * 1024; size /= 2)
            while (blocks_.size() < blocks_.capacity())
                if (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) blocks_.push_back(p);
                else break;
        if (spare) VirtualFree(spare, 0, MEM_RELEASE);
    }
    ~AddressSpaceSqueeze() {
        for (void* p : blocks_) VirtualFree(p, 0, MEM_RELEASE);
    }
    AddressSpaceSqueeze(const AddressSpaceSqueeze&) = delete;
    AddressSpaceSqueeze& operator=(const AddressSpaceSqueeze&) = delete;

private:
    std::vector<void*> blocks_;
};

// How many bytes malloc can still hand out in 64 KiB blocks; everything is freed again.
inline size_t HeapRoom() {
    void* blocks[1 << 14];
    size_t n = 0;
    while (n < sizeof blocks / sizeof blocks[0] && (blocks[n] = std::malloc(64 * 1024))) ++n;
    for (size_t i = 0; i < n; ++i) std::free(blocks[i]);
    return n * 64 * 1024;
}

// A config.ini whose first line would change Sonic's physics, followed by so many distinct
// entries that holding them takes far more than the squeeze leaves.
inline std::string ConfigTooBigForTheHeap(int entries) {
    std::string text = "Sonic=shadow\n";
    text.reserve(static_cast<size_t>(entries) * 24);
    for (int i = 0; i < entries; ++i) text += "LongerKeyNumber" + std::to_string(i) + "=v\n";
    return text;
}
