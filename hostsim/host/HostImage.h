// The host image: this process's own memory at the host's fixed addresses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostAccess.h"
#include "hostsim/record/Result.h"

namespace hostsim {

// The host's code section: read and execute only, as an executable's code is mapped. A mod
// changes it through the process-memory write, or by making it writable (VirtualProtect) and
// storing; the simulated host itself through WriteHost.
// The rest of the host range is writable data (and executable, for routines tests place).
inline constexpr HostAddress kHostCodeStart = 0x401000, kHostCodeEnd = 0x900000;

inline bool InHostRange(HostAddress a) { return a >= host::ImageStart && a < host::ImageEnd; }
inline bool InHostCode(HostAddress a) { return a >= kHostCodeStart && a < kHostCodeEnd; }

// Checks that the image covers the host range and makes it readable, writable and
// executable. The reason when it does not hold.
Status PrepareImage();

// Zeroes the whole host range.
void ClearImage();

uint8_t* HostBytes(HostAddress address);

template <class T>
T& Host(HostAddress address) { return HostRef<T>(address); }

// Writes host bytes as the simulated host lays itself out, code section included.
void WriteHost(HostAddress address, const void* bytes, size_t count);
void WriteHost(HostAddress address, std::initializer_list<uint8_t> bytes);

// A copy of the whole host range, and the ranges where two copies differ.
using ImageSnapshot = std::vector<uint8_t>;
ImageSnapshot Snapshot();
// A copy of the host's code section only.
ImageSnapshot HostCodeNow();
// Puts a copy back over the whole host range, code section included.
void RestoreImage(const ImageSnapshot& snapshot);

struct ChangedRange {
    HostAddress start;
    std::vector<uint8_t> before, after;
};
// Runs of changed bytes.
std::vector<ChangedRange> Diff(const ImageSnapshot& before, const ImageSnapshot& after);

// A copy of the host range kept up to date: each Take() returns what changed since the last
// one (or since construction) and catches the copy up. Cheaper than two snapshots per step.
class ImageShadow {
public:
    ImageShadow() : copy_(Snapshot()) {}

    // Runs of changed bytes; with field, each changed byte is widened to the span
    // field(address) gives (the field it belongs to), so that a value written over a partly
    // equal one shows whole.
    struct Span {
        HostAddress start;
        uint32_t size;
    };
    std::vector<ChangedRange> Take(Span (*field)(HostAddress) = nullptr);

    // Puts the copy back over the whole host range: the host as the last Take() found it.
    void Restore() const { RestoreImage(copy_); }

private:
    ImageSnapshot copy_;
};

}  // namespace hostsim
