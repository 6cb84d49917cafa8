// Load time of land-table files against the floor of reading the same bytes, at three sizes.
//
// Each file is written with our writer in the shape of a dense garden: many entries, each the
// root of a tree of objects (child chains with siblings), models shared by pairs of objects,
// mesh sets (some arrays shared between models), list models for a quarter of the entries,
// and a label chunk beside the text chunks. The file is then read once so that it sits in the
// page cache, and both measurements alternate, several repetitions each:
//   floor: open, one read of the whole file into a freshly allocated buffer, close;
//   load:  LandTableFile(path), the reader's full work.
// The fresh buffer is what makes the floor comparable: the reader must allocate its block too,
// and touching new pages is part of reading into it. Releasing is outside both timings.
//
// Heap allocations are counted at operator new, which serves the reader and the C++ library
// (containers, strings, stream buffers); the C runtime's own FILE records are not counted.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "velmhaven/LandTableFile.h"
#include "velmhaven/LandTableWriter.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

#ifdef _WIN32
const char* const kBuild = "wine";
#else
const char* const kBuild = "native";
#endif

constexpr uint32_t kObjectsPerEntry = 24;

// The garden's shape, scaled by the number of objects.
LandDescription Garden(uint32_t objectCount) {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = -1;
    const uint32_t entries = std::max<uint32_t>(1, objectCount / kObjectsPerEntry);
    std::vector<int> basicModels;
    int lastBasic = -1, lastList = -1;
    for (uint32_t e = 0; e < entries; ++e) {
        const bool format = e % 4 == 3;
        d.entries.push_back({static_cast<int>(d.objects.size()), (format ? kFormatModelFlag : 0u) | (e & 0xFF)});
        const int first = static_cast<int>(d.objects.size());
        for (uint32_t k = 0; k < kObjectsPerEntry; ++k) {
            LandObjectDesc o;
            const int self = first + static_cast<int>(k);
            // Two children down, one sibling across: chains about two thirds as deep as the tree.
            if (k + 1 < kObjectsPerEntry) (k % 3 == 2 ? o.sibling : o.child) = self + 1;
            int& last = format ? lastList : lastBasic;
            if (k % 2 == 1 && last >= 0) {
                o.model = last;   // the second object of a pair shares the first one's model
            } else {
                LandModelDesc m;
                const int index = static_cast<int>(d.models.size());
                if (format) {
                    m.kind = LandModelKind::List;
                    m.vertexSets = 2 + index % 3;
                    m.firstMeshCount = static_cast<int16_t>(1 + index % 3);
                    m.secondMeshCount = static_cast<int16_t>(index % 2);
                } else {
                    m.meshSetCount = static_cast<uint16_t>(2 + basicModels.size() % 4);
                    // Every eighth model reuses the mesh sets of the one four before (same count).
                    if (basicModels.size() >= 4 && basicModels.size() % 8 == 0)
                        m.shareMeshSetsWith = basicModels[basicModels.size() - 4];
                    basicModels.push_back(index);
                }
                d.models.push_back(m);
                o.model = last = index;
            }
            o.advance = static_cast<int32_t>(k);
            d.objects.push_back(o);
        }
    }
    d.textureName = "garden_tex";
    d.chunks.push_back(TextChunk(kTagAuthor, "bench"));
    d.chunks.push_back(TextChunk(kTagTool, "landtable_bench"));
    d.chunks.push_back(TextChunk(kTagDescription, "generated garden of " + std::to_string(objectCount) + " objects"));
    LandChunkDesc labels;
    labels.tag = kTagLabels;
    labels.labels.push_back({{LandRef::Table, 0}, "landtable"});
    for (uint32_t i = 0; i < d.objects.size(); i += 16)
        labels.labels.push_back({{LandRef::Object, i}, "object_" + std::to_string(i)});
    d.chunks.push_back(labels);
    LandChunkDesc opaque;
    opaque.tag = 0x4E584554;   // "TEXN": kept as raw bytes
    opaque.data.assign(4096, 0x5A);
    d.chunks.push_back(opaque);
    return d;
}

struct GeneratedFile {
    std::string path;
    uint32_t fileSize = 0, blockSize = 0, objects = 0, entries = 0, models = 0;
};

// Writes a garden whose data block is about `targetBlock` bytes.
bool Generate(const std::string& path, uint32_t targetBlock, GeneratedFile& out) {
    // Bytes per object from a small sample, then the full file.
    const uint32_t sample = 4800;
    LandLayout layout;
    WriteLandFile(Garden(sample), &layout);
    const double perObject = static_cast<double>(layout.chunkList - kLandHeaderSize) / sample;
    const uint32_t objects = static_cast<uint32_t>(targetBlock / perObject) / kObjectsPerEntry * kObjectsPerEntry;
    if (objects / kObjectsPerEntry > 32767) {
        std::fprintf(stderr, "%u objects need more entries than a land table counts\n", objects);
        return false;
    }
    {
        const LandDescription d = Garden(objects);
        out.entries = static_cast<uint32_t>(d.entries.size());
        out.models = static_cast<uint32_t>(d.models.size());
        const std::vector<uint8_t> bytes = WriteLandFile(d, &layout);
        if (!SaveLandFile(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    out.path = path;
    out.objects = objects;
    out.fileSize = layout.fileSize;
    out.blockSize = layout.chunkList - kLandHeaderSize;
    return true;
}

using Clock = std::chrono::steady_clock;

double Floor(const std::string& path, uint32_t size) {
    const Clock::time_point t0 = Clock::now();
    uint8_t* buffer = new uint8_t[size];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = f ? std::fread(buffer, 1, size, f) : 0;
    if (f) std::fclose(f);
    const Clock::time_point t1 = Clock::now();
    const bool ok = got == size;
    delete[] buffer;
    if (!ok) {
        std::fprintf(stderr, "short read of %s\n", path.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

double Load(const std::string& path, long& allocationsPerLoad) {
    const long before = allocations.load();
    const Clock::time_point t0 = Clock::now();
    auto* file = new LandTableFile(path);
    const Clock::time_point t1 = Clock::now();
    allocationsPerLoad = allocations.load() - before - 1;   // not the `new` above
    const bool ok = file->landTable != nullptr;
    if (!ok) std::fprintf(stderr, "%s rejected: %s\n", path.c_str(), file->fault.message.c_str());
    delete file;
    if (!ok) std::exit(1);
    return std::chrono::duration<double>(t1 - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Mib(double bytes) {
    char t[32];
    std::snprintf(t, sizeof t, "%.1f MiB", bytes / (1024.0 * 1024.0));
    return t;
}

}  // namespace

// landtable_bench [--rows] <directory for the generated files>
int main(int argc, char** argv) {
    bool rows = false;
    std::string dir = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0) rows = true;
        else dir = argv[i];
    }
    const struct {
        const char* name;
        uint32_t block;
        int repetitions;
    } sizes[] = {{"1mib", 1u << 20, 41}, {"16mib", 16u << 20, 15}, {"128mib", 128u << 20, 7}};

    if (!rows)
        std::printf("land-table load (%s build), median of the repetitions; allocations through operator new\n",
                    kBuild);
    for (const auto& s : sizes) {
        GeneratedFile g;
        if (!Generate(dir + "/garden-" + s.name + ".sa2blvl", s.block, g)) return 1;
        long perLoad = 0;
        Floor(g.path, g.fileSize);   // into the page cache, and every path warmed once
        Load(g.path, perLoad);
        std::vector<double> floors, loads;
        long allocs = 0;
        for (int r = 0; r < s.repetitions; ++r) {
            floors.push_back(Floor(g.path, g.fileSize));
            loads.push_back(Load(g.path, perLoad));
            allocs = std::max(allocs, perLoad);
        }
        const double floor = Median(floors), load = Median(loads);
        const double mb = g.fileSize / 1e6;
        const double ratio = load / floor;
        if (rows) {
            char work[40], mbs[32], allocText[32];
            std::snprintf(work, sizeof work, "%s records", Mib(g.blockSize).c_str());
            std::snprintf(mbs, sizeof mbs, "%6.0f / %6.0f", mb / floor, mb / load);
            std::snprintf(allocText, sizeof allocText, "%ld/load", allocs);
            std::printf("%-22s %-7s %-24s %10.2f ms %10.2f ms %7.2f   %-15s   %-13s  %s\n", "land-table load", kBuild,
                        work, floor * 1e3, load * 1e3, ratio, mbs, allocText,
                        s.block < (16u << 20) ? "-" : ratio <= 1.5 ? "<= 1.5x: met" : "<= 1.5x: NOT met");
        } else {
            std::printf("  %s of records (%u bytes in the file; %u entries, %u objects, %u models), %d repetitions\n",
                        Mib(g.blockSize).c_str(), g.fileSize, g.entries, g.objects, g.models, s.repetitions);
            std::printf("    raw floor %9.3f ms (%6.0f MB/s, best %9.3f ms)\n", floor * 1e3, mb / floor,
                        *std::min_element(floors.begin(), floors.end()) * 1e3);
            std::printf("    full load %9.3f ms (%6.0f MB/s, best %9.3f ms)   ratio %.2f   heap allocations %ld per load\n",
                        load * 1e3, mb / load, *std::min_element(loads.begin(), loads.end()) * 1e3, ratio, allocs);
        }
        std::fflush(stdout);
    }
    return 0;
}
