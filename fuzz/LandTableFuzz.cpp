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

    void Run() {
        const LandTable* t = f_.landTable;
        Record(t, sizeof(LandTable), "land table");
        if (t->textureName) {
            const uint8_t* name = Record(t->textureName, 1, "texture name");
            if (!std::memchr(name, 0, hi_ - reinterpret_cast<uintptr_t>(name))) Broken("texture name without zero", 0);
        }
        HostData(t->entries, "entry array");
        if (!t->entries || t->entryCount <= 0) return;
        const auto* entries = reinterpret_cast<const LandEntry*>(
            Record(t->entries, static_cast<uint32_t>(t->entryCount) * sizeof(LandEntry), "entry array"));
        for (int i = 0; i < t->entryCount; ++i) {
            const LandEntry& e = entries[i];
            if (!e.object) continue;
            const bool formatModels = t->formatModelCount == -1 ? (e.flags & kFormatModelFlag) != 0
                                                                : i < t->formatModelCount;
            WalkObject(e.object, formatModels);
        }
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
            if (o->model) WalkModel(o->model, formatModels);
            if (o->sibling) todo.push_back(o->sibling);
            if (o->child) todo.push_back(o->child);
        }
    }

    void WalkModel(const void* model, bool formatModels) {
        if (!models_.insert(model).second) return;   // the first visit decides the kind
        if (formatModels && f_.format == LandFormatVariant1) {
            const auto* m = reinterpret_cast<const BlockModel*>(Record(model, kBlockModelUsed, "block model"));
            HostData(m->first, "block model data");
            HostData(m->second, "block model data");
        } else if (formatModels) {
            const auto* m = reinterpret_cast<const ListModel*>(Record(model, kListModelUsed, "list model"));
            if (m->vertexSets && lists_.insert(m->vertexSets).second) {
                for (const VertexSet* v = m->vertexSets;; ++v) {
                    if (*Record(v, 1, "vertex set") == kVertexSetEnd) break;
                    Record(v, sizeof(VertexSet), "vertex set");
                    HostData(v->data, "vertex data");
                }
            }
            WalkMeshes(m->firstMeshes, m->firstMeshCount);
            WalkMeshes(m->secondMeshes, m->secondMeshCount);
        } else {
            const auto* m = reinterpret_cast<const BasicModel*>(Record(model, kBasicModelUsed, "basic model"));
            HostData(m->points, "points");
            HostData(m->normals, "normals");
            HostData(m->materials, "materials");
            HostData(m->meshSets, "mesh sets");
            if (m->meshSets && m->meshSetCount) {
                const auto* sets = reinterpret_cast<const BasicMeshSet*>(
                    Record(m->meshSets, m->meshSetCount * sizeof(BasicMeshSet), "mesh sets"));
                if (arrays_.insert(sets).second)
                    for (uint32_t j = 0; j < m->meshSetCount; ++j)
                        for (const void* a : sets[j].arrays) HostData(a, "mesh-set array");
            }
        }
    }

    void WalkMeshes(const MeshEntry* meshes, int16_t count) {
        HostData(meshes, "mesh array");
        if (!meshes || count <= 0) return;
        Record(meshes, static_cast<uint32_t>(count) * sizeof(MeshEntry), "mesh array");
        if (!arrays_.insert(meshes).second) return;
        for (int i = 0; i < count; ++i) {
            HostData(meshes[i].first, "mesh data");
            HostData(meshes[i].second, "mesh data");
        }
    }

    // Reads every byte so ASan sees the whole record.
    static void Touch(const uint8_t* p, uint32_t size) {
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < size; ++i) sink = sink ^ p[i];
        (void)sink;
    }

    const LandTableFile& f_;
    uintptr_t lo_, hi_;
    std::set<const void*> objects_, models_, lists_, arrays_;
};

void CheckEmpty(const LandTableFile& f) {
    if (f.format != LandFormatNone || f.BlockData() || !f.buffers.empty() || !f.chunks.empty() ||
        !f.labelsByAddress.empty() || !f.addressesByLabel.empty() || !f.author.empty() || !f.tool.empty() ||
        !f.description.empty())
        Broken("rejected file left data behind", 0);
}

void CheckLoaded(const LandTableFile& f) {
    if (f.format != LandFormatVariant1 && f.format != LandFormatVariant2) Broken("bad format", f.format);
    if (f.buffers.empty() || f.buffers.front().get() != f.BlockData()) Broken("data block is not the first buffer", 0);
    Walker w(f);
    w.Run();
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
    for (const auto& [tag, chunk] : f.chunks) {
        bool owned = false;
        for (const auto& b : f.buffers) owned |= b.get() == chunk.data;
        if (!owned || chunk.data == f.BlockData()) Broken("chunk copy not in buffers", tag);
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < chunk.size; ++i) sink = sink ^ chunk.data[i];
        (void)sink;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    LandTableFile f(stream);
    if (f.landTable) CheckLoaded(f);
    else CheckEmpty(f);
    return 0;
}
