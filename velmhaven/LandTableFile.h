// Reads a land-table file: the records in one owned data block, relocated in place so the
// block can be handed to the host as it is, plus the file's metadata chunks.
//
// A land-table file is outside input. A fault in the records or the chunk list (an offset or
// count reaching outside the data block, a record that is not 4-byte aligned, overlapping
// records that would relocate one field twice, a list or text without its end) rejects the
// whole file: the object is left empty, as if the file did not exist. A half-relocated block
// would still hold raw file offsets where the host expects addresses, so nothing read before
// the fault is kept. Running out of memory is a rejection like any other: the constructor
// never throws. A path that names a folder, a device or a pipe is refused before it is opened.
// A label whose address or name is unusable is dropped on its own (labels name places for
// tools; the host never sees them) and counted in droppedLabels.
//
// The work is linear in the file: every record is walked at most once per kind, whether it is
// reached from the start of its list or array or from the middle, however often it is shared.
// The walk of the objects also finds what the host's walk of them would do (objectWalk).
#pragma once
#include <cstdint>
#include <istream>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velmhaven/LandTable.h"
#include "velmhaven/ObjectWalk.h"

enum LandFormat : int32_t {
    LandFormatNone = 0,
    LandFormatVariant1 = 1,   // "SA2LVL": format models are BlockModel
    LandFormatVariant2 = 2,   // "SA2BLVL": format models are ListModel
};

// The variant by its file magic, "none" for a file that was not loaded.
inline const char* LandFormatName(LandFormat f) {
    return f == LandFormatVariant1 ? "SA2LVL" : f == LandFormatVariant2 ? "SA2BLVL" : "none";
}

// How the reader's messages, the garden rule's and lvltool's write offsets and chunk tags.
namespace land_text {
std::string Hex(uint64_t v);        // "0x1A2B"
std::string TagText(uint32_t tag);  // the four letters quoted, bytes outside printable ASCII escaped
}  // namespace land_text

struct MetaChunk {
    uint32_t size;
    uint8_t* data;   // owned by the LandTableFile's buffers
};

enum class LandFaultKind : uint8_t {
    None,
    CannotRead,    // the file cannot be opened or its size told
    OutOfMemory,   // an allocation for the file failed
    Format,        // the bytes break the format
};

// Why a file was rejected, for tools; the reader itself reports nothing.
struct LandFault {
    bool rejected = false;
    LandFaultKind kind = LandFaultKind::None;
    uint64_t offset = 0;   // file offset of the field or record at fault (chunks may lie past 4 GiB)
    std::string message;
};

// Labels left out of the maps: how many, and the first one's pair and reason.
struct DroppedLabels {
    uint32_t count = 0;
    uint64_t firstOffset = 0;   // file offset of the first dropped label pair
    std::string firstReason;
};

// The most heap a load takes at any time (32-bit build): the data block with its walk's
// bookkeeping, or, while the chunks are read, the file's size (the block, the chunk being read,
// the chunks kept); plus a fixed cost per kept chunk and per label in either map, and the
// labels' texts. Nothing is kept for a chunk or a label that a later one replaces.
inline constexpr uint64_t kLandWalkPerBlockByte = 2;   // block and walk: at most twice the block
inline constexpr uint64_t kLandPerKeptChunk = 96, kLandPerLabelEntry = 48, kLandSlack = 64 * 1024;
inline uint64_t LandLoadBound(uint32_t blockSize, uint64_t fileSize, uint64_t keptChunks, uint64_t labelEntries,
                              uint64_t labelTextBytes) {
    const uint64_t block = kLandWalkPerBlockByte * blockSize;
    return (block > fileSize ? block : fileSize) + kLandPerKeptChunk * keptChunks +
           kLandPerLabelEntry * labelEntries + labelTextBytes + kLandSlack;
}

class LandTableFile {
public:
    explicit LandTableFile(const std::string& path) noexcept;
    explicit LandTableFile(std::istream& stream) noexcept;
    LandTableFile(const LandTableFile&) = delete;
    LandTableFile& operator=(const LandTableFile&) = delete;

    LandFormat format = LandFormatNone;
    LandTable* landTable = nullptr;
    std::string author, tool, description;
    std::unordered_map<uint32_t, MetaChunk> chunks;
    std::unordered_map<void*, std::string> labelsByAddress;
    std::unordered_map<std::string, void*> addressesByLabel;
    // The data block first, then each kept chunk's copy in file order. A chunk that a later one
    // of its tag displaces from chunks is released.
    std::list<std::shared_ptr<uint8_t[]>> buffers;
    LandFault fault;
    DroppedLabels droppedLabels;
    // Loops and the host's visits among the objects the entries reach, from the reader's walk.
    ObjectWalk objectWalk;

    // The data block (empty when nothing was loaded).
    const uint8_t* BlockData() const { return block_; }
    uint32_t BlockSize() const { return blockSize_; }
    // Records and array elements the walk stepped through: at most a small multiple of the
    // block's 4-byte slots, whatever the file's shape.
    uint64_t WalkSteps() const { return walkSteps_; }

private:
    template <class Read>
    void Guarded(Read read) noexcept;
    bool ReadLandTable(std::istream& stream);
    bool ReadRecords();
    bool ReadChunks(std::istream& stream, uint64_t fileSize);
    bool ReadLabels(const uint8_t* bytes, uint32_t size, uint64_t dataAt);
    // `visits`: the host's visits from the object, as far as the walk alone counts them.
    bool RelocateObject(uint32_t object, bool formatModels, int entry, uint32_t& visits);
    bool RelocateModel(uint32_t model, bool formatModels);
    bool RelocateBasicModel(uint32_t model);
    bool RelocateListModel(uint32_t model);
    bool RelocateMeshArray(uint32_t model, bool second);
    bool RelocateArrays();

    // Which field of which kind of record a pointer or a value is, for fault messages. The
    // record is the field's offset less the field's place in it; an element's index and its
    // model come from the array being walked (arrayModel_, arrayStart_).
    enum class Field : uint8_t {
        EntryCounts, EntryArray, TextureName, EntryObject, EntryFlags, ObjectModel, ObjectChild, ObjectSibling,
        BlockFirst, BlockSecond, Points, Normals, MeshSets, Materials, MeshSetCount, VertexSets, FirstMeshes,
        SecondMeshes, FirstMeshCount, SecondMeshCount, VertexKind, VertexData, MeshSetField0, MeshSetField1,
        MeshSetField2, MeshSetField3, MeshSetField4, MeshField0, MeshField1,
    };
    // "entry 6 of 7: its object", "basic model at 0x180, mesh set 3: its field 2 (+0x0C)".
    std::string FieldText(Field f, uint32_t field) const;
    // The record's index in its array, for elements (entries, mesh sets, vertex sets, meshes).
    uint32_t ElementIndex(Field f, uint32_t field) const;

    // Pointer field at file offset `field`: 0 stays 0; otherwise the offset must leave room
    // for count records of elemSize bytes inside the block (count 0: just inside it). A record
    // the walk reads (`aligned`) must lie on a 4-byte boundary: the walk's bookkeeping is per
    // 4-byte slot, and the host and the installer read records at their natural alignment.
    bool RelocateField(Field f, uint32_t field, uint32_t count, uint32_t elemSize, bool aligned, uint32_t& target);
    bool FieldFault(Field f, uint32_t field, uint32_t v, uint32_t count, uint32_t elemSize);
    // Records of each kind are walked once. A record reached again as the same kind is skipped
    // (the first visit decides); reached as another kind it is a fault, since the skipped walk
    // would leave file offsets in fields the host follows.
    // An object stays ObjectOnPath (Object with two more bits) until its child and sibling are
    // walked: reached again meanwhile, it closes a loop.
    enum class Walk : uint8_t { None, Object, Model, MeshSets, VertexSets, Meshes, ObjectOnPath = 7 };
    // `from` is the pointer field (of kind f) that led to the record.
    bool MarkVisited(uint32_t record, Walk kind, bool& walk, Field f, uint32_t from);
    bool VisitFault(uint32_t record, Walk seen, Field f, uint32_t from);
    bool Fail(uint64_t offset, std::string message, LandFaultKind kind = LandFaultKind::Format);
    // Kept out of line so the walk's functions build no string on their sound path.
    bool Fail(uint64_t offset, const char* message);
    bool OutOfMemory(const std::string& what) noexcept;
    bool ChunkOutOfMemory(uint32_t size, uint32_t offset) noexcept;
    // A rejection that builds its message without letting a failure to do so escape.
    bool FailQuietly(LandFaultKind kind, const char* lead, const char* rest) noexcept;
    void Clear() noexcept;
    void ReleaseWalkState() noexcept;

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
    void LeavePath(uint32_t slot) {   // ObjectOnPath back to Object
        slots_[slot >> 1] &= static_cast<uint8_t>(~(6 << (slot & 1) * 4));
    }
    bool RelocatedAt(uint32_t slot) const { return (slots_[slot >> 1] >> (slot & 1) * 4) & 8; }
    // Slots the walk read as a value it acts on (a count, an entry's flags, a vertex set's kind
    // byte). Such a slot may not also be a relocated field, in either order: relocating it
    // after the walk read it would hand the host a count, flag or list end that was not walked.
    bool ValueAt(uint32_t slot) const { return Bit(valueSlots_, slot); }
    bool ReadValue(Field f, uint32_t offset);
    void SetRelocated(uint32_t slot) { slots_[slot >> 1] |= static_cast<uint8_t>(8 << (slot & 1) * 4); }
    static bool Bit(const std::vector<uint8_t>& bits, uint32_t slot) { return (bits[slot >> 3] >> (slot & 7)) & 1; }
    static void SetBit(std::vector<uint8_t>& bits, uint32_t slot) { bits[slot >> 3] |= static_cast<uint8_t>(1 << (slot & 7)); }

    // Counted arrays (mesh sets, meshes) hold leaves only, so the order in which their
    // elements are walked does not matter; what matters is that each is walked once, also when
    // an array is shared, reached from its middle or with two counts. Elements of one kind at
    // different offsets modulo their size are different elements, so each such phase is kept
    // apart. An array that starts past every array walked so far in its phase (the usual case:
    // arrays are reached in block order) is walked at once; any other waits until the objects
    // are done and is then swept in block order, skipping the elements already walked.
    struct ArraySpan {
        uint32_t start, end;   // file offsets; the phase is start modulo the element size
        uint32_t model;        // the model that reached it, for fault messages
    };
    struct ArrayWalk {
        std::vector<ArraySpan> walked, waiting;
        uint32_t frontier[6] = {};    // per phase: the end of the last array walked at once
    };
    template <uint32_t ElemSize>
    bool WalkArray(ArrayWalk& arrays, uint32_t model, uint32_t start, uint32_t count);
    template <uint32_t ElemSize>
    bool WalkWaitingArrays(ArrayWalk& arrays);
    bool RelocateElement(uint32_t element, uint32_t elemSize);

    // An object on the walk's path: which of its fields is next (0 child, 1 sibling, 2 none)
    // and the visits from the child and sibling walked so far.
    struct WalkFrame {
        uint32_t object;
        uint8_t next;
        uint32_t visits;
    };
    // The walk's step from the top frame's object through its child or sibling field.
    template <Field F, uint32_t At>
    bool StepToObject(int entry);
    // An object the walk has seen before: on the path, a loop; else shared (or another entry's).
    void ReachedAgain(uint32_t object, int entry);
    void CountObjectWalk();

    uint8_t* block_ = nullptr;
    uint32_t blockSize_ = 0;
    std::vector<uint8_t> slots_;
    std::vector<uint8_t> valueSlots_;    // one bit per slot
    // One bit per slot, made on first use: a vertex set walked there while the objects are
    // walked; after them, in the sweep of each kind of waiting arrays, an element walked there.
    std::vector<uint8_t> walkedSlots_;
    ArrayWalk meshSetArrays_, meshArrays_;
    std::vector<WalkFrame> stack_;   // RelocateObject's, reused across entries
    std::vector<uint32_t> finishedObjects_;   // in the order the walk finished them
    std::vector<uint32_t> entryVisits_;       // the walk's sums per entry, while no object is reached again
    bool objectReachedAgain_ = false;
    // For fault messages: the entry array and its count, and the array whose elements are
    // being walked with the model that reached it.
    uint32_t entries_ = 0, entryCount_ = 0, arrayModel_ = 0, arrayStart_ = 0;
    uint64_t walkSteps_ = 0;
    const char* allocating_ = nullptr;   // what a failed allocation was for
    // Bytes of label names the maps may still take: the label chunks' size so far, less the
    // names kept. Names laid out one after another never reach it; one long name shared by
    // many labels would cost its length once per label.
    uint64_t labelTextRoom_ = 0;
};
