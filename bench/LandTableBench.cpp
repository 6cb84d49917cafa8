// Load time of land-table files against the floor of reading the same bytes.
//
// Each file is written with our writer (tests/landtable/LandShapes.h). The plain files have the
// shape of a dense garden: many entries, each the root of a tree of objects (child chains with
// siblings), models shared by pairs of objects, mesh sets (some arrays shared between models),
// list models for a quarter of the entries, and a label chunk beside the text chunks; they are
// written at three sizes. The worst shapes found for the walk, where lists and arrays are
// entered again and again from their middles or every entry starts partway down one long
// chain, are written at two sizes, with their load time per MiB. Each file is then read once
// so that it sits in the page cache, and both measurements alternate, several repetitions each:
//   floor: open, one read of the whole file into a freshly allocated buffer, close;
//   load:  LandTableFile(path), the reader's full work.
// The fresh buffer is what makes the floor comparable: the reader must allocate its block too,
// and touching new pages is part of reading into it. Releasing is outside both timings.
//
// For the plain gardens and the shared chains, velmhaven's rule (JudgeGarden: the walk rules
// over every object the entries reach) is timed on the loaded file as well, and its peak heap
// measured: the work Init adds after the load.
//
// Heap allocations are counted at operator new, which serves the reader and the C++ library
// (containers, strings, stream buffers); the C runtime's own FILE records are not counted.
//
// With --memory, the peak heap of one load (bytes asked of operator new) against the file's
// size, for the shapes that cost the reader memory beyond its data block, each held against
// LandLoadBound.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/landtable/HeapTally.h"
#include "tests/landtable/LandShapes.h"
#include "velmhaven/GardenRule.h"
#include "velmhaven/LandTableFile.h"
#include "velmhaven/LandTableWriter.h"

namespace {

#ifdef _WIN32
const char* const kBuild = "wine";
#else
const char* const kBuild = "native";
#endif

struct GeneratedFile {
    std::string path;
    uint32_t fileSize = 0, blockSize = 0, objects = 0, entries = 0, models = 0;
};

// Writes a file of the shape whose data block is about `targetBlock` bytes.
bool Generate(const std::string& path, LandShape shape, uint32_t targetBlock, GeneratedFile& out) {
    const LandDescription d = ShapedLand(shape, targetBlock);
    if (d.entries.size() > 32767) {
        std::fprintf(stderr, "%zu entries are more than a land table counts\n", d.entries.size());
        return false;
    }
    LandLayout layout;
    if (!SaveLandFile(path, WriteLandFile(d, &layout))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    out.path = path;
    out.entries = static_cast<uint32_t>(d.entries.size());
    out.models = static_cast<uint32_t>(d.models.size());
    out.objects = static_cast<uint32_t>(d.objects.size());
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
    const long before = HeapAllocations();
    const Clock::time_point t0 = Clock::now();
    auto* file = new LandTableFile(path);
    const Clock::time_point t1 = Clock::now();
    allocationsPerLoad = HeapAllocations() - before - 1;   // not the `new` above
    const bool ok = file->landTable != nullptr;
    if (!ok) std::fprintf(stderr, "%s rejected: %s\n", path.c_str(), file->fault.message.c_str());
    delete file;
    if (!ok) std::exit(1);
    return std::chrono::duration<double>(t1 - t0).count();
}

// Median time of velmhaven's rule on the loaded file, and the peak heap one judgement takes.
double Judge(const std::string& path, int repetitions, long long& bytes, const char*& verdict) {
    const LandTableFile file(path);
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        const long long before = HeapLiveBytes();
        ResetHeapPeak();
        const Clock::time_point t0 = Clock::now();
        const GardenVerdict v = JudgeGarden(file);
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        bytes = HeapPeakBytes() - before;
        verdict = v.why == GardenVerdict::Installs ? "installs" : "refused";
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

// Peak heap of one load against the file's size, for the shapes that cost the reader memory
// beyond its data block: chunks that later ones displace or that are all kept, many labels,
// and the walk's bookkeeping at its largest (the garden for comparison). The goal is the
// bound the reader keeps (docs/performance.md): the data block and its walk, plus what the
// result keeps at a fixed cost per kept chunk and label.
struct MemoryFigures {
    double fileMib, peakMib, heldMib, boundMib;
};

MemoryFigures MeasureLoad(const std::string& path, uint64_t fileSize) {
    const long long before = HeapLiveBytes();
    ResetHeapPeak();
    auto* file = new LandTableFile(path);
    MemoryFigures m{};
    m.fileMib = fileSize / 1048576.0;
    m.peakMib = (HeapPeakBytes() - before) / 1048576.0;
    m.heldMib = (HeapLiveBytes() - before) / 1048576.0;
    if (!file->landTable) {
        std::fprintf(stderr, "%s rejected: %s\n", path.c_str(), file->fault.message.c_str());
        std::exit(1);
    }
    uint64_t textBytes = 0;
    for (const auto& [address, text] : file->labelsByAddress) textBytes += text.size();
    for (const auto& [text, address] : file->addressesByLabel) textBytes += text.size();
    m.boundMib = LandLoadBound(file->BlockSize(), fileSize, file->chunks.size(),
                               file->labelsByAddress.size() + file->addressesByLabel.size(), textBytes) /
                 1048576.0;
    delete file;
    return m;
}

int MemoryRows(const std::string& dir) {
    const uint32_t sizes[] = {16u << 20, 64u << 20};
    for (const uint32_t size : sizes) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (LandShape shape : {LandShape::Garden, LandShape::SmallRecords})
            files.push_back({LandShapeName(shape), WriteLandFile(ShapedLand(shape, size))});
        for (ChunkShape shape : AllChunkShapes()) files.push_back({ChunkShapeName(shape), ChunkHeavyLand(shape, size)});
        for (auto& [name, bytes] : files) {
            const std::string path = dir + "/memory-" + name + "-" + std::to_string(size >> 20) + "mib.sa2blvl";
            if (!SaveLandFile(path, bytes)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            const uint64_t fileSize = bytes.size();
            std::vector<uint8_t>().swap(bytes);
            const MemoryFigures m = MeasureLoad(path, fileSize);
            char work[48], goal[48];
            std::snprintf(work, sizeof work, "%s %u MiB", name.c_str(), size >> 20);
            std::snprintf(goal, sizeof goal, "<= %.1f MiB: %s", m.boundMib, m.peakMib <= m.boundMib ? "met" : "NOT met");
            std::printf("%-22s %-7s %-24s %9.1f MiB %9.1f MiB %9.2f   %15.1f MiB   %s\n", "land-table memory", kBuild,
                        work, m.fileMib, m.peakMib, m.peakMib / m.fileMib, m.heldMib, goal);
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

// landtable_bench [--rows | --memory] <directory for the generated files>
int main(int argc, char** argv) {
    bool rows = false, memory = false;
    std::string dir = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0) rows = true;
        else if (std::strcmp(argv[i], "--memory") == 0) memory = true;
        else dir = argv[i];
    }
    if (memory) return MemoryRows(dir);
    // The plain garden at three sizes, then the worst shapes found (lists and arrays entered
    // again and again from their middles, entries sharing one chain) at two.
    const struct {
        LandShape shape;
        const char* size;
        uint32_t block;
        int repetitions;
    } runs[] = {
        {LandShape::Garden, "1mib", 1u << 20, 41},           {LandShape::Garden, "16mib", 16u << 20, 15},
        {LandShape::Garden, "128mib", 128u << 20, 7},        {LandShape::SuffixLists, "1mib", 1u << 20, 21},
        {LandShape::SuffixLists, "16mib", 16u << 20, 7},     {LandShape::NearbyMeshSets, "1mib", 1u << 20, 21},
        {LandShape::NearbyMeshSets, "16mib", 16u << 20, 7},  {LandShape::NearbyMeshes, "1mib", 1u << 20, 21},
        {LandShape::NearbyMeshes, "16mib", 16u << 20, 7},    {LandShape::SharedChains, "1mib", 1u << 20, 21},
        {LandShape::SharedChains, "16mib", 16u << 20, 7},
    };

    if (!rows)
        std::printf("land-table load (%s build), median of the repetitions; allocations through operator new\n",
                    kBuild);
    for (const auto& run : runs) {
        const bool garden = run.shape == LandShape::Garden;
        GeneratedFile g;
        if (!Generate(dir + "/" + LandShapeName(run.shape) + "-" + run.size + ".sa2blvl", run.shape, run.block, g))
            return 1;
        long perLoad = 0;
        Floor(g.path, g.fileSize);   // into the page cache, and every path warmed once
        Load(g.path, perLoad);
        std::vector<double> floors, loads;
        long allocs = 0;
        for (int r = 0; r < run.repetitions; ++r) {
            floors.push_back(Floor(g.path, g.fileSize));
            loads.push_back(Load(g.path, perLoad));
            allocs = std::max(allocs, perLoad);
        }
        const double floor = Median(floors), load = Median(loads);
        const double mb = g.fileSize / 1e6, mib = g.blockSize / (1024.0 * 1024.0);
        const double ratio = load / floor;
        if (rows) {
            char work[48], mbs[32], allocText[32], goal[40];
            if (garden) std::snprintf(work, sizeof work, "%s records", Mib(g.blockSize).c_str());
            else std::snprintf(work, sizeof work, "%s %.0f MiB", LandShapeName(run.shape), mib);
            std::snprintf(mbs, sizeof mbs, "%6.0f / %6.0f", mb / floor, mb / load);
            std::snprintf(allocText, sizeof allocText, "%ld/load", allocs);
            if (!garden) std::snprintf(goal, sizeof goal, "%.2f ms/MiB", load * 1e3 / mib);
            else std::snprintf(goal, sizeof goal, "%s", run.block < (16u << 20) ? "-" : ratio <= 1.5 ? "<= 1.5x: met" : "<= 1.5x: NOT met");
            std::printf("%-22s %-7s %-24s %10.2f ms %10.2f ms %7.2f   %-15s   %-13s  %s\n", "land-table load", kBuild,
                        work, floor * 1e3, load * 1e3, ratio, mbs, allocText, goal);
        } else {
            std::printf("  %s, %s of records (%u bytes in the file; %u entries, %u objects, %u models), %d repetitions\n",
                        LandShapeName(run.shape), Mib(g.blockSize).c_str(), g.fileSize, g.entries, g.objects, g.models,
                        run.repetitions);
            std::printf("    raw floor %9.3f ms (%6.0f MB/s, best %9.3f ms)\n", floor * 1e3, mb / floor,
                        *std::min_element(floors.begin(), floors.end()) * 1e3);
            std::printf("    full load %9.3f ms (%6.0f MB/s, best %9.3f ms)   ratio %.2f   %.2f ms per MiB   heap "
                        "allocations %ld per load\n",
                        load * 1e3, mb / load, *std::min_element(loads.begin(), loads.end()) * 1e3, ratio,
                        load * 1e3 / mib, allocs);
        }
        if (garden || run.shape == LandShape::SharedChains) {
            long long bytes = 0;
            const char* verdict = "";
            const double judge = Judge(g.path, run.repetitions, bytes, verdict);
            char work[48], heap[32], what[48];
            std::snprintf(work, sizeof work, "%s, %u objects", Mib(g.blockSize).c_str(), g.objects);
            std::snprintf(heap, sizeof heap, "%.1f MiB heap", bytes / (1024.0 * 1024.0));
            std::snprintf(what, sizeof what, "%s, %.2f ms/MiB", verdict, judge * 1e3 / mib);
            if (rows)
                std::printf("%-22s %-7s %-24s %13s %10.2f ms %7s   %-15s   %-13s  %s\n", "garden rule", kBuild, work, "-",
                            judge * 1e3, "-", "", heap, what);
            else
                std::printf("    velmhaven's rule %9.3f ms, %s, %s\n", judge * 1e3, heap, what);
        }
        std::fflush(stdout);
    }
    return 0;
}
