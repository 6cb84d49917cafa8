// The host image: this process's own memory at the host's fixed addresses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostAddresses.h"

namespace hostsim {

// Checks that the image covers the host range and makes it readable, writable and
// executable. Returns false with a message when it does not hold.
bool PrepareImage(std::string& error);

// Zeroes the whole host range.
void ClearImage();

uint8_t* HostBytes(HostAddress address);

template <class T>
T& Host(HostAddress address) { return *reinterpret_cast<T*>(HostBytes(address)); }

void WriteHost(HostAddress address, std::initializer_list<uint8_t> bytes);

// A copy of the whole host range, and the ranges where two copies differ.
using ImageSnapshot = std::vector<uint8_t>;
ImageSnapshot Snapshot();

struct ChangedRange {
    HostAddress start;
    std::vector<uint8_t> before, after;
};
// Runs of changed bytes; runs closer than mergeGap bytes are reported as one. With
// mergeGap > 0 (for reading) the runs are widened to whole 4-byte words, as host values are.
std::vector<ChangedRange> Diff(const ImageSnapshot& before, const ImageSnapshot& after, uint32_t mergeGap = 0);

// A copy of the host range kept up to date: each Take() returns what changed since the last
// one (or since construction) and catches the copy up. Cheaper than two snapshots per step.
class ImageShadow {
public:
    ImageShadow() : copy_(Snapshot()) {}
    std::vector<ChangedRange> Take(uint32_t mergeGap = 0);

private:
    ImageSnapshot copy_;
};

}  // namespace hostsim
