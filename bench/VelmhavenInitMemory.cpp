// Peak memory of velmhaven's Init with a large sound garden file, in the simulated host.
//   velmhaven_init_memory write FOLDER MIB   makes FOLDER a mod folder: the built mod and a
//                                            garden file of about MIB MiB of records
//   velmhaven_init_memory measure FOLDER     loads the mod from FOLDER, runs Init and prints
//                                            the process's memory before and after
// Writing and measuring are two runs, so that making the file does not count in the peak.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/worker/Session.h"
#include "tests/landtable/LandShapes.h"
#include "velmhaven/LandTable.h"

namespace fs = std::filesystem;

namespace {

double Mib(size_t bytes) { return bytes / (1024.0 * 1024.0); }

PROCESS_MEMORY_COUNTERS Counters() {
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c;
}

int Write(const fs::path& folder, double mib) {
    fs::create_directories(folder / "Landtables");
    for (const char* file : {"velmhaven.dll", "mod.ini"}) {
        fs::remove(folder / file);   // overwrite_existing is not honoured by every C++ runtime
        fs::copy_file(fs::path(VELMHAVEN_DIST) / file, folder / file);
    }
    LandLayout layout;
    const auto bytes = WriteLandFile(ShapedLand(LandShape::Garden, static_cast<uint32_t>(mib * 1024 * 1024)), &layout);
    if (!SaveLandFile((folder / "Landtables" / "VelmGardenHero.sa2blvl").string(), bytes)) {
        std::fprintf(stderr, "cannot write the garden file\n");
        return 1;
    }
    std::printf("garden file: %u bytes, %.1f MiB of records\n", layout.fileSize, Mib(layout.chunkList - 16));
    return 0;
}

int Measure(const fs::path& folder) {
    if (const hostsim::Status host = hostsim::PrepareHost(); !host) {
        std::fprintf(stderr, "simulated host: %s\n", host.error().c_str());
        return 1;
    }
    hostsim::BuildHostWorld();
    auto* hero = static_cast<LandTable*>(hostsim::HeroLandTable());
    LandTable before;
    std::memcpy(&before, hero, sizeof before);
    // A large garden takes Init longer than the main job's time limit.
    hostsim::RecordedSession run(10 * 60 * 1000);
    const hostsim::Result<hostsim::SessionMod*> loaded = run.session.Load(folder.string());
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return 1;
    }
    hostsim::SessionMod* mod = *loaded;
    const PROCESS_MEMORY_COUNTERS a = Counters();
    if (!run.session.Init(*mod)) {
        std::fprintf(stderr, "Init faulted: %s\n", run.recorder.faults.back().kind.c_str());
        return 1;
    }
    const PROCESS_MEMORY_COUNTERS b = Counters();
    const bool installed = std::memcmp(&before, hero, sizeof before) != 0;
    const uintmax_t file = fs::file_size(folder / "Landtables" / "VelmGardenHero.sa2blvl");
    std::printf("garden file %.1f MiB, %s\n", Mib(file), installed ? "installed" : "NOT installed");
    std::printf("                       before Init   after Init   Init's share\n");
    std::printf("peak working set    %12.1f MiB %10.1f MiB %10.1f MiB\n", Mib(a.PeakWorkingSetSize),
                Mib(b.PeakWorkingSetSize), Mib(b.PeakWorkingSetSize - a.PeakWorkingSetSize));
    std::printf("private bytes kept  %12.1f MiB %10.1f MiB %10.1f MiB\n", Mib(a.PagefileUsage), Mib(b.PagefileUsage),
                Mib(b.PagefileUsage - a.PagefileUsage));
    return installed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], std::atof(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "measure") == 0) return Measure(argv[2]);
    std::fprintf(stderr, "usage: velmhaven_init_memory write FOLDER MIB | measure FOLDER\n");
    return 2;
}
