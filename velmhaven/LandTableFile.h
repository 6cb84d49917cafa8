// Reads a land-table file: the records in one owned data block, relocated in place so the
// block can be handed to the host as it is, plus the file's metadata chunks.
//
// A land-table file is outside input. Any fault (an offset or count reaching outside the
// data block, a record that is not 4-byte aligned, overlapping records that would relocate
// one field twice, a list or text without its end) rejects the whole file: the object is
// left empty, as if the file did not exist. A half-relocated block would still hold raw file
// offsets where the host expects addresses, so nothing read before the fault is kept.
#pragma once
#include <cstdint>
#include <istream>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velmhaven/LandTable.h"

enum LandFormat : int32_t {
    LandFormatNone = 0,
    LandFormatVariant1 = 1,   // "SA2LVL": format models are BlockModel
    LandFormatVariant2 = 2,   // "SA2BLVL": format models are ListModel
};

struct MetaChunk {
    uint32_t size;
    uint8_t* data;   // owned by the LandTableFile's buffers
};

// Why a file was rejected, for tools; the reader itself reports nothing.
struct LandFault {
    bool rejected = false;
    uint32_t offset = 0;   // file offset of the field or record at fault
    std::string message;
};

class LandTableFile {
public:
    explicit LandTableFile(const std::string& path);
    explicit LandTableFile(std::istream& stream);
    LandTableFile(const LandTableFile&) = delete;
    LandTableFile& operator=(const LandTableFile&) = delete;

    LandFormat format = LandFormatNone;
    LandTable* landTable = nullptr;
    std::string author, tool, description;
    std::unordered_map<uint32_t, MetaChunk> chunks;
    std::unordered_map<void*, std::string> labelsByAddress;
    std::unordered_map<std::string, void*> addressesByLabel;
    // The data block first, then each kept chunk's copy in file order.
    std::list<std::shared_ptr<uint8_t[]>> buffers;
    LandFault fault;

    // The data block (empty when nothing was loaded).
    const uint8_t* BlockData() const { return block_; }
    uint32_t BlockSize() const { return blockSize_; }

private:
    void ReadLandTable(std::istream& stream);
    bool ReadRecords();
    bool ReadChunks(std::istream& stream, uint64_t fileSize);
    bool RelocateObject(uint32_t object, bool formatModels);
    bool RelocateModel(uint32_t model, bool formatModels);
    bool RelocateBasicModel(uint32_t model);
    bool RelocateListModel(uint32_t model);
    bool RelocateMeshArray(uint32_t countField, uint32_t arrayField);

    // Pointer field at file offset `field`: 0 stays 0; otherwise the offset must leave room
    // for count records of elemSize bytes inside the block (count 0: just inside it).
    bool RelocateField(uint32_t field, uint32_t count, uint32_t elemSize, bool aligned, uint32_t& target);
    bool FieldFault(uint32_t field, uint32_t v, uint32_t count, uint32_t elemSize);
    // Records of each kind are walked once. A record reached again as the same kind is skipped
    // (the first visit decides); reached as another kind it is a fault, since the skipped walk
    // would leave file offsets in fields the host follows. Arrays also remember how many
    // elements they were walked for: a later visit may not ask for more.
    enum class Walk : uint8_t { None, Object, Model, MeshSets, VertexSets, Meshes };
    bool MarkVisited(uint32_t record, Walk kind, bool& walk, uint32_t count = 0);
    bool VisitFault(uint32_t record, Walk seen, Walk kind, uint32_t count);
    bool Fail(uint32_t offset, std::string message);
    // Kept out of line so the walk's functions build no string on their sound path.
    bool Fail(uint32_t offset, const char* message);
    void Clear();

    uint32_t Read32(uint32_t offset) const;
    uint16_t Read16(uint32_t offset) const;

    // Four bits per 4-byte slot of the block: the kind a record starting there was walked as
    // (low three bits) and whether the field there was relocated (the high bit). Kept this
    // small because it is touched for every record: its size is what a load costs beyond
    // the read.
    Walk KindAt(uint32_t slot) const { return static_cast<Walk>((slots_[slot >> 1] >> (slot & 1) * 4) & 7); }
    void SetKind(uint32_t slot, Walk kind) {
        slots_[slot >> 1] |= static_cast<uint8_t>(static_cast<int>(kind) << (slot & 1) * 4);
    }
    bool RelocatedAt(uint32_t slot) const { return (slots_[slot >> 1] >> (slot & 1) * 4) & 8; }
    // Slots the walk read as a value it acts on (a count, an entry's flags, a vertex set's kind
    // byte). Such a slot may not also be a relocated field, in either order: relocating it
    // after the walk read it would hand the host a count, flag or list end that was not walked.
    bool ValueAt(uint32_t slot) const { return (valueSlots_[slot >> 3] >> (slot & 7)) & 1; }
    bool ReadValue(uint32_t offset);
    void SetRelocated(uint32_t slot) { slots_[slot >> 1] |= static_cast<uint8_t>(8 << (slot & 1) * 4); }

    // Element counts of walked arrays by record offset, open addressing in one vector: a
    // node-based map would allocate once per array.
    class WalkedCounts {
    public:
        void Put(uint32_t record, uint32_t count);
        uint32_t Get(uint32_t record) const;
        void Release();

    private:
        static uint32_t Start(uint32_t record, uint32_t mask);
        void Grow();
        // One cell per array, so a probe reads one cache line: the table's pages are fresh
        // memory, and each page first touched costs a fault.
        struct Cell {
            uint32_t record, count;   // record 0: free (records lie at offset 16 or more)
        };
        std::vector<Cell> cells_;
        uint32_t used_ = 0;
    };

    struct WalkFrame {
        uint32_t object;
        bool childDone;
    };

    uint8_t* block_ = nullptr;
    uint32_t blockSize_ = 0;
    std::vector<uint8_t> slots_;
    std::vector<uint8_t> valueSlots_;   // one bit per slot
    WalkedCounts walkedCounts_;
    std::vector<WalkFrame> stack_;   // RelocateObject's, reused across entries
};
