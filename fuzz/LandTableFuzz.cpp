// Raw bytes -> LandTableFile, then a walk of everything the loaded file hands out. The walk is
// written apart from the reader: it follows each pointer the way the host will and aborts when
// one leaves the data block (or its chunk buffer), so a field the reader forgot to relocate,
// relocated twice or let point past the block end shows up as a finding, not only a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/landtable/ArraySweep.h"
#include "velmhaven/GardenRule.h"
#include "velmhaven/LandTableFile.h"

namespace {

[[noreturn]] void Broken(const char* what, uintptr_t value) {
    std::fprintf(stderr, "land-table walk: %s (0x%lX)\n", what, static_cast<unsigned long>(value));
    std::abort();
}

class Walker {
public:
    explicit Walker(const LandTableFile& f)
        : f_(f), lo_(reinterpret_cast<uintptr_t>(f.BlockData())), hi_(lo_ + f.BlockSize()) {}

    // p must be a record of size bytes inside the block; returns it for reading.
    const uint8_t* Record(const void* p, uint32_t size, const char* what) const {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a < lo_ || a >= hi_ || size > hi_ - a) Broken(what, a);
        const uint8_t* bytes = static_cast<const uint8_t*>(p);
        Touch(bytes, size);
        return bytes;
    }
    // Host data the reader does not look into: the pointer must only land inside the block.
    void HostData(const void* p, const char* what) const {
        if (p) Record(p, 1, what);
    }
    // Pointer fields of the block the walk went through; only these may differ from the file.
    template <class T>
    T* Field(T* const& field) {
        if (field) fields_.insert(reinterpret_cast<uintptr_t>(&field));
        return field;
    }
    const std::set<uintptr_t>& Fields() const { return fields_; }

    void Run() {
        const LandTable* t = f_.landTable;
        Record(t, sizeof(LandTable), "land table");
        if (Field(t->textureName)) {
            const uint8_t* name = Record(t->textureName, 1, "texture name");
            if (!std::memchr(name, 0, hi_ - reinterpret_cast<uintptr_t>(name))) Broken("texture name without zero", 0);
        }
        HostData(Field(t->entries), "entry array");
        if (!t->entries || t->entryCount <= 0) return;
        const auto* entries = reinterpret_cast<const LandEntry*>(
            Record(t->entries, static_cast<uint32_t>(t->entryCount) * sizeof(LandEntry), "entry array"));
        for (int i = 0; i < t->entryCount; ++i) {
            const LandEntry& e = entries[i];
            if (!Field(e.object)) continue;
            const bool formatModels = t->formatModelCount == -1 ? (e.flags & kFormatModelFlag) != 0
                                                                : i < t->formatModelCount;
            WalkObject(e.object, formatModels);
        }
        WalkArrays();
    }

private:
    void WalkObject(const SceneObject* first, bool formatModels) {
        std::vector<const SceneObject*> todo{first};
        while (!todo.empty()) {
            const SceneObject* o = todo.back();
            todo.pop_back();
            // The reader walks each object once, on the first path that reaches it.
            if (!objects_.insert(o).second) continue;
            Record(o, sizeof(SceneObject), "object");
            if (Field(o->model)) WalkModel(o->model, formatModels);
            if (Field(o->sibling)) todo.push_back(o->sibling);
            if (Field(o->child)) todo.push_back(o->child);
        }
    }

    void WalkModel(const void* model, bool formatModels) {
        if (!models_.insert(model).second) return;   // the first visit decides the kind
        if (formatModels && f_.format == LandFormatVariant1) {
            const auto* m = reinterpret_cast<const BlockModel*>(Record(model, kBlockModelUsed, "block model"));
            HostData(Field(m->first), "block model data");
            HostData(Field(m->second), "block model data");
        } else if (formatModels) {
            const auto* m = reinterpret_cast<const ListModel*>(Record(model, kListModelUsed, "list model"));
            if (Field(m->vertexSets)) {
                // A record walked before ends the list: its tail was walked from there.
                for (const VertexSet* v = m->vertexSets; lists_.insert(v).second; ++v) {
                    if (*Record(v, 1, "vertex set") == kVertexSetEnd) break;
                    Record(v, sizeof(VertexSet), "vertex set");
                    HostData(Field(v->data), "vertex data");
                }
            }
            WalkMeshes(Field(m->firstMeshes), m->firstMeshCount);
            WalkMeshes(Field(m->secondMeshes), m->secondMeshCount);
        } else {
            const auto* m = reinterpret_cast<const BasicModel*>(Record(model, kBasicModelUsed, "basic model"));
            HostData(Field(m->points), "points");
            HostData(Field(m->normals), "normals");
            HostData(Field(m->materials), "materials");
            HostData(Field(m->meshSets), "mesh sets");
            if (m->meshSets && m->meshSetCount) {
                Span(m->meshSets, m->meshSetCount * sizeof(BasicMeshSet), "mesh sets");
                const uintptr_t at = reinterpret_cast<uintptr_t>(m->meshSets);
                meshSets_.push_back({at, at + m->meshSetCount * sizeof(BasicMeshSet)});
            }
        }
    }

    void WalkMeshes(const MeshEntry* meshes, int16_t count) {
        HostData(meshes, "mesh array");
        if (!meshes || count <= 0) return;
        Span(meshes, static_cast<uint32_t>(count) * sizeof(MeshEntry), "mesh array");
        const uintptr_t at = reinterpret_cast<uintptr_t>(meshes);
        meshes_.push_back({at, at + static_cast<uint32_t>(count) * sizeof(MeshEntry)});
    }

    // The array must lie in the block; its elements are read once each, after the objects.
    void Span(const void* p, uint32_t size, const char* what) const {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a < lo_ || a >= hi_ || size > hi_ - a) Broken(what, a);
    }

    // Arrays shared or entered in their middle: every element once.
    void WalkArrays() {
        VisitEachElementOnce(meshSets_, sizeof(BasicMeshSet), [this](uintptr_t at) {
            const auto* set = reinterpret_cast<const BasicMeshSet*>(Record(reinterpret_cast<void*>(at), sizeof(BasicMeshSet), "mesh set"));
            for (void* const& a : set->arrays) HostData(Field(a), "mesh-set array");
        });
        VisitEachElementOnce(meshes_, sizeof(MeshEntry), [this](uintptr_t at) {
            const auto* m = reinterpret_cast<const MeshEntry*>(Record(reinterpret_cast<void*>(at), sizeof(MeshEntry), "mesh entry"));
            HostData(Field(m->first), "mesh data");
            HostData(Field(m->second), "mesh data");
        });
    }

    // Reads every byte so ASan sees the whole record.
    static void Touch(const uint8_t* p, uint32_t size) {
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < size; ++i) sink = sink ^ p[i];
        (void)sink;
    }

    const LandTableFile& f_;
    uintptr_t lo_, hi_;
    std::set<const void*> objects_, models_, lists_;
    std::vector<std::pair<uintptr_t, uintptr_t>> meshSets_, meshes_;   // first address, address past the end
    std::set<uintptr_t> fields_;
};

void CheckEmpty(const LandTableFile& f) {
    if (f.format != LandFormatNone || f.BlockData() || !f.buffers.empty() || !f.chunks.empty() ||
        !f.labelsByAddress.empty() || !f.addressesByLabel.empty() || !f.author.empty() || !f.tool.empty() ||
        !f.description.empty())
        Broken("rejected file left data behind", 0);
}

// The block holds the file's bytes 16 .. chunk-list offset, except that each pointer field the
// walk went through now holds the address of the byte its file offset named.
void CheckAgainstFile(const LandTableFile& f, const Walker& w, const uint8_t* file, size_t size) {
    const uint8_t* block = f.BlockData();
    if (size < 16 || f.BlockSize() > size - 16) Broken("data block larger than the file", f.BlockSize());
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    for (uintptr_t at : w.Fields()) {
        const uint32_t offset = static_cast<uint32_t>(at - base);
        uint32_t was, now;
        std::memcpy(&was, file + 16 + offset, 4);
        std::memcpy(&now, block + offset, 4);
        if (now != static_cast<uint32_t>(base + was - 16)) Broken("field relocated wrongly", 16 + offset);
    }
    for (uint32_t i = 0; i < f.BlockSize(); ++i) {
        if (block[i] == file[16 + i]) continue;
        const uintptr_t word = base + (i & ~3u);
        if (!w.Fields().count(word)) Broken("byte changed outside the relocated fields", 16 + i);
    }
}

void CheckLoaded(const LandTableFile& f, const uint8_t* file, size_t size) {
    if (f.format != LandFormatVariant1 && f.format != LandFormatVariant2) Broken("bad format", f.format);
    if (f.buffers.empty() || f.buffers.front().get() != f.BlockData()) Broken("data block is not the first buffer", 0);
    Walker w(f);
    w.Run();
    CheckAgainstFile(f, w, file, size);
    for (const auto& [address, text] : f.labelsByAddress) {
        w.HostData(address, "label address");
        auto it = f.addressesByLabel.find(text);
        if (it == f.addressesByLabel.end()) Broken("label text missing from addressesByLabel", 0);
    }
    for (const auto& [text, address] : f.addressesByLabel) {
        w.HostData(address, "label address");
        auto it = f.labelsByAddress.find(address);
        if (it == f.labelsByAddress.end()) Broken("label address missing from labelsByAddress", 0);
    }
    // The block and one copy per kept chunk: nothing is held for a displaced chunk.
    if (f.buffers.size() != 1 + f.chunks.size()) Broken("buffers hold more than the block and the kept chunks", 0);
    std::set<const uint8_t*> owned;
    for (const auto& b : f.buffers) owned.insert(b.get());
    for (const auto& [tag, chunk] : f.chunks) {
        if (!owned.count(chunk.data) || chunk.data == f.BlockData()) Broken("chunk copy not in buffers", tag);
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < chunk.size; ++i) sink = sink ^ chunk.data[i];
        (void)sink;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    LandTableFile f(stream);
    if (f.landTable) {
        CheckLoaded(f, data, size);
        // The installer's rule on the loaded records: it walks every object the entries reach.
        GardenVerdictText(JudgeGarden(f), f);
    } else {
        CheckEmpty(f);
    }
    return 0;
}
