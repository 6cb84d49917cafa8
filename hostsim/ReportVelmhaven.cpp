// The garden replacement's section of the main-job report: what each code patch means, the
// file substitutions, the host objects the file's objects replaced, the installed land table
// and the two point tables, all readable.
#include <windows.h>

#include <cstring>
#include <map>

#include "framework/HostAccess.h"
#include "hostsim/HostWorld.h"
#include "hostsim/Report.h"

namespace hostsim {
namespace {

// PrintPatches finds the meaning by comparing site with the address of a recorded code write, so
// site must be the first byte written, not the start of the instruction around it.
struct PatchName {
    uint32_t site;
    const char* meaning;
};

// The sites in the order Init patches them, with what the written bytes stand for.
const PatchName kPatches[] = {
    {0x54CF9D, "call"}, {0x54CFEE, "call"}, {0x54D03F, "call"}, {0x54D090, "call"}, {0x54D0E1, "call"},
    {0x54CF4C, "call"}, {0x54CE6D, "call"}, {0x52B408, "call"}, {0x52B430, "call"},
    {0x52B8F9, "address of GardenPointC.x"}, {0x52B901, "address of GardenPointC.y"},
    {0x52B90A, "address of GardenPointC.z"}, {0x52B914, "GardenImmediate (a value)"}, {0x57E262, "call"},
    {0x52B91F, "address of GardenPointB.x"}, {0x52B927, "address of GardenPointB.y"},
    {0x52B930, "address of GardenPointB.z"}, {0x54D3F4, "call of GardenPointRelay"},
    {0x54D3AB, "routine address: GardenTableHook"},
};

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Reads four bytes at any offset, aligned or not, and gives 0 when the vector is too short.
// PrintPatches passes 1 to step over a call's opcode.
uint32_t Word(const std::vector<uint8_t>& b, size_t at = 0) {
    uint32_t v = 0;
    if (b.size() >= at + 4) std::memcpy(&v, &b[at], 4);
    return v;
}

// Has no length to check: the caller must own four readable bytes at p.
uint32_t WordAt(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// An address less than 16 MB above the mod's load base is given as an offset: base 0x10000000 and
// address 0x10001234 give "mod +0x1234". Testing address >= loadedBase first keeps the unsigned
// subtraction from wrapping. Other addresses get their host name if they have one, else the bare
// number.
std::string Where(uint32_t address, const ModRun& run) {
    if (address >= run.loadedBase && address - run.loadedBase < 0x1000000u) return "mod +" + Hex(address - run.loadedBase);
    const std::string name = DescribeHostAddress(address);
    return name.empty() ? Hex(address) : name + " (" + Hex(address) + ")";
}

// Host bytes as Init left them: its writes over the freshly built host, whose untouched bytes
// in these tables are zero.
class InitImage {
public:
    // Stores one map entry per byte, so ranges need not be aligned or adjacent. Where ranges
    // overlap, the later one in dataWrites wins.
    explicit InitImage(const ModRun& run) {
        for (const ChangedRange& r : run.dataWrites)
            for (size_t i = 0; i < r.after.size(); ++i) bytes_[r.start + static_cast<uint32_t>(i)] = r.after[i];
    }
    // One recorded byte in the range is enough, so true does not mean that the whole range was
    // written.
    bool Written(uint32_t address, uint32_t size) const {
        for (uint32_t i = 0; i < size; ++i)
            if (bytes_.count(address + i)) return true;
        return false;
    }
    // A byte Init did not change is taken from the host as it is now (or 0).
    uint8_t Byte(uint32_t address, bool live) const {
        auto it = bytes_.find(address);
        // A recorded byte wins over the live one even if the host has changed since Init; live
        // matters only for bytes without a record.
        return it != bytes_.end() ? it->second : live ? *HostBytes(address) : 0;
    }
    uint32_t Word(uint32_t address, bool live = false) const {
        uint32_t v = 0;
        // Puts the lowest address in the lowest bits, as x86 does: bytes 78 56 34 12 give
        // 0x12345678. Going byte by byte lets recorded and fallback bytes mix within one word.
        for (uint32_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte(address + i, live)) << (8 * i);
        return v;
    }
    // Reuses the word's bits as a float. Bytes without a record count as 0 here, so an untouched
    // coordinate reads 0.0.
    float Float(uint32_t address) const {
        const uint32_t w = Word(address);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }

private:
    std::map<uint32_t, uint8_t> bytes_;
};

// Memory of this process that may be gone (the mod is unloaded when the report is printed).
bool ReadAt(uint32_t address, void* to, size_t size) {
    // ReadProcessMemory on our own process reports unmapped memory as a failure, where a plain
    // read would fault. A short read counts as failure too, so callers may use the buffer only
    // after true.
    SIZE_T got = 0;
    return address && ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(static_cast<uintptr_t>(address)),
                                        to, size, &got) && got == size;
}

void PrintPatches(const ModRun& run, FILE* out) {
    std::fprintf(out, "  garden code patches (%u, one write each):\n", static_cast<unsigned>(run.codeWrites.size()));
    for (size_t i = 0; i < run.codeWrites.size(); ++i) {
        const CodeWrite& w = run.codeWrites[i];
        // Stays "?" for a write whose address is not in kPatches, so an unexpected patch still
        // gets its line.
        const char* meaning = "?";
        for (const PatchName& p : kPatches)
            if (p.site == w.address) meaning = p.meaning;
        std::string value;
        // E8 is a near call whose displacement counts from the next instruction: at 0x54CF9D with
        // displacement 0x10 the target is 0x54CF9D + 5 + 0x10 = 0x54CFB2. Unsigned wraparound
        // makes backward calls come out right.
        if (w.bytes.size() == 5 && w.bytes[0] == 0xE8) {
            value = "call " + Where(w.address + 5 + Word(w.bytes, 1), run);
        } else if (w.bytes.size() == 4) {
            value = Where(Word(w.bytes), run);
            // This site holds a plain number, so the address reading made just above is replaced
            // by hex and decimal.
            if (w.address == 0x52B914) value = Hex(Word(w.bytes)) + " (" + std::to_string(Word(w.bytes)) + ")";
        }
        std::fprintf(out, "    %2u %s  %-34s %s\n", static_cast<unsigned>(i + 1), Hex(w.address).c_str(), meaning,
                     value.c_str());
    }
}

void PrintObjects(const InitImage& image, FILE* out) {
    struct HostObject {
        const char* name;
        uint32_t address;
    };
    const HostObject objects[] = {{"river", world::RiverObject},
                                  {"spout 0", world::SpoutObjects},
                                  {"spout 1", world::SpoutObjects + 0x40},
                                  {"spout 2", world::SpoutObjects + 0x80},
                                  {"spout 3", world::SpoutObjects + 0xC0},
                                  {"pot", world::PotObject}};
    // The installed land table's entry objects, to say which one each copy came from.
    uint32_t entryObjects[4] = {};
    uint8_t entryBytes[4][52] = {};
    // GetModuleHandleW finds the module only if it is already loaded and takes no reference.
    // Without it table is 0, the reads below fail, and the zeroed arrays leave each object
    // matching no entry.
    HMODULE data = GetModuleHandleW(L"Data_DLL_orig");
    const uint32_t table = data ? AddressOf(reinterpret_cast<void*>(GetProcAddress(data, "objLandTableHero"))) : 0;
    uint32_t entries = 0;
    ReadAt(table + 0x10, &entries, 4);
    // Entries are 32 bytes with the object pointer at +0x10, so entry 2's pointer is at entries +
    // 0x50. Only the first four entries are looked at.
    for (int i = 0; i < 4; ++i)
        if (ReadAt(entries + 32u * i + 0x10, &entryObjects[i], 4)) ReadAt(entryObjects[i], entryBytes[i], 52);

    std::fprintf(out, "  host objects replaced by the file's objects (52 bytes each):\n");
    for (const HostObject& o : objects) {
        if (!image.Written(o.address, 52)) {
            std::fprintf(out, "    %-8s %s  unchanged\n", o.name, Hex(o.address).c_str());
            continue;
        }
        uint8_t copy[52];
        // Bytes Init did not change are read from the live host, because zeros in their place
        // could spoil the comparison with the entry objects.
        for (uint32_t i = 0; i < 52; ++i) copy[i] = image.Byte(o.address + i, true);
        // The table hook has moved the entry objects' +0x18 on since; the copies keep theirs.
        std::string from = "not an entry object of the land table";
        // Compares the 24 bytes before +0x18 and the 24 from +0x1C on, leaving out the word
        // between them. The null test keeps an entry that could not be read, all zeros here, from
        // matching a zeroed copy. If several entries match, the last one is named.
        for (int i = 0; i < 4; ++i)
            if (entryObjects[i] && std::memcmp(copy, entryBytes[i], 0x18) == 0 &&
                std::memcmp(copy + 0x1C, entryBytes[i] + 0x1C, 52 - 0x1C) == 0)
                from = "copy of entry " + std::to_string(i) + "'s object " + Hex(entryObjects[i]) +
                       " (whose +0x18 is now " + std::to_string(static_cast<int32_t>(WordAt(entryBytes[i] + 0x18))) + ")";
        std::fprintf(out, "    %-8s %s  model %s, child %s, sibling %s, +0x18 = %d: %s\n", o.name, Hex(o.address).c_str(),
                     Hex(WordAt(copy + 4)).c_str(), Hex(WordAt(copy + 0x2C)).c_str(), Hex(WordAt(copy + 0x30)).c_str(),
                     static_cast<int32_t>(WordAt(copy + 0x18)), from.c_str());
    }
}

// Reads the table from the data module's memory at print time, not from the run record, so the
// values are those that stand there now.
void PrintLandTable(const ModRun& run, FILE* out) {
    HMODULE data = GetModuleHandleW(L"Data_DLL_orig");
    const uint32_t table = data ? AddressOf(reinterpret_cast<void*>(GetProcAddress(data, "objLandTableHero"))) : 0;
    uint8_t t[32];
    if (!ReadAt(table, t, sizeof t)) {
        std::fprintf(out, "  objLandTableHero: not found\n");
        return;
    }
    // The two counts are signed 16-bit values at +0 and +2; a zero or negative count lists no
    // entries.
    int16_t count, formatCount;
    std::memcpy(&count, t, 2);
    std::memcpy(&formatCount, t + 2, 2);
    std::fprintf(out, "  objLandTableHero (data module): %d entries, format-model count %d, texture name %s, texture list %s\n",
                 count, formatCount, Where(WordAt(t + 0x18), run).c_str(), Where(WordAt(t + 0x1C), run).c_str());
    const uint32_t entries = WordAt(t + 0x10);
    // Lists at most eight entries whatever the count says, and stops at the first that cannot be
    // read.
    for (int i = 0; i < count && i < 8; ++i) {
        uint32_t e[8];
        if (!ReadAt(entries + 32u * i, e, sizeof e)) break;
        // e[4] is the object pointer at +0x10, the one PrintObjects follows, and e[7] the flags at
        // +0x1C.
        std::fprintf(out, "    entry %d: object %s, flags %s%s\n", i, Hex(e[4]).c_str(), Hex(e[7]).c_str(),
                     (e[7] & 0x80000000u) ? " (format models)" : "");
    }
}

void PrintPoints(const InitImage& image, FILE* out) {
    struct Table {
        const char* name;
        uint32_t address;
        int count;
    };
    for (const Table& t : {Table{"HostGardenPointsA", host::garden::PointsA, 16},
                           Table{"HostGardenPointsB", host::garden::PointsB, 7}}) {
        std::fprintf(out, "  %s (%s), as Init left it:\n", t.name, Hex(t.address).c_str());
        for (int e = 0; e < t.count; ++e) {
            // A point is three floats, 12 bytes, so point 3 starts 0x24 into its table. Points
            // with no recorded byte print as zeros and are marked "not written".
            const uint32_t a = t.address + 12u * e;
            std::fprintf(out, "    %2d %s  (%g, %g, %g)%s\n", e, Hex(a).c_str(), image.Float(a), image.Float(a + 4),
                         image.Float(a + 8), image.Written(a, 12) ? "" : "  not written");
        }
    }
}

}  // namespace

void PrintVelmhavenExtras(const ModRun& run, FILE* out) {
    // The image is built once from the record and shared by the sections that need Init's result,
    // which works even after the mod is unloaded.
    const InitImage image(run);
    PrintPatches(run, out);
    std::fprintf(out, "  file substitutions:\n");
    // Only calls through the service slot at offset 52 are listed, and each must carry two texts.
    for (const ServiceCall& s : run.services)
        if (s.slotOffset == 52) std::fprintf(out, "    %s  ->  %s\n", s.texts[0].c_str(), s.texts[1].c_str());
    std::fprintf(out, "  hero garden texture list %s: entry array %s\n", Hex(world::HeroTextureList).c_str(),
                 image.Written(world::HeroTextureList, 4) ? Where(image.Word(world::HeroTextureList), run).c_str()
                                                          : "unchanged");
    PrintObjects(image, out);
    PrintLandTable(run, out);
    PrintPoints(image, out);
}

}  // namespace hostsim
