#include "tests/velmhaven/VelmhavenFixture.h"

#include <cstring>
#include <fstream>

#include "framework/HostAccess.h"

namespace fs = std::filesystem;

uint32_t SymbolRva(const std::string& dllPath, const std::string& symbol) {
    std::ifstream f(dllPath, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(IMAGE_DOS_HEADER)) return 0;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, file.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, file.data() + dos.e_lfanew, sizeof nt);
    const size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    const uint32_t table = nt.FileHeader.PointerToSymbolTable, count = nt.FileHeader.NumberOfSymbols;
    if (table == 0 || table + count * 18ull > file.size()) return 0;
    const char* strings = file.data() + table + count * 18;
    for (uint32_t i = 0; i < count; ++i) {
        const char* s = file.data() + table + i * 18;
        uint32_t zeros, longName, value;
        std::memcpy(&zeros, s, 4);
        std::memcpy(&longName, s + 4, 4);
        std::memcpy(&value, s + 8, 4);
        int16_t section;
        std::memcpy(&section, s + 12, 2);
        const std::string name = zeros == 0 ? std::string(strings + longName) : std::string(s, strnlen(s, 8));
        if (name == symbol && section > 0) {
            IMAGE_SECTION_HEADER h;
            std::memcpy(&h, file.data() + sections + (section - 1) * sizeof h, sizeof h);
            return h.VirtualAddress + value;
        }
        i += static_cast<uint8_t>(s[17]);
    }
    return 0;
}

LandDescription TestGarden() {
    LandDescription d;
    d.format = LandFormatVariant2;
    d.formatModelCount = -1;
    LandModelDesc list;
    list.kind = LandModelKind::List;
    LandModelDesc basic;
    basic.meshSetCount = 2;
    d.models = {list, basic, basic, list, basic};
    d.objects = {{0, 5, -1, 10}, {1, -1, -1, 20}, {2, -1, -1, 0x7FFFFFFE}, {3, -1, -1, 40}, {4, -1, -1, 50},
                 {0, -1, -1, 60}};
    d.entries = {{0, kFormatModelFlag}, {1, 0x1}, {2, 0x2}, {3, kFormatModelFlag | 0x5}, {4, 0x9}};
    d.textureName = "file_tex";
    d.textureListWord = 0x1234;
    return d;
}

std::vector<uint8_t> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

LandTable* VelmhavenTest::HeroLandTable() {
    HMODULE data = GetModuleHandleW(L"Data_DLL_orig");
    return data ? reinterpret_cast<LandTable*>(GetProcAddress(data, "objLandTableHero")) : nullptr;
}

void VelmhavenTest::SetUp() {
    hostsim::BuildHostWorld();
    hostsim::ClearLoaderLogs();
    hostsim::ClearCalls();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    root = fs::temp_directory_path() / ("velmhaven_test_" + name);
    fs::remove_all(root);
    fs::create_directories(root / "velmhaven" / "Landtables");
    for (const char* file : {"velmhaven.dll", "mod.ini"})
        fs::copy_file(fs::path(VELMHAVEN_DIR) / file, root / "velmhaven" / file);
    folder = (root / "velmhaven").string();
    symbolFile = VELMHAVEN_SYMBOLS;
    // Init overwrites the data module's land table; every test starts from the host's own.
    savedHeroAt = HeroLandTable();
    ASSERT_NE(savedHeroAt, nullptr);
    std::memcpy(savedHero, savedHeroAt, sizeof savedHero);
}

void VelmhavenTest::TearDown() {
    mod.reset();
    if (LandTable* hero = HeroLandTable(); hero && hero == savedHeroAt) std::memcpy(hero, savedHero, sizeof savedHero);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void VelmhavenTest::WriteGarden(const std::vector<uint8_t>& bytes) {
    garden = bytes;
    ASSERT_TRUE(SaveLandFile((root / "velmhaven" / "Landtables" / "VelmGardenHero.sa2blvl").string(), bytes));
}

void VelmhavenTest::LoadAndInit() {
    std::string error;
    mod = hostsim::LoadedMod::Load(folder, error);
    ASSERT_TRUE(mod) << error;
    ASSERT_NE(mod->loadedBase, mod->preferredBase);
    mod->Init();
}

std::vector<hostsim::CodeWrite> VelmhavenTest::ModWrites() const {
    std::vector<hostsim::CodeWrite> out;
    for (const hostsim::CodeWrite& w : hostsim::CodeWrites())
        if (w.module == "velmhaven") out.push_back(w);
    return out;
}

uint32_t VelmhavenTest::Relay() const {
    const uint8_t* p = hostsim::HostBytes(host::garden::RelayCallSite);
    uint32_t rel;
    std::memcpy(&rel, p + 1, 4);
    return p[0] == 0xE8 ? host::garden::RelayCallSite + 5 + rel : 0;
}

uint32_t VelmhavenTest::HookAddress() const { return hostsim::Host<uint32_t>(host::garden::TableHookOperand); }

bool VelmhavenTest::InImage(uint32_t address) const {
    return mod && address >= mod->loadedBase && address - mod->loadedBase < mod->imageSize;
}
