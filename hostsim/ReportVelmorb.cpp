// velmorb's report section: which character received which physics record (with the shipped
// config.ini and with an example one), the start records, and the camera height per frame.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "framework/HostAddresses.h"
#include "hostsim/HostImage.h"
#include "hostsim/HostWorld.h"
#include "hostsim/PlayScript.h"
#include "hostsim/Report.h"

namespace hostsim {
namespace {

constexpr uint32_t kRecord = host::physics::RecordSize, kCharacters = host::physics::CharacterCount;
constexpr HostAddress kCameraY = host::Camera + host::camera::Y;

// Config keys and record names as the mod's config.ini documents them.
const char* const kKeys[kCharacters] = {"Sonic", "Shadow", "Tails", "Eggman", "Knuckles", "Rouge",
                                         "MechTails", "MechEggman", "Amy", "SuperSonic", "SuperShadow", "Unused",
                                         "MetalSonic", "ChaoWalker", "DarkChaoWalker", "Tikal", "Chaos"};
const char* const kSources[40] = {
    "sonic", "shadow", "tails", "eggman", "knuckles", "rouge", "mechtails", "mecheggman", "amy", "supersonic",
    "supershadow", "unused", "metalsonic", "chaowalker", "darkchaowalker", "tikal", "chaos", "unused2", "unused3",
    "sadxsonic", "sadxeggman", "sadxtails", "sadxknuckles", "sadxtikal", "sadxamy", "sadxgamma", "sadxbig",
    "sadxsupersonic", "heroessonic", "heroesknuckles", "heroestails", "heroesshadow", "heroesomega", "heroesrouge",
    "heroesamy", "heroesbig", "heroescream", "heroesespio", "heroesvector", "heroescharmy"};

bool Copied(uint32_t word) { return word <= 27 || word == 30; }

// The physics table inside the mod's DLL, read as a resource without running the DLL.
std::vector<uint8_t> EmbeddedTable(const ModRun& run) {
    std::vector<uint8_t> table;
    const std::string dll = run.folder + "\\" + run.ini.Get("DLLFile");
    HMODULE m = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return table;
    if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(101), L"MISC")) {
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
        if (bytes) table.assign(bytes, bytes + SizeofResource(m, r));
    }
    FreeLibrary(m);
    return table;
}

// What a host entry now holds, in words of the embedded records: the names of every record
// whose copied words it equals, or "" when it matches none.
std::string MatchingRecords(const std::vector<uint8_t>& table, const uint8_t* entry) {
    std::string names;
    for (size_t k = 0; k < 40 && (k + 1) * kRecord <= table.size(); ++k) {
        bool same = true;
        for (uint32_t w = 0; w < 33 && same; ++w)
            if (Copied(w)) same = std::memcmp(entry + w * 4, &table[k * kRecord + w * 4], 4) == 0;
        if (same) names += (names.empty() ? "" : "/") + std::string(kSources[k]);
    }
    return names;
}

// Per character: kept, or the records its entry now equals; and whether words 28, 29, 31 and
// 32 stayed as they were.
void PrintEntries(const std::vector<uint8_t>& table, const std::vector<uint8_t>& before,
                  const std::vector<uint8_t>& after, FILE* out) {
    for (uint32_t n = 0; n < kCharacters; ++n) {
        const uint8_t* b = &before[n * kRecord];
        const uint8_t* a = &after[n * kRecord];
        if (std::memcmp(a, b, kRecord) == 0) {
            std::fprintf(out, "    %-2u %-15s keeps the host's entry\n", n, kKeys[n]);
            continue;
        }
        bool keptTail = true;
        for (uint32_t w = 0; w < 33; ++w)
            if (!Copied(w) && std::memcmp(a + w * 4, b + w * 4, 4) != 0) keptTail = false;
        const std::string names = MatchingRecords(table, a);
        std::fprintf(out, "    %-2u %-15s <- equals record %s in words 0-27 and 30; words 28, 29, 31, 32 %s\n", n, kKeys[n],
                     names.empty() ? "(none matches!)" : names.c_str(), keptTail ? "kept" : "CHANGED");
    }
}

// The physics table after the report's run, rebuilt from the data writes (the host starts cleared).
std::vector<uint8_t> TableAfter(const ModRun& run) {
    std::vector<uint8_t> table(kCharacters * kRecord, 0);
    for (const ChangedRange& r : run.dataWrites)
        for (uint32_t i = 0; i < r.after.size(); ++i) {
            const uint32_t a = r.start + i;
            if (a >= host::physics::Table && a < host::physics::Table + table.size())
                table[a - host::physics::Table] = r.after[i];
        }
    return table;
}

const char kExampleConfig[] =
    "Sonic= Shadow \n"
    "Tails=heroestails\n"
    "Knuckles=sadxknuckles\n"
    "Amy=heroesamy\n"
    "Chaos=heroesamy\n"
    "MetalSonic=heroessonic\n"
    "Eggman=\tsadxeggman\n"
    "rouge=amy\n"
    "[Extra]\n"
    "Shadow=tails\n";

std::string Escaped(const char* text) {
    std::string s;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') s += p[1] ? " | " : "";
        else if (*p == '\t') s += "\\t";
        else s += *p;
    }
    return s;
}

// A second load of the mod from a temporary copy of its folder with kExampleConfig, over a
// host table filled with a marker, so that kept words are visible.
void PrintExampleRun(const ModRun& run, const std::vector<uint8_t>& table, FILE* out) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "velmorb_report_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::vector<std::string> files = {"mod.ini", run.ini.Get("DLLFile")};
    for (const std::string& file : files)
        CopyFileA((run.folder + "\\" + file).c_str(), (folder + "\\" + file).c_str(), FALSE);
    std::ofstream(folder + "\\config.ini", std::ios::binary) << kExampleConfig;

    BuildHostWorld();
    for (uint32_t i = 0; i < kCharacters * kRecord; ++i) HostBytes(host::physics::Table)[i] = 0xA5;
    const std::vector<uint8_t> before(HostBytes(host::physics::Table), HostBytes(host::physics::Table) + kCharacters * kRecord);
    std::string error;
    {
        std::unique_ptr<LoadedMod> mod = LoadedMod::Load(folder, error);
        if (!mod) {
            std::fprintf(out, "  example config.ini: could not load the copy: %s\n", error.c_str());
            return;
        }
        mod->Init();
    }
    const std::vector<uint8_t> after(HostBytes(host::physics::Table), HostBytes(host::physics::Table) + kCharacters * kRecord);
    std::fprintf(out, "  physics with an example config.ini (second load, host table filled with A5 first):\n");
    std::fprintf(out, "    config.ini: %s\n", Escaped(kExampleConfig).c_str());
    PrintEntries(table, before, after, out);
    DeleteFileA((folder + "\\config.ini").c_str());
    for (const std::string& file : files) DeleteFileA((folder + "\\" + file).c_str());
    RemoveDirectoryA(folder.c_str());
}

float FloatOf(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void PrintStartRecords(const ModRun& run, FILE* out) {
    std::string order;
    uint32_t start = 0, alt = 0;
    bool sameAddresses = true;
    for (const ServiceCall& s : run.services) {
        if (s.slotOffset != 4 && s.slotOffset != 12) continue;
        order += (order.empty() ? "" : " ") + std::string(s.slotOffset == 4 ? "S" : "A") + std::to_string(s.args[0]);
        uint32_t& address = s.slotOffset == 4 ? start : alt;
        if (address && address != s.args[1]) sameAddresses = false;
        address = s.args[1];
    }
    std::fprintf(out, "  start records: calls in order (S = SetCharacterStart +4, A = SetCharacterAltStart +12):\n");
    std::fprintf(out, "    %s\n    %s\n", order.c_str(),
                 sameAddresses ? "every call passes the same two records" : "the record addresses CHANGE between calls");
    for (int slot : {4, 12}) {
        for (const ServiceCall& s : run.services) {
            if (s.slotOffset != static_cast<uint32_t>(slot) || s.record.size() < 8) continue;
            int16_t stage;
            uint16_t angles[3];
            std::memcpy(&stage, &s.record[0], 2);
            std::memcpy(angles, &s.record[2], 6);
            std::fprintf(out, "    %s record (%zu bytes): stage %d, angles %04X %04X %04X", slot == 4 ? "start" : "alt",
                         s.record.size(), stage, angles[0], angles[1], angles[2]);
            for (size_t p = 8; p + 12 <= s.record.size(); p += 12)
                std::fprintf(out, ", (%.9g, %.9g, %.9g)", FloatOf(&s.record[p]), FloatOf(&s.record[p + 4]),
                             FloatOf(&s.record[p + 8]));
            std::fprintf(out, "\n");
            break;
        }
    }
}

void PrintCamera(const ModRun& run, FILE* out) {
    const std::vector<FrameState> script = PlayScriptFor(run.name);
    std::fprintf(out, "  camera height (HostCamera +0x198) per frame:\n");
    uint8_t height[4] = {};
    for (size_t i = 0; i < run.frames.size() && i < script.size(); ++i) {
        if (script[i].setCamera) std::memcpy(height, &script[i].cameraY, 4);
        const float before = FloatOf(height);
        for (const ChangedRange& r : run.frames[i].writes)
            for (uint32_t j = 0; j < r.after.size(); ++j)
                if (r.start + j >= kCameraY && r.start + j < kCameraY + 4) height[r.start + j - kCameraY] = r.after[j];
        const float now = FloatOf(height);
        std::fprintf(out, "    frame %2d  %-42s y %.9g", run.frames[i].index, run.frames[i].label.c_str(), now);
        if (std::memcmp(&before, &now, 4) != 0) std::fprintf(out, "  (+%.9g)", static_cast<double>(now) - before);
        std::fprintf(out, "\n");
    }
}

}  // namespace

void PrintVelmorbExtras(const ModRun& run, FILE* out) {
    const std::vector<uint8_t> table = EmbeddedTable(run);
    std::fprintf(out, "  embedded physics table: %zu bytes (resource MISC 101)\n", table.size());
    std::fprintf(out, "  physics with the shipped config.ini:\n");
    PrintEntries(table, std::vector<uint8_t>(kCharacters * kRecord, 0), TableAfter(run), out);
    PrintExampleRun(run, table, out);
    PrintStartRecords(run, out);
    PrintCamera(run, out);
}

}  // namespace hostsim
