// A fresh simulated host, a session with its own recorder and a private copy of the built mod
// folder per test, with a garden file the writer made; the mod is loaded away from its
// preferred base.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostDataModule.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/worker/Session.h"
#include "velmhaven/LandTable.h"
#include "velmhaven/LandTableWriter.h"

// Five entries with objects (entry 3 flagged), both model kinds, a child; the objects count
// from distinct values so the hook's increments show.
LandDescription TestGarden();

class VelmhavenTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes Landtables\VelmGardenHero.sa2blvl into the test's mod folder.
    void WriteGarden(const std::vector<uint8_t>& bytes);
    void WriteGarden(const LandDescription& d) { WriteGarden(WriteLandFile(d, &layout)); }
    void Load();   // through the session, not yet initialised
    void Init();
    void LoadAndInit();
    void Unload();   // FreeLibrary, as the loader does at the end

    // The writes the mod made through the process-memory call, in order.
    std::vector<hostsim::CodeWrite> ModWrites() const;
    uint32_t Relay() const;       // target of the call written at 0x54D3F4
    uint32_t HookAddress() const; // routine address written at 0x54D3AB
    bool InImage(uint32_t address) const;

    static LandTable* HeroLandTable();   // objLandTableHero of the data module, or null

    std::filesystem::path root;
    std::string folder;      // the mod folder, as the loader gets it
    std::string symbolFile;  // the DLL's debug file: the shipped DLL carries no symbol table
    std::vector<uint8_t> garden;
    LandLayout layout;
    std::unique_ptr<hostsim::RecordedSession> recorded;
    hostsim::LoadedMod* mod = nullptr;   // null when not loaded
    uint8_t savedHero[32] = {};
    LandTable* savedHeroAt = nullptr;
};

std::vector<uint8_t> Bytes(const void* p, size_t n);
