// Shared helpers of the land-table tests: loading from bytes, reading and damaging fields,
// and a walk that touches everything a loaded file hands out.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "velmhaven/LandTableFile.h"
#include "velmhaven/LandTableWriter.h"

using Bytes = std::vector<uint8_t>;

std::unique_ptr<LandTableFile> LoadBytes(const Bytes& bytes);

inline uint32_t Get32(const Bytes& b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
inline void Set32(Bytes& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
inline void Set16(Bytes& b, uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// Word of the loaded data block at a file offset.
uint32_t BlockWord(const LandTableFile& f, uint32_t fileOffset);
// Address in the loaded block of a file offset.
uint32_t AddressOfOffset(const LandTableFile& f, uint32_t fileOffset);

// The loaded block differs from the file exactly in the given pointer fields, each of which
// now holds the address of its target. Returns "" or a description of the first difference.
std::string CheckRelocation(const LandTableFile& f, const Bytes& file, const std::vector<LandLayout::Pointer>& fields);
// The same, for every non-zero pointer the writer wrote.
std::string CheckAllRelocated(const LandTableFile& f, const Bytes& file, const LandLayout& layout);

// A rejected file leaves the object empty.
std::string CheckEmpty(const LandTableFile& f);

// Walks everything reachable from a loaded file the way the host would (records walked once,
// a shared model read as it was first reached), reading every byte of every record and every
// label and chunk. Returns "" or the first pointer that leaves its buffer.
std::string VerifyLoaded(const LandTableFile& f);

// A clean outcome: either loaded and verified, or rejected and empty.
std::string CheckClean(const LandTableFile& f);

// A small file with both model kinds of its variant, children, siblings, labels and chunks.
LandDescription SmallDescription(LandFormat format);
