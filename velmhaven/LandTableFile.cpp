#include "velmhaven/LandTableFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define LAND_POISON(p, n) __asan_poison_memory_region((p), (n))
#endif
#endif
#ifndef LAND_POISON
#define LAND_POISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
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

LandTableFile::LandTableFile(const std::string& path) {
    // ifstream opens without denying other readers or writers.
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        Fail(0, "cannot open " + path);
        return;
    }
    ReadLandTable(stream);
}

LandTableFile::LandTableFile(std::istream& stream) { ReadLandTable(stream); }

#if defined(__GNUC__) || defined(__clang__)
#define LAND_COLD __attribute__((noinline, cold))
#define LAND_HOT __attribute__((always_inline)) inline
#else
#define LAND_HOT inline
#define LAND_COLD
#endif

LAND_COLD bool LandTableFile::Fail(uint32_t offset, const char* message) { return Fail(offset, std::string(message)); }

LAND_COLD bool LandTableFile::Fail(uint32_t offset, std::string message) {
    if (!fault.rejected) {
        fault.rejected = true;
        fault.offset = offset;
        fault.message = std::move(message);
    }
    return false;
}

void LandTableFile::Clear() {
    format = LandFormatNone;
    landTable = nullptr;
    author.clear();
    tool.clear();
    description.clear();
    chunks.clear();
    labelsByAddress.clear();
    addressesByLabel.clear();
    buffers.clear();
    block_ = nullptr;
    blockSize_ = 0;
}

uint32_t LandTableFile::Read32(uint32_t offset) const { return Word(block_ + (offset - kLandHeaderSize)); }

uint16_t LandTableFile::Read16(uint32_t offset) const {
    uint16_t v;
    std::memcpy(&v, block_ + (offset - kLandHeaderSize), 2);
    return v;
}

void LandTableFile::ReadLandTable(std::istream& stream) {
    const bool ok = [&] {
        uint32_t head[4];
        if (!ReadExactly(stream, head, 8)) return Fail(0, "shorter than the 8-byte magic and version");
        const uint32_t w0 = head[0], w1 = head[1];
        if (w1 >> 24 != kLandFileVersion)
            return Fail(7, "version " + std::to_string(w1 >> 24) + ", only 3 is read");
        if (w0 == kMagicWord0Variant1 && (w1 & 0xFFFFFF) == kMagicLowVariant1) format = LandFormatVariant1;
        else if (w0 == kMagicWord0Variant2 && (w1 & 0xFFFFFF) == kMagicLowVariant2) format = LandFormatVariant2;
        else return Fail(0, "magic is neither SA2LVL nor SA2BLVL");

        if (!ReadExactly(stream, head + 2, 8)) return Fail(8, "header cut short");
        const uint32_t tableOffset = head[2], chunkOffset = head[3];
        if (chunkOffset < kLandHeaderSize) return Fail(12, "chunk-list offset " + Hex(chunkOffset) + " is below 16");

        const std::streamoff here = stream.tellg();
        stream.seekg(0, std::ios::end);
        const std::streamoff end = stream.tellg();
        stream.seekg(here);
        if (here < 0 || end < 0 || !stream) return Fail(12, "cannot tell the file's size");
        const uint64_t fileSize = static_cast<uint64_t>(end);
        if (chunkOffset > fileSize)
            return Fail(12, "chunk list at " + Hex(chunkOffset) + " but the file has " + Hex(fileSize) + " bytes");

        blockSize_ = chunkOffset - kLandHeaderSize;
        if (tableOffset < kLandHeaderSize || tableOffset - kLandHeaderSize > blockSize_ ||
            blockSize_ - (tableOffset - kLandHeaderSize) < sizeof(LandTable) || tableOffset % 4 != 0)
            return Fail(8, "land table at " + Hex(tableOffset) + " does not fit the data block");

        // The block starts 16 bytes past a 64-byte boundary, as it does in the file: the page
        // cache's copy into it is then aligned, and a misaligned one costs about a fifth more
        // time (seen under Wine; any record keeps the alignment of its file offset, too).
        const size_t bytes = blockSize_ > SIZE_MAX - 64 ? SIZE_MAX : size_t{blockSize_} + 64;   // no wrap: too big fails
        std::shared_ptr<uint8_t[]> whole(new uint8_t[bytes]);
        const uintptr_t start = reinterpret_cast<uintptr_t>(whole.get());
        std::shared_ptr<uint8_t[]> data(whole, whole.get() + ((kLandHeaderSize - start) & 63));
        // The spare bytes around the block are off limits, as past an exact allocation.
        LAND_POISON(whole.get(), data.get() - whole.get());
        LAND_POISON(data.get() + blockSize_, bytes - blockSize_ - (data.get() - whole.get()));
        if (!ReadExactly(stream, data.get(), blockSize_)) return Fail(16, "data block cut short");
        buffers.push_back(data);
        block_ = data.get();
        slots_.assign(((blockSize_ + 3) / 4 + 1) / 2, 0);
        valueSlots_.assign(((blockSize_ + 3) / 4 + 7) / 8, 0);

        landTable = reinterpret_cast<LandTable*>(block_ + (tableOffset - kLandHeaderSize));
        if (!ReadRecords()) return false;
        return ReadChunks(stream, fileSize);
    }();
    // Released, not just emptied: the object lives as long as the host uses the block.
    std::vector<uint8_t>().swap(slots_);
    std::vector<uint8_t>().swap(valueSlots_);
    std::vector<WalkFrame>().swap(stack_);
    walkedCounts_.Release();
    if (!ok) Clear();
}

bool LandTableFile::RelocateField(uint32_t field, uint32_t count, uint32_t elemSize, bool aligned,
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
        return FieldFault(field, v, count, elemSize);
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block_)) + (v - kLandHeaderSize);
    std::memcpy(block_ + (field - kLandHeaderSize), &address, 4);
    SetRelocated(slot);
    target = v;
    return true;
}

bool LandTableFile::ReadValue(uint32_t offset) {
    const uint32_t slot = (offset - kLandHeaderSize) / 4;
    if (RelocatedAt(slot)) return Fail(offset, "count, flags or kind byte overlaps a relocated pointer field");
    valueSlots_[slot >> 3] |= static_cast<uint8_t>(1 << (slot & 7));
    return true;
}

LAND_COLD bool LandTableFile::FieldFault(uint32_t field, uint32_t v, uint32_t count, uint32_t elemSize) {
    if (ValueAt((field - kLandHeaderSize) / 4))
        return Fail(field, "pointer field overlaps a count, flags or kind byte read earlier");
    if (RelocatedAt((field - kLandHeaderSize) / 4)) return Fail(field, "field reached twice through overlapping records");
    if (v < kLandHeaderSize || v - kLandHeaderSize >= blockSize_)
        return Fail(field, "offset " + Hex(v) + " lies outside the data block");
    if (static_cast<uint64_t>(count) * elemSize > blockSize_ - (v - kLandHeaderSize))
        return Fail(field, "record at " + Hex(v) + " runs past the end of the data block");
    return Fail(field, "record at " + Hex(v) + " is not 4-byte aligned");
}

LAND_HOT bool LandTableFile::MarkVisited(uint32_t record, Walk kind, bool& walk, uint32_t count) {
    const uint32_t slot = (record - kLandHeaderSize) / 4;
    const Walk seen = KindAt(slot);
    walk = seen == Walk::None;
    const bool counted = kind == Walk::MeshSets || kind == Walk::Meshes;
    if (walk) {
        SetKind(slot, kind);
        if (counted) walkedCounts_.Put(record, count);
        return true;
    }
    if (seen != kind || (counted && count > walkedCounts_.Get(record))) return VisitFault(record, seen, kind, count);
    return true;
}

LAND_COLD bool LandTableFile::VisitFault(uint32_t record, Walk seen, Walk kind, uint32_t count) {
    static const char* const names[] = {"", "object", "model", "mesh-set array", "vertex-set list", "mesh array"};
    if (seen != kind)
        return Fail(record, std::string("record used both as ") + names[static_cast<int>(seen)] + " and as " +
                                names[static_cast<int>(kind)]);
    return Fail(record, "shared " + std::string(names[static_cast<int>(kind)]) + " reached with " +
                            std::to_string(count) + " elements after a walk of " +
                            std::to_string(walkedCounts_.Get(record)));
}

// Arrays are reached roughly in the order they lie in the block, so the slot number itself
// keeps neighbouring records in neighbouring cells: a scrambling hash would turn every
// insertion into a cache miss.
uint32_t LandTableFile::WalkedCounts::Start(uint32_t record, uint32_t mask) { return (record >> 2) & mask; }

LAND_COLD void LandTableFile::WalkedCounts::Grow() {
    std::vector<Cell> cells(cells_.empty() ? 4096 : 2 * cells_.size(), Cell{0, 0});
    const uint32_t mask = static_cast<uint32_t>(cells.size()) - 1;
    for (const Cell& c : cells_) {
        if (!c.record) continue;
        uint32_t at = Start(c.record, mask);
        while (cells[at].record) at = (at + 1) & mask;
        cells[at] = c;
    }
    cells_.swap(cells);
}

LAND_HOT void LandTableFile::WalkedCounts::Put(uint32_t record, uint32_t count) {
    if (4 * (used_ + 1) > 3 * cells_.size()) Grow();   // at most three quarters full
    const uint32_t mask = static_cast<uint32_t>(cells_.size()) - 1;
    uint32_t at = Start(record, mask);
    while (cells_[at].record && cells_[at].record != record) at = (at + 1) & mask;
    if (!cells_[at].record) ++used_;
    cells_[at] = Cell{record, count};
}

uint32_t LandTableFile::WalkedCounts::Get(uint32_t record) const {
    if (cells_.empty()) return 0;
    const uint32_t mask = static_cast<uint32_t>(cells_.size()) - 1;
    for (uint32_t at = Start(record, mask); cells_[at].record; at = (at + 1) & mask)
        if (cells_[at].record == record) return cells_[at].count;
    return 0;
}

void LandTableFile::WalkedCounts::Release() {
    std::vector<Cell>().swap(cells_);
    used_ = 0;
}

bool LandTableFile::ReadRecords() {
    const uint32_t table = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(landTable) - block_) + kLandHeaderSize;
    if (!ReadValue(table + offsetof(LandTable, entryCount))) return false;   // both counts
    const int16_t entryCount = static_cast<int16_t>(Read16(table + offsetof(LandTable, entryCount)));
    const int16_t formatCount = static_cast<int16_t>(Read16(table + offsetof(LandTable, formatModelCount)));
    const uint32_t walked = entryCount > 0 ? static_cast<uint32_t>(entryCount) : 0;

    uint32_t entries;
    if (!RelocateField(table + offsetof(LandTable, entries), walked, sizeof(LandEntry), true, entries)) return false;
    for (uint32_t i = 0; entries && i < walked; ++i) {
        const uint32_t entry = entries + i * sizeof(LandEntry);
        uint32_t object;
        if (!RelocateField(entry + offsetof(LandEntry, object), 1, sizeof(SceneObject), true, object)) return false;
        bool walk = false;
        if (object && !MarkVisited(object, Walk::Object, walk)) return false;
        if (!walk) continue;
        if (formatCount == -1 && !ReadValue(entry + offsetof(LandEntry, flags))) return false;
        const bool formatModels = formatCount == -1 ? (Read32(entry + offsetof(LandEntry, flags)) & kFormatModelFlag) != 0
                                                    : static_cast<int32_t>(i) < formatCount;
        if (!RelocateObject(object, formatModels)) return false;
    }

    uint32_t name;
    if (!RelocateField(table + offsetof(LandTable, textureName), 0, 1, false, name)) return false;
    std::string text;
    if (name && !TerminatedText(block_ + (name - kLandHeaderSize), blockSize_ - (name - kLandHeaderSize), text))
        return Fail(table + offsetof(LandTable, textureName), "texture name at " + Hex(name) + " has no zero byte");
    return true;
}

// The walk of an object, its children and siblings, in the order of a recursive walk (model,
// then the whole child tree, then the next sibling) but with its own stack: a long child chain
// in a file must not exhaust the thread's stack.
bool LandTableFile::RelocateObject(uint32_t first, bool formatModels) {
    std::vector<WalkFrame>& stack = stack_;
    stack.assign(1, {first, false});
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (!top.childDone) {
            top.childDone = true;
            const uint32_t object = top.object;
            if (!RelocateModel(object, formatModels)) return false;
            uint32_t child;
            if (!RelocateField(object + offsetof(SceneObject, child), 1, sizeof(SceneObject), true, child))
                return false;
            bool walk = false;
            if (child && !MarkVisited(child, Walk::Object, walk)) return false;
            if (walk) {
                stack.push_back({child, false});   // invalidates top
                continue;
            }
        }
        uint32_t sibling;
        if (!RelocateField(stack.back().object + offsetof(SceneObject, sibling), 1, sizeof(SceneObject), true,
                           sibling))
            return false;
        bool walk = false;
        if (sibling && !MarkVisited(sibling, Walk::Object, walk)) return false;
        if (walk) stack.back() = {sibling, false};
        else stack.pop_back();
    }
    return true;
}

bool LandTableFile::RelocateModel(uint32_t object, bool formatModels) {
    const bool block = formatModels && format == LandFormatVariant1;
    const bool list = formatModels && format == LandFormatVariant2;
    const uint32_t need = block ? kBlockModelUsed : list ? kListModelUsed : kBasicModelUsed;
    uint32_t model;
    if (!RelocateField(object + offsetof(SceneObject, model), 1, need, true, model)) return false;
    bool walk = false;
    if (model && !MarkVisited(model, Walk::Model, walk)) return false;
    if (!walk) return true;
    if (list) return RelocateListModel(model);
    if (!block) return RelocateBasicModel(model);
    uint32_t unused;
    return RelocateField(model + offsetof(BlockModel, first), 0, 1, false, unused) &&
           RelocateField(model + offsetof(BlockModel, second), 0, 1, false, unused);
}

bool LandTableFile::RelocateBasicModel(uint32_t model) {
    uint32_t unused, meshSets;
    if (!RelocateField(model + offsetof(BasicModel, points), 0, 1, false, unused) ||
        !RelocateField(model + offsetof(BasicModel, normals), 0, 1, false, unused))
        return false;
    if (!ReadValue(model + offsetof(BasicModel, meshSetCount))) return false;
    const uint32_t count = Read16(model + offsetof(BasicModel, meshSetCount));
    if (!RelocateField(model + offsetof(BasicModel, meshSets), count, sizeof(BasicMeshSet), true, meshSets))
        return false;
    // An empty array is not walked, so it does not count as a visit.
    bool walk = false;
    if (meshSets && count && !MarkVisited(meshSets, Walk::MeshSets, walk, count)) return false;
    if (walk) {
        for (uint32_t j = 0; j < count; ++j)
            for (uint32_t k = 0; k < 5; ++k)
                if (!RelocateField(meshSets + j * sizeof(BasicMeshSet) + offsetof(BasicMeshSet, arrays) + 4 * k, 0, 1,
                                   false, unused))
                    return false;
    }
    return RelocateField(model + offsetof(BasicModel, materials), 0, 1, false, unused);
}

bool LandTableFile::RelocateListModel(uint32_t model) {
    uint32_t list, unused;
    if (!RelocateField(model + offsetof(ListModel, vertexSets), 1, 1, true, list)) return false;
    bool walk = false;
    if (list && !MarkVisited(list, Walk::VertexSets, walk)) return false;
    if (walk) {
        // The list ends at its end record; running out of block first is a fault.
        for (uint32_t set = list;; set += sizeof(VertexSet)) {
            const uint32_t left = set - kLandHeaderSize < blockSize_ ? blockSize_ - (set - kLandHeaderSize) : 0;
            if (left > 0 && !ReadValue(set)) return false;
            if (left > 0 && block_[set - kLandHeaderSize] == kVertexSetEnd) break;
            if (left < sizeof(VertexSet))
                return Fail(list, "vertex-set list runs past the end of the data block: no end record");
            if (!RelocateField(set + offsetof(VertexSet, data), 0, 1, false, unused)) return false;
        }
    }
    return RelocateMeshArray(model + offsetof(ListModel, firstMeshCount), model + offsetof(ListModel, firstMeshes)) &&
           RelocateMeshArray(model + offsetof(ListModel, secondMeshCount), model + offsetof(ListModel, secondMeshes));
}

bool LandTableFile::RelocateMeshArray(uint32_t countField, uint32_t arrayField) {
    if (!ReadValue(countField)) return false;
    const int16_t count = static_cast<int16_t>(Read16(countField));
    const uint32_t walked = count > 0 ? static_cast<uint32_t>(count) : 0;
    uint32_t meshes, unused;
    if (!RelocateField(arrayField, walked, sizeof(MeshEntry), true, meshes)) return false;
    bool walk = false;
    if (meshes && walked && !MarkVisited(meshes, Walk::Meshes, walk, walked)) return false;
    if (!walk) return true;
    for (uint32_t i = 0; i < walked; ++i) {
        const uint32_t mesh = meshes + i * sizeof(MeshEntry);
        if (!RelocateField(mesh + offsetof(MeshEntry, second), 0, 1, false, unused) ||
            !RelocateField(mesh + offsetof(MeshEntry, first), 0, 1, false, unused))
            return false;
    }
    return true;
}

bool LandTableFile::ReadChunks(std::istream& stream, uint64_t fileSize) {
    uint64_t at = kLandHeaderSize + static_cast<uint64_t>(blockSize_);
    const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block_)) - kLandHeaderSize;
    for (;;) {
        const uint32_t here = static_cast<uint32_t>(at);
        uint32_t tag, size;
        if (!ReadExactly(stream, &tag, 4)) return Fail(here, "chunk list ends without an END tag");
        if (tag == kTagEnd) return true;
        if (!ReadExactly(stream, &size, 4)) return Fail(here, "chunk header cut short");
        const uint64_t data = at + 8;
        if (size > fileSize - data)
            return Fail(here + 4, "chunk of " + Hex(size) + " bytes runs past the end of the file");

        if (tag == kTagLabels || tag == kTagAuthor || tag == kTagTool || tag == kTagDescription) {
            std::vector<uint8_t> bytes(size);
            if (!ReadExactly(stream, bytes.data(), size)) return Fail(here, "chunk data cut short");
            if (tag == kTagLabels) {
                for (uint32_t pair = 0;; pair += 8) {
                    const uint32_t pairAt = static_cast<uint32_t>(data) + pair;
                    if (size - pair < 8) return Fail(pairAt, "label list has no end pair inside its chunk");
                    const uint32_t address = Word(&bytes[pair]), name = Word(&bytes[pair + 4]);
                    if (address == kLabelEnd && name == kLabelEnd) break;
                    if (address < kLandHeaderSize || address - kLandHeaderSize >= blockSize_)
                        return Fail(pairAt, "label address " + Hex(address) + " lies outside the data block");
                    std::string text;
                    if (name >= size || !TerminatedText(&bytes[name], size - name, text))
                        return Fail(pairAt + 4, "label name at chunk offset " + Hex(name) +
                                                    " is not a terminated text inside the chunk");
                    void* where = reinterpret_cast<void*>(static_cast<uintptr_t>(base + address));
                    labelsByAddress[where] = text;
                    addressesByLabel[text] = where;
                }
            } else {
                std::string text;
                if (!TerminatedText(bytes.data(), size, text))
                    return Fail(static_cast<uint32_t>(data), "text chunk without a zero byte");
                (tag == kTagAuthor ? author : tag == kTagTool ? tool : description) = text;
            }
        } else {
            std::shared_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
            if (!ReadExactly(stream, copy.get(), size)) return Fail(here, "chunk data cut short");
            buffers.push_back(copy);
            chunks[tag] = MetaChunk{size, copy.get()};
        }
        at = data + size;
    }
}
