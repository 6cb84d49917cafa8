#include "velmhaven/LandTableFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include "framework/MemoryReserve.h"
#include "framework/PathKind.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define LAND_POISON(p, n) __asan_poison_memory_region((p), (n))
#endif
#endif
#ifndef LAND_POISON
#define LAND_POISON(p, n) ((void)(p), (void)(n))
#endif

namespace land_text {

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// A chunk's tag as its four letters, quoted, bytes outside printable ASCII escaped.
std::string TagText(uint32_t tag) {
    std::string s = "\"";
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(tag >> (8 * i));
        char e[8];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') s += static_cast<char>(c);
        else std::snprintf(e, sizeof e, "\\x%02X", c), s += e;
    }
    return s + "\"";
}

}  // namespace land_text

namespace {

const char kKeptChunks[] = "the chunks it keeps";

using land_text::Hex;
using land_text::TagText;

// A size for a message: bytes, or MiB with one decimal.
std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes < (1u << 20)) std::snprintf(text, sizeof text, "%llu-byte", static_cast<unsigned long long>(bytes));
    else std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bytes before the first zero in [data, data + size); false if there is no zero byte.
bool TerminatedText(const uint8_t* data, uint32_t size, std::string& text) {
    if (size == 0) return false;
    const void* zero = std::memchr(data, 0, size);
    if (!zero) return false;
    text.assign(reinterpret_cast<const char*>(data), static_cast<const uint8_t*>(zero) - data);
    return true;
}

bool ReadExactly(std::istream& stream, void* to, uint32_t count) {
    if (count == 0) return true;
    stream.read(static_cast<char*>(to), count);
    return static_cast<uint64_t>(stream.gcount()) == count;
}

}  // namespace

LandTableFile::LandTableFile(const std::string& path) noexcept {
    Guarded([&] {
        // Told before opening: a FIFO would block the open, a device read without end.
        if (const char* noun = NotAFileNoun(KindOfPath(path)))
            return Fail(0, std::string("is ") + noun + ", not a land-table file", LandFaultKind::CannotRead);
        // ifstream opens without denying other readers or writers.
        std::ifstream stream(path, std::ios::binary);
        if (!stream) return Fail(0, "cannot open the file", LandFaultKind::CannotRead);
        return ReadLandTable(stream);
    });
}

LandTableFile::LandTableFile(std::istream& stream) noexcept {
    Guarded([&] { return ReadLandTable(stream); });
}

// Whatever happens while reading, the object ends loaded or empty, and nothing is thrown: an
// allocation that fails (a huge block or chunk, a long label list) rejects the file.
template <class Read>
void LandTableFile::Guarded(Read read) noexcept {
    bool ok = false;
    const char* const memory = "not enough memory for ";
    try {
        const MemoryReserve reserve;   // so that a heap used up by small blocks still ends in the catch
        ok = read();
    } catch (const std::bad_alloc&) {
        ok = FailQuietly(LandFaultKind::OutOfMemory, memory, allocating_ ? allocating_ : "reading the file");
    } catch (const std::length_error&) {
        ok = FailQuietly(LandFaultKind::OutOfMemory, memory, allocating_ ? allocating_ : "reading the file");
    } catch (...) {
        // Nothing in the reader throws anything else; should the library, the file is still
        // only unusable.
        ok = FailQuietly(LandFaultKind::CannotRead, "cannot read the file: an unexpected error", "");
    }
    ReleaseWalkState();
    if (!ok) Clear();
}

#if defined(__GNUC__) || defined(__clang__)
#define LAND_COLD __attribute__((noinline, cold))
#define LAND_HOT __attribute__((always_inline)) inline
#else
#define LAND_HOT inline
#define LAND_COLD
#endif

namespace {

enum class Record : uint8_t { Table, Entry, Object, BasicModel, BlockModel, ListModel, MeshSet, VertexSet, Mesh };

// Per record kind of array elements: the count that says how many there are.
const char* const kRecordCountHints[] = {nullptr, "entry count", nullptr, nullptr, nullptr, nullptr,
                                         "mesh-set count", nullptr, "mesh count"};

struct FieldInfo {
    Record record;
    uint8_t at;                 // the field's place in its record
    const char* name;
    const char* elements;       // for an array's field: what it holds, and the count that says how many
    const char* countHint;
};

// In the order of LandTableFile::Field.
const FieldInfo kFields[] = {
    {Record::Table, 0x00, "entry and format-model counts", nullptr, nullptr},
    {Record::Table, 0x10, "entry array", "entries", "entry count"},
    {Record::Table, 0x18, "texture name", nullptr, nullptr},
    {Record::Entry, 0x10, "object", nullptr, nullptr},
    {Record::Entry, 0x1C, "flags", nullptr, nullptr},
    {Record::Object, 0x04, "model", nullptr, nullptr},
    {Record::Object, 0x2C, "first child", nullptr, nullptr},
    {Record::Object, 0x30, "next sibling", nullptr, nullptr},
    {Record::BlockModel, 0x00, "first block", nullptr, nullptr},
    {Record::BlockModel, 0x04, "second block", nullptr, nullptr},
    {Record::BasicModel, 0x00, "point array", nullptr, nullptr},
    {Record::BasicModel, 0x04, "normal array", nullptr, nullptr},
    {Record::BasicModel, 0x0C, "mesh-set array", "mesh sets", "mesh-set count"},
    {Record::BasicModel, 0x10, "material array", nullptr, nullptr},
    {Record::BasicModel, 0x14, "mesh-set count", nullptr, nullptr},
    {Record::ListModel, 0x00, "vertex-set list", nullptr, nullptr},
    {Record::ListModel, 0x08, "first mesh array", "meshes", "first mesh count"},
    {Record::ListModel, 0x0C, "second mesh array", "meshes", "second mesh count"},
    {Record::ListModel, 0x10, "first mesh count", nullptr, nullptr},
    {Record::ListModel, 0x12, "second mesh count", nullptr, nullptr},
    {Record::VertexSet, 0x00, "kind byte", nullptr, nullptr},
    {Record::VertexSet, 0x08, "data", nullptr, nullptr},
    {Record::MeshSet, 0x04, "field 0 (+0x04)", nullptr, nullptr},
    {Record::MeshSet, 0x08, "field 1 (+0x08)", nullptr, nullptr},
    {Record::MeshSet, 0x0C, "field 2 (+0x0C)", nullptr, nullptr},
    {Record::MeshSet, 0x10, "field 3 (+0x10)", nullptr, nullptr},
    {Record::MeshSet, 0x14, "field 4 (+0x14)", nullptr, nullptr},
    {Record::Mesh, 0x00, "field 0 (+0x00)", nullptr, nullptr},
    {Record::Mesh, 0x08, "field 1 (+0x08)", nullptr, nullptr},
};

const char kOverlap[] = ": two records overlap (check the offsets that lead to them)";

}  // namespace

LAND_COLD bool LandTableFile::Fail(uint64_t offset, const char* message) { return Fail(offset, std::string(message)); }

LAND_COLD bool LandTableFile::Fail(uint64_t offset, std::string message, LandFaultKind kind) {
    if (!fault.rejected) {
        fault.rejected = true;
        fault.kind = kind;
        fault.offset = offset;
        fault.message = std::move(message);
    }
    return false;
}

// The message itself needs memory; without it the fault still stands.
LAND_COLD bool LandTableFile::FailQuietly(LandFaultKind kind, const char* lead, const char* rest) noexcept {
    try {
        Clear();
        return Fail(0, std::string(lead) + rest, kind);
    } catch (...) {
        fault.rejected = true;
        fault.kind = kind;
        return false;
    }
}

bool LandTableFile::OutOfMemory(const std::string& what) noexcept {
    return FailQuietly(LandFaultKind::OutOfMemory, "not enough memory for ", what.c_str());
}

// A chunk too large for the memory on its own, or the last of many that filled it. Which one
// is told once everything is let go, so that the words do not depend on where the memory ran
// out, which differs between builds and machines.
bool LandTableFile::ChunkOutOfMemory(uint32_t size, uint32_t offset) noexcept {
    Clear();
    // Called as a function: a new-expression freed at once may be left out by the compiler.
    if (void* probe = ::operator new(size ? size : 1, std::nothrow)) {
        ::operator delete(probe);
        return FailQuietly(LandFaultKind::OutOfMemory, "not enough memory for ", kKeptChunks);
    }
    try {
        return OutOfMemory("the " + SizeText(size) + " chunk at " + Hex(offset));
    } catch (...) {
        return FailQuietly(LandFaultKind::OutOfMemory, "not enough memory for ", "a chunk");
    }
}

// Released, not just emptied (clear() keeps a map's buckets): a rejection for want of memory
// must give all of it back.
void LandTableFile::Clear() noexcept {
    format = LandFormatNone;
    landTable = nullptr;
    for (std::string* text : {&author, &tool, &description}) std::string().swap(*text);
    decltype(chunks)().swap(chunks);
    decltype(labelsByAddress)().swap(labelsByAddress);
    decltype(addressesByLabel)().swap(addressesByLabel);
    buffers.clear();
    droppedLabels = DroppedLabels{};
    objectWalk = ObjectWalk{};
    block_ = nullptr;
    blockSize_ = 0;
}

// Released, not just emptied: the object lives as long as the host uses the block.
void LandTableFile::ReleaseWalkState() noexcept {
    std::vector<uint8_t>().swap(slots_);
    std::vector<uint8_t>().swap(valueSlots_);
    std::vector<uint8_t>().swap(walkedSlots_);
    for (ArrayWalk* arrays : {&meshSetArrays_, &meshArrays_}) {
        std::vector<ArraySpan>().swap(arrays->walked);
        std::vector<ArraySpan>().swap(arrays->waiting);
    }
    std::vector<WalkFrame>().swap(stack_);
    std::vector<uint32_t>().swap(finishedObjects_);
    std::vector<uint32_t>().swap(entryVisits_);
}

uint32_t LandTableFile::Read32(uint32_t offset) const { return Word(block_ + (offset - kLandHeaderSize)); }

uint16_t LandTableFile::Read16(uint32_t offset) const {
    uint16_t v;
    std::memcpy(&v, block_ + (offset - kLandHeaderSize), 2);
    return v;
}

bool LandTableFile::ReadLandTable(std::istream& stream) {
    uint32_t head[4];
    if (!ReadExactly(stream, head, 8)) return Fail(0, "shorter than the 8-byte magic and version");
    const uint32_t w0 = head[0], w1 = head[1];
    if (w1 >> 24 != kLandFileVersion) return Fail(7, "version " + std::to_string(w1 >> 24) + ", only 3 is read");
    if (w0 == kMagicWord0Variant1 && (w1 & 0xFFFFFF) == kMagicLowVariant1) format = LandFormatVariant1;
    else if (w0 == kMagicWord0Variant2 && (w1 & 0xFFFFFF) == kMagicLowVariant2) format = LandFormatVariant2;
    else return Fail(0, "magic is neither SA2LVL nor SA2BLVL");

    if (!ReadExactly(stream, head + 2, 8))
        return Fail(8, "header cut short: the file ends before its land-table and chunk-list offsets");
    const uint32_t tableOffset = head[2], chunkOffset = head[3];
    if (chunkOffset < kLandHeaderSize)
        return Fail(12, "header: the chunk-list offset " + Hex(chunkOffset) + " is below 16, where the data block starts");

    const std::streamoff here = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(here);
    if (here < 0 || end < 0 || !stream) return Fail(12, "cannot tell the file's size", LandFaultKind::CannotRead);
    const uint64_t fileSize = static_cast<uint64_t>(end);
    // Every size below is bounded by the file's own: the block by this test, each chunk by
    // the rest of the file. Whether that much memory is there is the allocation's answer.
    if (chunkOffset > fileSize)
        return Fail(12, "header: the chunk-list offset " + Hex(chunkOffset) + " lies past the end of the file (" +
                            Hex(fileSize) + " bytes): is the file cut short?");

    blockSize_ = chunkOffset - kLandHeaderSize;
    if (tableOffset < kLandHeaderSize || tableOffset - kLandHeaderSize > blockSize_ ||
        blockSize_ - (tableOffset - kLandHeaderSize) < sizeof(LandTable))
        return Fail(8, "header: the land table at " + Hex(tableOffset) + " does not fit the data block (0x10 up to " +
                           Hex(chunkOffset) + ")");
    if (tableOffset % 4 != 0)
        return Fail(8, "header: the land table at " + Hex(tableOffset) + " is not on a 4-byte boundary");

    // The block starts 16 bytes past a 64-byte boundary, as it does in the file: the page
    // cache's copy into it is then aligned, and a misaligned one costs about a fifth more
    // time (seen under Wine; any record keeps the alignment of its file offset, too).
    const size_t bytes = blockSize_ > SIZE_MAX - 64 ? SIZE_MAX : size_t{blockSize_} + 64;   // no wrap: too big fails
    uint8_t* const raw = new (std::nothrow) uint8_t[bytes];
    if (!raw) return OutOfMemory("the " + SizeText(blockSize_) + " data block");
    allocating_ = "the data block";
    std::shared_ptr<uint8_t[]> whole(raw);
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    std::shared_ptr<uint8_t[]> data(whole, raw + ((kLandHeaderSize - start) & 63));
    // The spare bytes around the block are off limits, as past an exact allocation.
    LAND_POISON(raw, data.get() - raw);
    LAND_POISON(data.get() + blockSize_, bytes - blockSize_ - (data.get() - raw));
    if (!ReadExactly(stream, data.get(), blockSize_)) return Fail(16, "the file ends inside the data block");
    buffers.push_back(data);
    block_ = data.get();
    allocating_ = "the walk's bookkeeping of the data block";
    slots_.assign(((blockSize_ + 3) / 4 + 1) / 2, 0);
    valueSlots_.assign(((blockSize_ + 3) / 4 + 7) / 8, 0);

    landTable = reinterpret_cast<LandTable*>(block_ + (tableOffset - kLandHeaderSize));
    if (!ReadRecords()) return false;
    ReleaseWalkState();
    return ReadChunks(stream, fileSize);
}

// Inlined at each call, so that the field's kind, a constant there, costs the sound path
// nothing (called out of line, the extra argument made the Windows build's load about a tenth
// slower).
LAND_HOT bool LandTableFile::RelocateField(Field f, uint32_t field, uint32_t count, uint32_t elemSize, bool aligned,
                                           uint32_t& target) {
    target = 0;
    const uint32_t v = Read32(field);
    if (v == 0) return true;
    const uint32_t slot = (field - kLandHeaderSize) / 4;
    // Every field of a file passes here: one combined test, and the message of a fault is
    // worked out apart. The product cannot wrap in 64 bits, and a division would cost more
    // than the rest of the relocation.
    if (RelocatedAt(slot) || ValueAt(slot) || v < kLandHeaderSize || v - kLandHeaderSize >= blockSize_ ||
        static_cast<uint64_t>(count) * elemSize > blockSize_ - (v - kLandHeaderSize) || (aligned && v % 4 != 0))
        return FieldFault(f, field, v, count, elemSize);
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block_)) + (v - kLandHeaderSize);
    std::memcpy(block_ + (field - kLandHeaderSize), &address, 4);
    SetRelocated(slot);
    target = v;
    return true;
}

bool LandTableFile::ReadValue(Field f, uint32_t offset) {
    const uint32_t slot = (offset - kLandHeaderSize) / 4;
    if (RelocatedAt(slot))
        return Fail(offset, FieldText(f, offset) + " overlaps a pointer field relocated earlier" + kOverlap);
    valueSlots_[slot >> 3] |= static_cast<uint8_t>(1 << (slot & 7));
    return true;
}

LAND_COLD bool LandTableFile::FieldFault(Field f, uint32_t field, uint32_t v, uint32_t count, uint32_t elemSize) {
    const FieldInfo& info = kFields[static_cast<int>(f)];
    const std::string text = FieldText(f, field);
    // Past the first element of an array, the count may be larger than the array.
    const char* const hint = kRecordCountHints[static_cast<int>(info.record)];
    const std::string elementHint = hint && ElementIndex(f, field) > 0 ? std::string(" (is the ") + hint + " right?)" : "";
    const char* const asField = std::strncmp(info.name, "field", 5) == 0 ? "" : " field";
    if (ValueAt((field - kLandHeaderSize) / 4))
        return Fail(field, text + asField + " overlaps a count, flags or kind byte read earlier" + kOverlap);
    if (RelocatedAt((field - kLandHeaderSize) / 4))
        return Fail(field, text + asField + " was relocated already as a field of another record" + kOverlap);
    const std::string lead = text + " offset " + Hex(v);
    if (v < kLandHeaderSize || v - kLandHeaderSize >= blockSize_)
        return Fail(field, lead + " lies outside the data block" + elementHint);
    const std::string blockEnd = Hex(uint64_t{kLandHeaderSize} + blockSize_);
    if (static_cast<uint64_t>(count) * elemSize > blockSize_ - (v - kLandHeaderSize)) {
        if (info.countHint)
            return Fail(field, lead + " for " + std::to_string(count) + " " + info.elements +
                                   " runs past the end of the data block at " + blockEnd + " (is the " +
                                   info.countHint + " right?)");
        const char* target = elemSize == kBasicModelUsed ? "basic model"
                             : elemSize == kListModelUsed ? "list model"
                             : elemSize == kBlockModelUsed ? "block model"
                                                          : "object";
        return Fail(field, lead + ": the " + target + " there runs past the end of the data block at " + blockEnd +
                               elementHint);
    }
    return Fail(field, lead + " is not on a 4-byte boundary" + elementHint);
}

LAND_HOT bool LandTableFile::MarkVisited(uint32_t record, Walk kind, bool& walk, Field f, uint32_t from) {
    const uint32_t slot = (record - kLandHeaderSize) / 4;
    const Walk seen = KindAt(slot);
    walk = seen == Walk::None;
    if (walk) {
        SetKind(slot, kind);
        return true;
    }
    return seen == kind || (seen == Walk::ObjectOnPath && kind == Walk::Object) || VisitFault(record, seen, f, from);
}

LAND_COLD bool LandTableFile::VisitFault(uint32_t record, Walk seen, Field f, uint32_t from) {
    static const char* const names[] = {"", "an object", "a model", "a mesh-set array", "a vertex-set list",
                                        "a mesh array", "", "an object"};
    return Fail(from, FieldText(f, from) + " offset " + Hex(record) + " leads to a record walked as " +
                          names[static_cast<int>(seen)] + " already: one record cannot be both (check this offset)");
}

uint32_t LandTableFile::ElementIndex(Field f, uint32_t field) const {
    const FieldInfo& info = kFields[static_cast<int>(f)];
    const uint32_t record = field - info.at;
    switch (info.record) {
    case Record::Entry: return (record - entries_) / sizeof(LandEntry);
    case Record::MeshSet: return (record - arrayStart_) / sizeof(BasicMeshSet);
    case Record::VertexSet: return (record - arrayStart_) / sizeof(VertexSet);
    case Record::Mesh: return (record - arrayStart_) / sizeof(MeshEntry);
    default: return 0;
    }
}

std::string LandTableFile::FieldText(Field f, uint32_t field) const {
    const FieldInfo& info = kFields[static_cast<int>(f)];
    const uint32_t record = field - info.at;
    const std::string index = std::to_string(ElementIndex(f, field));
    std::string where;
    switch (info.record) {
    case Record::Table: where = "land table at " + Hex(record); break;
    case Record::Entry: where = "entry " + index + " of " + std::to_string(entryCount_); break;
    case Record::Object: where = "object at " + Hex(record); break;
    case Record::BasicModel: where = "basic model at " + Hex(record); break;
    case Record::BlockModel: where = "block model at " + Hex(record); break;
    case Record::ListModel: where = "list model at " + Hex(record); break;
    case Record::MeshSet: where = "basic model at " + Hex(arrayModel_) + ", mesh set " + index; break;
    case Record::VertexSet: where = "list model at " + Hex(arrayModel_) + ", vertex set " + index; break;
    case Record::Mesh:
        where = "list model at " + Hex(arrayModel_) + ", mesh " + index + " of the mesh array at " + Hex(arrayStart_);
        break;
    }
    return where + ": its " + info.name;
}

bool LandTableFile::ReadRecords() {
    const uint32_t table = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(landTable) - block_) + kLandHeaderSize;
    if (!ReadValue(Field::EntryCounts, table + offsetof(LandTable, entryCount))) return false;   // both counts
    const int16_t entryCount = static_cast<int16_t>(Read16(table + offsetof(LandTable, entryCount)));
    const int16_t formatCount = static_cast<int16_t>(Read16(table + offsetof(LandTable, formatModelCount)));
    const uint32_t walked = entryCount > 0 ? static_cast<uint32_t>(entryCount) : 0;

    uint32_t entries;
    entryCount_ = walked;
    if (!RelocateField(Field::EntryArray, table + offsetof(LandTable, entries), walked, sizeof(LandEntry), true,
                       entries))
        return false;
    entries_ = entries;
    for (uint32_t i = 0; entries && i < walked; ++i) {
        ++walkSteps_;
        const uint32_t entry = entries + i * sizeof(LandEntry);
        uint32_t object;
        const uint32_t field = entry + offsetof(LandEntry, object);
        if (!RelocateField(Field::EntryObject, field, 1, sizeof(SceneObject), true, object)) return false;
        bool walk = false;
        if (object && !MarkVisited(object, Walk::Object, walk, Field::EntryObject, field)) return false;
        if (!walk) {
            if (object) ReachedAgain(object, static_cast<int>(i));
            continue;
        }
        if (formatCount == -1 && !ReadValue(Field::EntryFlags, entry + offsetof(LandEntry, flags))) return false;
        const bool formatModels = formatCount == -1 ? (Read32(entry + offsetof(LandEntry, flags)) & kFormatModelFlag) != 0
                                                    : static_cast<int32_t>(i) < formatCount;
        uint32_t visits = 0;
        if (!RelocateObject(object, formatModels, static_cast<int>(i), visits)) return false;
        allocating_ = "the walk's count of objects";
        if (!objectReachedAgain_) entryVisits_.resize(i + 1), entryVisits_[i] = visits;
    }
    if (!RelocateArrays()) return false;
    if (entries) CountObjectWalk();

    uint32_t name;
    const uint32_t nameField = table + offsetof(LandTable, textureName);
    if (!RelocateField(Field::TextureName, nameField, 0, 1, false, name)) return false;
    if (name && !std::memchr(block_ + (name - kLandHeaderSize), 0, blockSize_ - (name - kLandHeaderSize)))
        return Fail(nameField, "land table at " + Hex(table) + ": its texture name at " + Hex(name) +
                                   " has no zero byte before the end of the data block");
    return true;
}

// The walk of an object, its children and siblings, in the order of a recursive walk (model,
// then the whole child tree, then the next sibling) but with its own stack: a long child chain
// in a file must not exhaust the thread's stack. The stack is the path of the walk, as the
// host's would recurse: an object stays on it until its sibling is walked too.
bool LandTableFile::RelocateObject(uint32_t first, bool formatModels, int entry, uint32_t& visits) {
    std::vector<WalkFrame>& stack = stack_;
    allocating_ = "the walk's stack of objects";
    stack.assign(1, {first, 0, 0});
    SetKind((first - kLandHeaderSize) / 4, Walk::ObjectOnPath);
    for (;;) {
        WalkFrame& top = stack.back();
        if (top.next == 0) {
            ++walkSteps_;
            top.next = 1;
            if (!RelocateModel(top.object, formatModels) ||
                !StepToObject<Field::ObjectChild, offsetof(SceneObject, child)>(entry))
                return false;
            continue;
        }
        if (top.next == 1) {
            top.next = 2;
            if (!StepToObject<Field::ObjectSibling, offsetof(SceneObject, sibling)>(entry)) return false;
            continue;
        }
        const uint32_t object = top.object, total = AddVisits(1, top.visits);
        stack.pop_back();
        LeavePath((object - kLandHeaderSize) / 4);
        allocating_ = "the walk's list of objects";
        finishedObjects_.push_back(object);
        if (stack.empty()) {
            visits = total;
            return true;
        }
        stack.back().visits = AddVisits(stack.back().visits, total);
    }
}

template <LandTableFile::Field F, uint32_t At>
LAND_HOT bool LandTableFile::StepToObject(int entry) {
    const uint32_t field = stack_.back().object + At;
    uint32_t to;
    if (!RelocateField(F, field, 1, sizeof(SceneObject), true, to)) return false;
    if (!to) return true;
    bool walk = false;
    if (!MarkVisited(to, Walk::Object, walk, F, field)) return false;
    if (!walk) {
        ReachedAgain(to, entry);
        return true;
    }
    SetKind((to - kLandHeaderSize) / 4, Walk::ObjectOnPath);
    allocating_ = "the walk's stack of objects";
    stack_.push_back({to, 0, 0});
    return true;
}

// Rare in a garden, so kept off the walk's path.
LAND_COLD void LandTableFile::ReachedAgain(uint32_t object, int entry) {
    objectReachedAgain_ = true;
    ObjectWalk& w = objectWalk;
    if (w.loopLength || KindAt((object - kLandHeaderSize) / 4) != Walk::ObjectOnPath) return;
    // The loop: the path from the object to the top, and back to the object.
    size_t k = stack_.size();
    while (stack_[k - 1].object != object) --k;
    w.loopEntry = entry;
    w.loopLength = static_cast<uint32_t>(stack_.size() - (k - 1));
    for (uint32_t j = 0; j < w.loopLength && j < ObjectWalk::kShownLoop; ++j) {
        w.loop[j] = reinterpret_cast<const SceneObject*>(block_ + (stack_[k - 1 + j].object - kLandHeaderSize));
        w.viaChild[j] = stack_[k - 1 + j].next == 1;
    }
}

// The host's visits, once every object is walked (a loop makes them endless: not counted).
void LandTableFile::CountObjectWalk() {
    if (objectWalk.loopLength) return;
    const FinishedObjects f{block_, blockSize_, *landTable, finishedObjects_};
    allocating_ = "the walk's count of objects";
    if (objectReachedAgain_) return CountSharedWalk(f, objectWalk);
    entryVisits_.resize(entryCount_, 0);
    CountTreeWalk(f, entryVisits_, objectWalk);
}

bool LandTableFile::RelocateModel(uint32_t object, bool formatModels) {
    const bool block = formatModels && format == LandFormatVariant1;
    const bool list = formatModels && format == LandFormatVariant2;
    const uint32_t need = block ? kBlockModelUsed : list ? kListModelUsed : kBasicModelUsed;
    uint32_t model;
    const uint32_t field = object + offsetof(SceneObject, model);
    if (!RelocateField(Field::ObjectModel, field, 1, need, true, model)) return false;
    bool walk = false;
    if (model && !MarkVisited(model, Walk::Model, walk, Field::ObjectModel, field)) return false;
    if (!walk) return true;
    if (list) return RelocateListModel(model);
    if (!block) return RelocateBasicModel(model);
    uint32_t unused;
    return RelocateField(Field::BlockFirst, model + offsetof(BlockModel, first), 0, 1, false, unused) &&
           RelocateField(Field::BlockSecond, model + offsetof(BlockModel, second), 0, 1, false, unused);
}

bool LandTableFile::RelocateBasicModel(uint32_t model) {
    uint32_t unused, meshSets;
    if (!RelocateField(Field::Points, model + offsetof(BasicModel, points), 0, 1, false, unused) ||
        !RelocateField(Field::Normals, model + offsetof(BasicModel, normals), 0, 1, false, unused))
        return false;
    if (!ReadValue(Field::MeshSetCount, model + offsetof(BasicModel, meshSetCount))) return false;
    const uint32_t count = Read16(model + offsetof(BasicModel, meshSetCount));
    const uint32_t field = model + offsetof(BasicModel, meshSets);
    if (!RelocateField(Field::MeshSets, field, count, sizeof(BasicMeshSet), true, meshSets)) return false;
    // An empty array is not walked, so it does not count as a visit.
    bool walk = false;
    if (meshSets && count &&
        (!MarkVisited(meshSets, Walk::MeshSets, walk, Field::MeshSets, field) ||
         !WalkArray<sizeof(BasicMeshSet)>(meshSetArrays_, model, meshSets, count)))
        return false;
    return RelocateField(Field::Materials, model + offsetof(BasicModel, materials), 0, 1, false, unused);
}

bool LandTableFile::RelocateListModel(uint32_t model) {
    uint32_t list, unused;
    if (!RelocateField(Field::VertexSets, model + offsetof(ListModel, vertexSets), 1, 1, true, list)) return false;
    bool walk = false;
    if (list && !MarkVisited(list, Walk::VertexSets, walk, Field::VertexSets, model + offsetof(ListModel, vertexSets)))
        return false;
    if (walk) {
        arrayModel_ = model;
        arrayStart_ = list;
        if (walkedSlots_.empty()) {
            allocating_ = "the walk's bookkeeping of vertex sets";
            walkedSlots_.assign(valueSlots_.size(), 0);
        }
        // The list ends at its end record; running out of block first is a fault. A record an
        // earlier list walked ends this walk too: that list went on from it to its end.
        for (uint32_t set = list;; set += sizeof(VertexSet)) {
            const uint32_t left = set - kLandHeaderSize < blockSize_ ? blockSize_ - (set - kLandHeaderSize) : 0;
            if (left > 0) {
                const uint32_t slot = (set - kLandHeaderSize) / 4;
                if (Bit(walkedSlots_, slot)) break;
                SetBit(walkedSlots_, slot);
                ++walkSteps_;
                if (!ReadValue(Field::VertexKind, set)) return false;
                if (block_[set - kLandHeaderSize] == kVertexSetEnd) break;
            }
            if (left < sizeof(VertexSet))
                return Fail(list, "list model at " + Hex(model) + ": its vertex-set list at " + Hex(list) +
                                      " runs to the end of the data block without an end record (kind 0xFF)");
            if (!RelocateField(Field::VertexData, set + offsetof(VertexSet, data), 0, 1, false, unused)) return false;
        }
    }
    return RelocateMeshArray(model, false) && RelocateMeshArray(model, true);
}

bool LandTableFile::RelocateMeshArray(uint32_t model, bool second) {
    const uint32_t countField = model + (second ? offsetof(ListModel, secondMeshCount) : offsetof(ListModel, firstMeshCount));
    const uint32_t arrayField = model + (second ? offsetof(ListModel, secondMeshes) : offsetof(ListModel, firstMeshes));
    const Field arrayKind = second ? Field::SecondMeshes : Field::FirstMeshes;
    if (!ReadValue(second ? Field::SecondMeshCount : Field::FirstMeshCount, countField)) return false;
    const int16_t count = static_cast<int16_t>(Read16(countField));
    const uint32_t walked = count > 0 ? static_cast<uint32_t>(count) : 0;
    uint32_t meshes;
    if (!RelocateField(arrayKind, arrayField, walked, sizeof(MeshEntry), true, meshes)) return false;
    bool walk = false;
    if (!meshes || !walked) return true;
    return MarkVisited(meshes, Walk::Meshes, walk, arrayKind, arrayField) &&
           WalkArray<sizeof(MeshEntry)>(meshArrays_, model, meshes, walked);
}

bool LandTableFile::RelocateElement(uint32_t element, uint32_t elemSize) {
    uint32_t unused;
    if (elemSize == sizeof(MeshEntry))
        return RelocateField(Field::MeshField1, element + offsetof(MeshEntry, second), 0, 1, false, unused) &&
               RelocateField(Field::MeshField0, element + offsetof(MeshEntry, first), 0, 1, false, unused);
    for (uint32_t k = 0; k < 5; ++k)
        if (!RelocateField(static_cast<Field>(static_cast<int>(Field::MeshSetField0) + k),
                           element + offsetof(BasicMeshSet, arrays) + 4 * k, 0, 1, false, unused))
            return false;
    return true;
}

template <uint32_t ElemSize>
bool LandTableFile::WalkArray(ArrayWalk& arrays, uint32_t model, uint32_t start, uint32_t count) {
    const ArraySpan span{start, start + count * ElemSize, model};
    uint32_t& frontier = arrays.frontier[start % ElemSize / 4];
    allocating_ = "the walk's list of arrays";
    if (start < frontier) {
        arrays.waiting.push_back(span);
        return true;
    }
    arrays.walked.push_back(span);
    frontier = span.end;
    arrayModel_ = model;
    arrayStart_ = start;
    for (uint32_t at = start; at < span.end; at += ElemSize) {
        ++walkSteps_;
        if (!RelocateElement(at, ElemSize)) return false;
    }
    return true;
}

template <uint32_t ElemSize>
bool LandTableFile::WalkWaitingArrays(ArrayWalk& arrays) {
    if (arrays.waiting.empty()) return true;
    allocating_ = "the walk's bookkeeping of arrays";
    // The vertex sets' bits are done with: their bitmap, cleared, serves again.
    std::vector<uint8_t>& done = walkedSlots_;
    done.assign(valueSlots_.size(), 0);
    for (const ArraySpan& span : arrays.walked)
        for (uint32_t at = span.start; at < span.end; at += ElemSize) SetBit(done, (at - kLandHeaderSize) / 4);
    std::sort(arrays.waiting.begin(), arrays.waiting.end(),
              [](const ArraySpan& a, const ArraySpan& b) { return a.start < b.start; });
    // Each phase in block order.
    for (uint32_t phase = 0; phase < ElemSize; phase += 4) {
        uint32_t walkedTo = 0;
        for (const ArraySpan& span : arrays.waiting) {
            if (span.start % ElemSize != phase) continue;
            arrayModel_ = span.model;
            arrayStart_ = span.start;
            for (uint32_t at = std::max(span.start, walkedTo); at < span.end; at += ElemSize) {
                ++walkSteps_;
                if (!Bit(done, (at - kLandHeaderSize) / 4) && !RelocateElement(at, ElemSize)) return false;
            }
            walkedTo = std::max(walkedTo, span.end);
        }
    }
    return true;
}

bool LandTableFile::RelocateArrays() {
    return WalkWaitingArrays<sizeof(BasicMeshSet)>(meshSetArrays_) && WalkWaitingArrays<sizeof(MeshEntry)>(meshArrays_);
}

namespace {

// Reads the text at the start of a chunk of `size` bytes, piece by piece so that a huge chunk
// is not held whole for the few bytes before its zero, and skips the rest of the chunk.
bool ReadChunkText(std::istream& stream, uint32_t size, std::string& text, bool& cut) {
    text.clear();
    cut = false;
    char piece[4096];
    for (uint32_t left = size; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, sizeof piece);
        if (!ReadExactly(stream, piece, n)) {
            cut = true;
            return false;
        }
        left -= n;
        if (const void* zero = std::memchr(piece, 0, n)) {
            text.append(piece, static_cast<const char*>(zero) - piece);
            stream.seekg(left, std::ios::cur);
            cut = !stream;
            return !cut;
        }
        text.append(piece, n);
    }
    return false;
}

}  // namespace

bool LandTableFile::ReadLabels(const uint8_t* bytes, uint32_t size, uint64_t dataAt) {
    const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block_)) - kLandHeaderSize;
    allocating_ = "the labels";
    labelTextRoom_ += size;
    for (uint32_t pair = 0;; pair += 8) {
        const uint64_t pairAt = dataAt + pair;
        if (size - pair < 8)
            return Fail(pairAt, "chunk " + TagText(kTagLabels) + " at " + Hex(dataAt - 8) + ", label pair " +
                                    std::to_string(pair / 8) +
                                    ": the label list has no end pair (0xFFFFFFFF, 0xFFFFFFFF) inside its chunk");
        const uint32_t address = Word(&bytes[pair]), name = Word(&bytes[pair + 4]);
        if (address == kLabelEnd && name == kLabelEnd) return true;
        // A label only names a place for tools, so an unusable one is left out on its own.
        const char* reason = nullptr;
        std::string text;
        if (address < kLandHeaderSize || address - kLandHeaderSize >= blockSize_)
            reason = "its address lies outside the data block";
        else if (name >= size || !TerminatedText(&bytes[name], size - name, text))
            reason = "its name is not a terminated text inside the chunk";
        else if (text.size() > labelTextRoom_)
            reason = "the labels' names come to more than the label chunks hold (many labels share one long name)";
        else labelTextRoom_ -= text.size();
        if (reason) {
            if (droppedLabels.count++ == 0) {
                droppedLabels.firstOffset = pairAt;
                droppedLabels.firstReason = "label (" + Hex(address) + ", name at chunk offset " + Hex(name) +
                                            ") dropped: " + reason;
            }
            continue;
        }
        void* where = reinterpret_cast<void*>(static_cast<uintptr_t>(base + address));
        labelsByAddress[where] = text;
        addressesByLabel[text] = where;
    }
}

bool LandTableFile::ReadChunks(std::istream& stream, uint64_t fileSize) {
    uint64_t at = kLandHeaderSize + static_cast<uint64_t>(blockSize_);
    // Where each kept chunk's copy stands in buffers, while the list is read.
    std::unordered_map<uint32_t, std::list<std::shared_ptr<uint8_t[]>>::iterator> chunkBuffers;
    for (;;) {
        const uint64_t here = at;
        uint32_t tag, size;
        if (!ReadExactly(stream, &tag, 4))
            return Fail(here, "chunk list: the file ends where a chunk's tag or END should be (is a chunk's size wrong?)");
        if (tag == kTagEnd) return true;
        // Built only for a fault: a sound file's chunks cost no string.
        const auto chunk = [&] { return "chunk " + TagText(tag) + " at " + Hex(here); };
        if (!ReadExactly(stream, &size, 4)) return Fail(here, chunk() + ": the file ends inside its header");
        const uint64_t data = at + 8;
        if (size > fileSize - data)
            return Fail(here + 4, chunk() + ": its size " + Hex(size) + " runs past the end of the file (" +
                                      Hex(fileSize) + " bytes)");

        if (tag == kTagAuthor || tag == kTagTool || tag == kTagDescription) {
            allocating_ = "a text chunk";
            std::string text;
            bool cut = false;
            if (!ReadChunkText(stream, size, text, cut))
                return cut ? Fail(here, chunk() + ": the file ends inside its data")
                           : Fail(data, chunk() + ": its text has no zero byte within its " + std::to_string(size) +
                                            " bytes");
            (tag == kTagAuthor ? author : tag == kTagTool ? tool : description) = std::move(text);
        } else {
            // One allocation of the chunk's size, which the test above bounds by the file.
            uint8_t* const raw = new (std::nothrow) uint8_t[size ? size : 1];
            if (!raw) return ChunkOutOfMemory(size, here);
            allocating_ = kKeptChunks;
            std::shared_ptr<uint8_t[]> copy(raw);
            if (!ReadExactly(stream, raw, size)) return Fail(here, chunk() + ": the file ends inside its data");
            if (tag == kTagLabels) {
                // Read from the copy, which is then let go: labels keep only their texts.
                if (!ReadLabels(raw, size, data)) return false;
            } else {
                // A chunk displaced by a later one of its tag is let go: nothing can reach it.
                const auto kept = chunkBuffers.find(tag);
                if (kept != chunkBuffers.end()) buffers.erase(kept->second);
                chunkBuffers[tag] = buffers.insert(buffers.end(), std::move(copy));
                chunks[tag] = MetaChunk{size, raw};
            }
        }
        at = data + size;
    }
}
