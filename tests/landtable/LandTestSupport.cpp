/*
 * Turns byte strings into loaded land table files and judges the result, returning an empty string
 * for success and a description of the failure otherwise. CheckClean splits the two outcomes: a
 * rejected file must carry a fault message and hold nothing, a loaded one goes to the Verifier.
 * That walk follows the pointers from the land table through entries, objects and models, queues
 * array ranges on the way and reads their elements at the end. CheckRelocation works differently,
 * comparing the block word by word with the file it came from.
 */
#include "tests/landtable/LandTestSupport.h"

#include "tests/landtable/ArraySweep.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// A failed allocation is the reader's to handle, as in the release build: no sanitizer abort.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#endif

namespace {

std::string Hex(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", v);
    return t;
}

// Cut to 32 bits, the width of a pointer field in the block, so that the result compares directly
// with BlockWord.
uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Read-only walk with the host's view of the records.
class Verifier {
public:
    // Holds a reference to the file, which must outlive the walk.
    explicit Verifier(const LandTableFile& f) : f_(f), begin_(Addr(f.BlockData())), size_(f.BlockSize()) {}

    std::string Run() {
        const LandTable* t = f_.landTable;
        if (!Inside(t, sizeof(LandTable), "land table")) return error_;
        // A negative count becomes 0 here; multiplied by sizeof it would turn into a huge unsigned
        // size.
        const int count = t->entryCount > 0 ? t->entryCount : 0;
        if (t->entries && Inside(t->entries, sizeof(LandEntry) * count, "entry array")) {
            for (int i = 0; i < count && error_.empty(); ++i) {
                const LandEntry& e = t->entries[i];
                // With a count of -1 the flag of each entry decides; otherwise the first
                // formatModelCount entries carry format models. SmallDescription sets 1, so entry
                // 0 has one and entry 1 a basic model.
                const bool formatModels = t->formatModelCount == -1 ? (e.flags & kFormatModelFlag) != 0
                                                                    : i < t->formatModelCount;
                Objects(e.object, formatModels);
            }
        }
        // Has to follow the entry loop, which fills the ranges read here.
        ArrayElements();
        if (t->textureName && Inside(t->textureName, 1, "texture name")) Text(t->textureName);
        for (const auto& [address, name] : f_.labelsByAddress) {
            Inside(address, 1, "label address");
            if (f_.addressesByLabel.count(name) == 0) error_ = "label map out of step";
        }
        // One buffer for the data block and one for each kept chunk.
        if (f_.buffers.size() != 1 + f_.chunks.size()) error_ = "buffers hold more than the block and the kept chunks";
        for (const auto& [tag, chunk] : f_.chunks) {
            bool owned = false;
            for (const auto& b : f_.buffers) owned |= b.get() == chunk.data;
            if (!owned) error_ = "chunk not in buffers";
            for (uint32_t i = 0; i < chunk.size; ++i) sum_ += chunk.data[i];
        }
        return error_;
    }

private:
    // Once an error is set this refuses everything, which ends the walk and keeps the first
    // message from being replaced by later pointer checks.
    bool Inside(const void* p, uint64_t bytes, const char* what) {
        if (!error_.empty()) return false;
        const uint32_t a = Addr(p);
        // The size is compared with the room left, since address plus size could wrap. With a
        // block at 0x1000 of 0x100 bytes, 0x10 bytes at 0x10F0 pass and 0x11 do not. An empty
        // range must still start on a byte of the block, so one at its very end is refused.
        if (a < begin_ || a - begin_ > size_ || bytes > size_ - (a - begin_) || (bytes == 0 && a - begin_ == size_)) {
            error_ = std::string(what) + " at " + Hex(a) + " leaves the data block";
            return false;
        }
        // Touch every byte, so that a sanitizer sees any read outside the buffer.
        for (uint64_t i = 0; i < bytes; ++i) sum_ += static_cast<const uint8_t*>(p)[i];
        return true;
    }

    void Text(const char* s) {
        // Each byte is checked before it is read, so a text without a zero stops at the block's
        // end with an error.
        for (uint32_t a = Addr(s); error_.empty(); ++a)
            if (!Inside(reinterpret_cast<const void*>(static_cast<uintptr_t>(a)), 1, "text") || *reinterpret_cast<const char*>(static_cast<uintptr_t>(a)) == 0)
                return;
    }

    bool First(const void* p, char kind) {
        // Keyed by address alone: the first kind recorded stays, and a repeat returns false, which
        // is what ends cycles of objects.
        auto [it, inserted] = seen_.insert({p, kind});
        return inserted;
    }

    void Objects(const SceneObject* first, bool formatModels) {
        // A list of pending objects instead of recursion, so a long chain cannot exhaust the call
        // stack. Null links are pushed too and dropped when taken out.
        std::vector<const SceneObject*> todo{first};
        while (!todo.empty() && error_.empty()) {
            const SceneObject* o = todo.back();
            todo.pop_back();
            if (!o || !Inside(o, sizeof(SceneObject), "object") || !First(o, 'o')) continue;
            Model(o->model, formatModels);
            todo.push_back(o->sibling);
            todo.push_back(o->child);
        }
    }

    void Model(const void* m, bool formatModels) {
        if (!m) return;
        auto it = seen_.find(m);
        // A shared model is read as it was first reached.
        const char kind = it != seen_.end() ? it->second
                          : !formatModels ? 'b'
                          : f_.format == LandFormatVariant1 ? 'k' : 'l';
        if (it != seen_.end() && kind != 'b' && kind != 'k' && kind != 'l') {
            error_ = "model shares an address with another record";
            return;
        }
        // A model reached again is checked again, but cheaply: vertexSets_ stops a list already
        // walked, and its arrays are only queued.
        seen_.insert({m, kind});
        if (kind == 'k') {
            const auto* b = static_cast<const BlockModel*>(m);
            if (!Inside(b, kBlockModelUsed, "block model")) return;
            if (b->first) Inside(b->first, 1, "block data");
            if (b->second) Inside(b->second, 1, "block data");
        } else if (kind == 'l') {
            const auto* l = static_cast<const ListModel*>(m);
            if (!Inside(l, kListModelUsed, "list model")) return;
            // A record seen before ends the list: its tail was walked from there.
            for (const VertexSet* v = l->vertexSets; v && error_.empty() && vertexSets_.insert(v).second; ++v) {
                // Only one byte is checked before the kind is read, because an end record may
                // consist of just that byte at the end of the block. The full record size is
                // demanded afterwards, for other kinds.
                if (!Inside(v, 1, "vertex set") || v->kind == kVertexSetEnd) break;
                if (Inside(v, sizeof(VertexSet), "vertex set") && v->data) Inside(v->data, 1, "vertex data");
            }
            Meshes(l->firstMeshes, l->firstMeshCount);
            Meshes(l->secondMeshes, l->secondMeshCount);
        } else {
            const auto* b = static_cast<const BasicModel*>(m);
            if (!Inside(b, kBasicModelUsed, "basic model")) return;
            // Shows only that the pointer lands in the block; the length of the data behind it is
            // not checked.
            if (b->points) Inside(b->points, 1, "points");
            if (b->normals) Inside(b->normals, 1, "normals");
            if (b->materials) Inside(b->materials, 1, "materials");
            if (b->meshSets && b->meshSetCount && Bounded(b->meshSets, sizeof(BasicMeshSet) * b->meshSetCount, "mesh sets"))
                meshSets_.push_back({Addr(b->meshSets), Addr(b->meshSets) + sizeof(BasicMeshSet) * b->meshSetCount});
        }
    }

    void Meshes(const MeshEntry* m, int16_t count) {
        // The sign is tested before the multiplication, for the same reason as the entry count.
        if (m && count > 0 && Bounded(m, sizeof(MeshEntry) * count, "mesh array"))
            meshes_.push_back({Addr(m), Addr(m) + static_cast<uint32_t>(sizeof(MeshEntry)) * count});
    }

    // Inside, without reading: array elements are read once each, by Elements.
    bool Bounded(const void* p, uint64_t bytes, const char* what) {
        const uint32_t a = Addr(p);
        if (a < begin_ || a - begin_ > size_ || bytes > size_ - (a - begin_)) {
            if (error_.empty()) error_ = std::string(what) + " at " + Hex(a) + " leaves the data block";
            return false;
        }
        // True does not mean that error_ is empty. A range may be queued after an earlier failure,
        // and Inside then refuses its elements unread.
        return true;
    }

    // Arrays shared or entered in their middle: each element once.
    void ArrayElements() {
        VisitEachElementOnce(meshSets_, sizeof(BasicMeshSet), [this](uintptr_t at) {
            const auto* set = reinterpret_cast<const BasicMeshSet*>(at);
            if (!Inside(set, sizeof *set, "mesh set")) return;
            for (void* a : set->arrays)
                if (a) Inside(a, 1, "mesh-set data");
        });
        VisitEachElementOnce(meshes_, sizeof(MeshEntry), [this](uintptr_t at) {
            const auto* m = reinterpret_cast<const MeshEntry*>(at);
            if (!Inside(m, sizeof *m, "mesh entry")) return;
            if (m->first) Inside(m->first, 1, "mesh data");
            if (m->second) Inside(m->second, 1, "mesh data");
        });
    }

    const LandTableFile& f_;
    uint32_t begin_, size_;
    // Record address to the kind it was first reached as: 'o' object, 'b' basic, 'k' block or 'l'
    // list model.
    std::map<const void*, char> seen_;
    std::set<const void*> vertexSets_;
    std::vector<std::pair<uintptr_t, uintptr_t>> meshSets_, meshes_;   // first address, address past the end
    // Empty means no failure so far; the loops of the walk also use it as their stop signal.
    std::string error_;
    uint32_t sum_ = 0;
};

}  // namespace

std::unique_ptr<LandTableFile> LoadBytes(const Bytes& bytes) {
    // Built from a range, so zero bytes in the data do not end the string.
    std::istringstream s(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    return std::make_unique<LandTableFile>(s);
}

// The offset counts from the start of the file, and the block begins after the header: with its 16
// bytes, offset 24 is byte 8 of the block. The caller must keep all four bytes inside, as nothing
// is checked here.
uint32_t BlockWord(const LandTableFile& f, uint32_t fileOffset) {
    uint32_t v;
    std::memcpy(&v, f.BlockData() + (fileOffset - kLandHeaderSize), 4);
    return v;
}

uint32_t AddressOfOffset(const LandTableFile& f, uint32_t fileOffset) {
    // Unsigned arithmetic lets offset 0 work as a base as well: it gives the block address minus
    // the header size, and subtracting that from an address yields its file offset.
    return Addr(f.BlockData()) + (fileOffset - kLandHeaderSize);
}

std::string CheckRelocation(const LandTableFile& f, const Bytes& file, const std::vector<LandLayout::Pointer>& fields) {
    if (!f.landTable) return "not loaded: " + f.fault.message;
    std::map<uint32_t, uint32_t> expected;
    // A target of 0 is a null pointer and gets no entry, so its word must be unchanged.
    for (const LandLayout::Pointer& p : fields)
        if (p.target) expected[p.at] = AddressOfOffset(f, p.target);
    const uint32_t end = kLandHeaderSize + f.BlockSize();
    if (end > file.size()) return "block longer than the file";
    // Every whole word is compared, not only the pointer fields, so a word changed by mistake is
    // found as well as a pointer left alone. Fields are looked up at steps of four from the
    // header's end.
    for (uint32_t at = kLandHeaderSize; at + 4 <= end; at += 4) {
        const uint32_t now = BlockWord(f, at), was = Get32(file, at);
        auto it = expected.find(at);
        const uint32_t want = it == expected.end() ? was : it->second;
        if (now != want)
            return "word at file offset " + Hex(at) + " is " + Hex(now) + ", expected " + Hex(want) +
                   (it == expected.end() ? " (left as stored)" : " (relocated)");
    }
    return "";
}

std::string CheckAllRelocated(const LandTableFile& f, const Bytes& file, const LandLayout& layout) {
    return CheckRelocation(f, file, layout.pointers);
}

std::string CheckEmpty(const LandTableFile& f) {
    if (f.format != LandFormatNone) return "format is " + std::to_string(f.format);
    if (f.landTable) return "land table kept";
    if (!f.buffers.empty()) return "buffers kept";
    if (!f.author.empty() || !f.tool.empty() || !f.description.empty()) return "texts kept";
    if (!f.chunks.empty() || !f.labelsByAddress.empty() || !f.addressesByLabel.empty()) return "maps kept";
    return "";
}

std::string VerifyLoaded(const LandTableFile& f) {
    if (!f.landTable) return "not loaded";
    // Checked first because the Verifier takes all its bounds from BlockData.
    if (f.buffers.empty() || f.buffers.front().get() != f.BlockData()) return "data block is not the first buffer";
    return Verifier(f).Run();
}

std::string CheckClean(const LandTableFile& f) {
    if (!f.landTable) {
        if (!f.fault.rejected || f.fault.message.empty()) return "rejected without a fault message";
        return CheckEmpty(f);
    }
    return VerifyLoaded(f);
}

// Small enough for the sweep to reload it for every value of every field, yet it has a format
// model and a basic one, a text, a label and an opaque chunk.
LandDescription SmallDescription(LandFormat format) {
    LandDescription d;
    d.format = format;
    d.formatModelCount = 1;
    LandModelDesc formatModel;
    formatModel.kind = format == LandFormatVariant1 ? LandModelKind::Block : LandModelKind::List;
    formatModel.vertexSets = 1;
    formatModel.secondMeshCount = 0;
    LandModelDesc basic;
    basic.meshSetCount = 1;
    d.models = {formatModel, basic};
    // Objects 0 and 2 share model 0, which takes the walk through its shared-model case.
    d.objects = {{0, 2, -1, 0}, {1, -1, -1, 0}, {0, -1, -1, 0}};
    d.entries = {{0, 0}, {1, 0}};
    d.textureName = "t";
    d.chunks.push_back(TextChunk(kTagAuthor, "a"));
    LandChunkDesc labels;
    labels.tag = kTagLabels;
    labels.labels = {{{LandRef::Object, 1}, "o"}};
    d.chunks.push_back(labels);
    LandChunkDesc other;
    other.tag = 0x41544144;   // "DATA"
    // Three bytes, so the chunk's size is not a multiple of four.
    other.data = {1, 2, 3};
    d.chunks.push_back(other);
    return d;
}
