// Load time of land-table files against the floor of reading the same bytes.
//
// Each file is written with our writer (tests/landtable/LandShapes.h). The plain files have the
// shape of a dense garden: many entries, each the root of a tree of objects (child chains with
// siblings), models shared by pairs of objects, mesh sets (some arrays shared between models),
// list models for a quarter of the entries, and a label chunk beside the text chunks; they are
// written at three sizes. The worst shapes found for the walk, where lists and arrays are
// entered again and again from their middles or every entry starts partway down one long
// chain, are written at two sizes, with their load time per MiB. Each file is then read once
// so that it sits in the page cache, and the measurements alternate, several repetitions each:
//   floor: fresh pages of the file's size from the system (mmap, VirtualAlloc: never a heap's
//          recycled block, nor the tallying operator new below), open, one fread of the whole
//          file into them, close; the pages' first-touch faults are part of it;
//   load:  LandTableFile(path), the reader's full work;
//   Init:  velmhaven Init's file work for the plain gardens: ReadGardenFile, JudgeGarden and
//          the copies of steps 6 and 8 (the land table's first 24 bytes, six objects);
//   check: lvltool check, what the modder waits for (LvlCheck, its text into a string).
// The fresh pages are what make the floor comparable: the reader must allocate its block too,
// and touching new pages is part of reading into it. Releasing is outside every timing.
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

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <sstream>

#include "tests/landtable/HeapTally.h"
#include "tests/landtable/LandShapes.h"
#include "tools/lvltool/LvlTool.h"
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

// Pages straight from the system, untouched: the same in both builds whatever the heaps did.
uint8_t* FreshPages(size_t size) {
#ifdef _WIN32
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
#endif
}

void ReleasePages(uint8_t* p, size_t size) {
#ifdef _WIN32
    (void)size;
    VirtualFree(p, 0, MEM_RELEASE);
#else
    munmap(p, size);
#endif
}

double Floor(const std::string& path, uint32_t size) {
    const Clock::time_point t0 = Clock::now();
    uint8_t* const buffer = FreshPages(size);
    std::FILE* f = buffer ? std::fopen(path.c_str(), "rb") : nullptr;
    const size_t got = f ? std::fread(buffer, 1, size, f) : 0;
    if (f) std::fclose(f);
    const Clock::time_point t1 = Clock::now();
    if (buffer) ReleasePages(buffer, size);
    if (got != size) {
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

}  // namespace

// What Init copies into the host's records; kept where the compiler cannot drop the stores.
LandTable copiedTable;
SceneObject copiedObjects[6];

namespace {

// Init's file work (velmhaven/Mod.cpp steps 5, 6 and 8): the file read and judged, and what
// Init copies out of it into the host's records.
double InitFileWork(const std::string& path, bool& installs) {
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash), name = path.substr(slash);
    const Clock::time_point t0 = Clock::now();
    LandTableFile* file = ReadGardenFile(folder.c_str(), name.c_str());
    installs = file && JudgeGarden(*file).why == GardenVerdict::Installs;
    if (installs) {
        std::memcpy(&copiedTable, file->landTable, offsetof(LandTable, textureName));
        for (int i = 0; i < 6; ++i)
            std::memcpy(&copiedObjects[i], copiedTable.entries[i == 0 ? 3 : 0].object, sizeof(SceneObject));
    }
    const Clock::time_point t1 = Clock::now();
    delete file;
    return std::chrono::duration<double>(t1 - t0).count();
}

double Check(const std::string& path, int& status) {
    std::ostringstream out;
    const Clock::time_point t0 = Clock::now();
    status = LvlCheck(path, out);
    return std::chrono::duration<double>(Clock::now() - t0).count();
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
    // The plain garden at four sizes, then the worst shapes found (lists and arrays entered
    // again and again from their middles, entries sharing one chain) at two.
    const struct {
        LandShape shape;
        const char* size;
        uint32_t block;
        int repetitions;
    } runs[] = {
        {LandShape::Garden, "1mib", 1u << 20, 41},           {LandShape::Garden, "16mib", 16u << 20, 15},
        {LandShape::Garden, "64mib", 64u << 20, 9},          {LandShape::Garden, "128mib", 128u << 20, 7},
        {LandShape::SuffixLists, "1mib", 1u << 20, 21},      {LandShape::SuffixLists, "16mib", 16u << 20, 7},
        {LandShape::NearbyMeshSets, "1mib", 1u << 20, 21},   {LandShape::NearbyMeshSets, "16mib", 16u << 20, 7},
        {LandShape::NearbyMeshes, "1mib", 1u << 20, 21},     {LandShape::NearbyMeshes, "16mib", 16u << 20, 7},
        {LandShape::SharedChains, "1mib", 1u << 20, 21},     {LandShape::SharedChains, "16mib", 16u << 20, 7},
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
        bool installs = false;
        int status = 0;
        // Into the page cache, and every path warmed once.
        Floor(g.path, g.fileSize);
        Load(g.path, perLoad);
        if (garden) InitFileWork(g.path, installs), Check(g.path, status);
        std::vector<double> floors, loads, inits, checks;
        long allocs = 0;
        for (int r = 0; r < run.repetitions; ++r) {
            floors.push_back(Floor(g.path, g.fileSize));
            loads.push_back(Load(g.path, perLoad));
            allocs = std::max(allocs, perLoad);
            if (!garden) continue;
            inits.push_back(InitFileWork(g.path, installs));
            checks.push_back(Check(g.path, status));
            if (!installs || status != LvlSound) {
                std::fprintf(stderr, "%s: velmhaven would not install it (lvltool check %d)\n", g.path.c_str(), status);
                return 1;
            }
        }
        const double floor = Median(floors), mb = g.fileSize / 1e6, mib = g.blockSize / (1024.0 * 1024.0);
        char work[48];
        if (garden) std::snprintf(work, sizeof work, "%s records", Mib(g.blockSize).c_str());
        else std::snprintf(work, sizeof work, "%s %.0f MiB", LandShapeName(run.shape), mib);
        // One row against the floor; the goal column holds the ratio's goal, from 16 MiB on.
        const auto row = [&](const char* what, double time, const std::string& allocText, double goalRatio) {
            char mbs[32], goal[48];
            std::snprintf(mbs, sizeof mbs, "%6.0f / %6.0f", mb / floor, mb / time);
            if (!garden) std::snprintf(goal, sizeof goal, "%.2f ms/MiB", time * 1e3 / mib);
            else if (run.block < (16u << 20)) std::snprintf(goal, sizeof goal, "-");
            else std::snprintf(goal, sizeof goal, "<= %.1fx: %s", goalRatio, time / floor <= goalRatio ? "met" : "NOT met");
            std::printf("%-22s %-7s %-24s %10.2f ms %10.2f ms %7.2f   %-15s   %-13s  %s\n", what, kBuild, work,
                        floor * 1e3, time * 1e3, time / floor, mbs, allocText.c_str(), goal);
        };
        row("land-table load", Median(loads), std::to_string(allocs) + "/load", 1.2);
        if (garden) {
            row("velmhaven Init's file", Median(inits), "", 1.3);
            row("lvltool check", Median(checks), "", 1.3);
        }
        std::fflush(stdout);
    }
    return 0;
}
