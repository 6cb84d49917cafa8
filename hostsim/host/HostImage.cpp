/*
 * Keeps the host's address range in one static array and controls how its code part may be
 * written. PrepareImage must succeed before the other functions touch the range, since they use
 * the fixed addresses directly. Functions that store over the code section lift its protection,
 * write, and put it back. Snapshots are plain byte copies; Diff compares two of them, while
 * ImageShadow::Take compares its own copy with live memory and then updates it.
 */
#include "hostsim/host/HostImage.h"

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

// The executable is linked at a low image base so that this array spans the host range.
alignas(4096) uint8_t hostArea[host::ImageEnd + 0x100000 - 0x10000];

constexpr uint32_t kImageSize = host::ImageEnd - host::ImageStart;

void ProtectCode(DWORD protection) {
    DWORD old = 0;
    VirtualProtect(reinterpret_cast<void*>(static_cast<uintptr_t>(hostsim::kHostCodeStart)),
                   hostsim::kHostCodeEnd - hostsim::kHostCodeStart, protection, &old);
}

}  // namespace

namespace hostsim {

// The whole range is made writable first and the code section narrowed to read and execute
// afterwards; the other order would leave the code writable.
Status PrepareImage() {
    const auto first = reinterpret_cast<uintptr_t>(hostArea);
    const uintptr_t last = first + sizeof hostArea;
    if (first > host::ImageStart || last < host::ImageEnd) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "host image does not cover 0x%X..0x%X: this program's area is 0x%X..0x%X "
                      "(link it with a lower image base or shrink the program)",
                      host::ImageStart, host::ImageEnd, static_cast<unsigned>(first), static_cast<unsigned>(last));
        return Error{text};
    }
    DWORD old = 0;
    if (!VirtualProtect(HostBytes(host::ImageStart), kImageSize, PAGE_EXECUTE_READWRITE, &old))
        return Error{"VirtualProtect of the host image failed"};
    ProtectCode(PAGE_EXECUTE_READ);
    return Done{};
}

// The code section lies inside the range, so the memset would fault on it without the first
// ProtectCode.
void ClearImage() {
    ProtectCode(PAGE_EXECUTE_READWRITE);
    std::memset(HostBytes(host::ImageStart), 0, kImageSize);
    ProtectCode(PAGE_EXECUTE_READ);
}

uint8_t* HostBytes(HostAddress address) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)); }

void WriteHost(HostAddress address, const void* bytes, size_t count) {
    // Both ends are half open: a write that ends exactly at 0x401000 does not count as code, one
    // that reaches a byte further does.
    const bool code = address < kHostCodeEnd && address + count > kHostCodeStart;
    DWORD old = 0;
    if (code) VirtualProtect(HostBytes(address), count, PAGE_EXECUTE_READWRITE, &old);
    std::memcpy(HostBytes(address), bytes, count);
    // Restores the protection found before the write, not a fixed one, so code that a mod made
    // writable stays writable.
    if (code) VirtualProtect(HostBytes(address), count, old, &old);
}

void WriteHost(HostAddress address, std::initializer_list<uint8_t> bytes) {
    WriteHost(address, bytes.begin(), bytes.size());
}

ImageSnapshot Snapshot() {
    const uint8_t* p = HostBytes(host::ImageStart);
    return ImageSnapshot(p, p + kImageSize);
}

// Offset 0 here is kHostCodeStart. Diff and RestoreImage count from host::ImageStart, so this copy
// does not fit them.
ImageSnapshot HostCodeNow() { return {HostBytes(kHostCodeStart), HostBytes(kHostCodeEnd)}; }

void RestoreImage(const ImageSnapshot& snapshot) {
    ProtectCode(PAGE_EXECUTE_READWRITE);
    // A shorter snapshot restores just the front of the range; a longer one is cut at its end.
    std::memcpy(HostBytes(host::ImageStart), snapshot.data(), std::min<size_t>(snapshot.size(), kImageSize));
    ProtectCode(PAGE_EXECUTE_READ);
}

// A run ends at the first equal byte. If offsets 5, 6 and 8 differ, the result is two ranges, 5 to
// 6 and 8 alone. Bytes beyond the shorter image are not compared.
std::vector<ChangedRange> Diff(const ImageSnapshot& before, const ImageSnapshot& after) {
    std::vector<ChangedRange> out;
    const size_t n = before.size() < after.size() ? before.size() : after.size();
    size_t i = 0;
    while (i < n) {
        // Skip equal blocks quickly; the images are mostly unchanged.
        if ((i & 4095) == 0 && i + 4096 <= n && std::memcmp(&before[i], &after[i], 4096) == 0) { i += 4096; continue; }
        if (i + 4 <= n && std::memcmp(&before[i], &after[i], 4) == 0) { i += 4; continue; }
        if (before[i] == after[i]) { ++i; continue; }
        size_t stop = i + 1;
        while (stop < n && before[stop] != after[stop]) ++stop;
        ChangedRange r;
        r.start = host::ImageStart + static_cast<uint32_t>(i);
        r.before.assign(before.begin() + i, before.begin() + stop);
        r.after.assign(after.begin() + i, after.begin() + stop);
        out.push_back(std::move(r));
        i = stop;
    }
    return out;
}

// Works in two passes: the first collects runs with copy_ untouched, the second reports them and
// updates copy_. Updating during the scan would lose the old bytes of a field that a later step
// still has to report.
std::vector<ChangedRange> ImageShadow::Take(Span (*field)(HostAddress)) {
    const uint8_t* live = HostBytes(host::ImageStart);
    struct Run {
        size_t start, end;   // offsets into the image
    };
    std::vector<Run> runs;
    for (size_t block = 0; block < copy_.size(); block += 4096) {
        const size_t len = std::min<size_t>(4096, copy_.size() - block);
        if (std::memcmp(&copy_[block], live + block, len) == 0) continue;
        for (size_t i = block; i < block + len; ++i) {
            if (copy_[i] == live[i]) continue;
            const HostAddress at = host::ImageStart + static_cast<uint32_t>(i);
            const Span s = field ? field(at) : Span{at, 1};
            const size_t start = s.start - host::ImageStart, end = std::min(copy_.size(), start + s.size);
            // Touching runs merge as well as overlapping ones. A field that crosses a block border
            // can be found again in the next block, and this folds it into the run it already has.
            if (!runs.empty() && start <= runs.back().end) runs.back().end = std::max(runs.back().end, end);
            else runs.push_back({start, end});
            // Jumps to the span's last byte, as the loop adds one more. A change at offset 0x102
            // in a field 0x100..0x103 sets i to 0x103, and the scan goes on at 0x104.
            i = std::max(i, end - 1);
        }
    }
    std::vector<ChangedRange> out;
    for (const Run& r : runs) {
        ChangedRange c;
        c.start = host::ImageStart + static_cast<uint32_t>(r.start);
        c.before.assign(copy_.begin() + r.start, copy_.begin() + r.end);
        c.after.assign(live + r.start, live + r.end);
        std::memcpy(&copy_[r.start], live + r.start, r.end - r.start);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace hostsim
