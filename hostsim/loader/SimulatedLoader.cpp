/*
 * Turns a mod folder into a loaded DLL whose Init and OnFrame can be called. Load reads mod.ini
 * and checks the DLL as a plain file before Windows maps it, so a bad layout ends in a message and
 * not in running code. What the mod does is attributed through the active recorder's current name,
 * which Load, Init, Frame and Release set before they enter the DLL. A LoadedMod owns the module
 * and the address reservation: a move hands both on, and Release gives them back.
 */
#include "hostsim/loader/SimulatedLoader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <utility>

#include "framework/HostAccess.h"
#include "hostsim/loader/CodePages.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/loader/RecordingFileOpens.h"

namespace hostsim {
namespace {

// The match is exact, case included. The pointer leads into exports and is good only while that
// vector is unchanged.
const PeExport* FindExport(const std::vector<PeExport>& exports, const std::string& name) {
    auto it = std::find_if(exports.begin(), exports.end(), [&](const PeExport& e) { return e.name == name; });
    return it == exports.end() ? nullptr : &*it;
}

// The rva of an export the loader reads or calls: length bytes of it in one section of the
// image. An error names it when it lies elsewhere; none when it is not exported.
Result<uint32_t> ExportAddress(const PeLayout& layout, const std::vector<PeExport>& exports, const std::string& name,
                               uint32_t length) {
    const PeExport* e = FindExport(exports, name);
    // 0 means not exported, which is no error here: Load decides which exports are required.
    if (!e) return 0u;
    // A forwarded export's rva leads to a text naming another DLL's function, not to code or data
    // that could be used here.
    if (e->forwarded || !InSection(layout, e->rva, length)) {
        char rva[16];
        std::snprintf(rva, sizeof rva, "0x%X", e->rva);
        return Error{name + "'s address (rva " + rva + ", " + std::to_string(length) + " bytes) lies outside the image's sections"};
    }
    return e->rva;
}

// An export of another case than name: what a modder most likely meant.
const PeExport* ExportOfOtherCase(const std::vector<PeExport>& exports, const std::string& name) {
    auto it = std::find_if(exports.begin(), exports.end(), [&](const PeExport& e) {
        // The sizes are compared first because std::equal reads as many characters of name as
        // e.name has. The casts keep negative char values away from tolower, which is undefined
        // for them.
        return e.name.size() == name.size() && std::equal(e.name.begin(), e.name.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    });
    return it == exports.end() ? nullptr : &*it;
}

// The exports the loader needs that a DLL lacks, each named alone, with a near miss if any.
std::string MissingExportsText(const std::vector<PeExport>& exports, bool noInfo, bool noInit) {
    std::string s = noInfo && noInit ? "exports neither SA2ModInfo nor Init"
                    : noInfo         ? "does not export SA2ModInfo"
                                     : "does not export Init";
    const std::pair<const char*, bool> needed[] = {{"SA2ModInfo", noInfo}, {"Init", noInit}};
    // A DLL that exports SA2ModInfo and init gives "does not export Init; it exports init, but
    // export names are matched with their case". An export that is present is not searched for
    // again.
    for (const auto& [name, missing] : needed)
        if (const PeExport* other = missing ? ExportOfOtherCase(exports, name) : nullptr)
            s += "; it exports " + other->name + ", but export names are matched with their case";
    return s;
}

// The DLLs in a mod's folder, by name, for a DLLFile that names none of them.
std::vector<std::string> DllsIn(const std::string& folder) {
    std::vector<std::string> dlls;
    std::error_code error;
    // With an error code given, a folder that cannot be opened yields the end iterator, so the
    // list is empty and nothing is thrown.
    for (std::filesystem::directory_iterator it(PathOfUtf8(folder), error), end; !error && it != end; it.increment(error)) {
        std::wstring extension = it->path().extension().wstring();
        for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
        if (extension == L".dll" && it->is_regular_file(error)) dlls.push_back(Utf8OfWide(it->path().filename().wstring()));
    }
    // Directory order is not specified; sorting keeps the message the same from run to run.
    std::sort(dlls.begin(), dlls.end());
    return dlls;
}

std::string MissingDllText(const std::string& folder, const std::string& dllFile) {
    const std::vector<std::string> dlls = DllsIn(folder);
    std::string s = InFolder(folder, "mod.ini") + ": DLLFile names " + dllFile + ", a file that is not there; ";
    if (dlls.empty()) return s + "the folder holds no DLL";
    s += dlls.size() == 1 ? "the DLL in the folder is " : "the DLLs in the folder are ";
    for (size_t i = 0; i < dlls.size(); ++i) s += (i ? ", " : "") + dlls[i];
    return s;
}

}  // namespace

void ClearLoaderLogs() {
    ClearServiceCalls();
    ClearCodeWrites();
    ClearFileOpens();
}

// Each early return destroys mod, whose destructor frees the module and the reservation if they
// were taken by then, so no failure path needs its own cleanup.
Result<LoadedMod> LoadedMod::Load(const std::string& folder) {
    LoadedMod mod;
    mod.folder = folder;
    mod.name = FolderName(folder);
    Result<ModIni> ini = ReadModIni(InFolder(folder, "mod.ini"));
    if (!ini) return Error{ini.error()};
    mod.ini = std::move(*ini);
    const std::optional<std::string> ansi = AnsiOfUtf8(folder);
    if (!ansi)
        return Error{folder + ": its path has no form in the ANSI code page (" + std::to_string(AnsiCodePage()) +
                     "), in which Init gets its folder"};
    mod.initFolder = *ansi;
    mod.dllPath = InFolder(folder, mod.ini.Get("DLLFile"));
    // Holds mod by reference, so it may only be used once dllPath is set, and only inside this
    // call.
    auto fail = [&](const std::string& what) { return Result<LoadedMod>(Error{mod.dllPath + ": " + what}); };
    std::error_code missing;
    if (!std::filesystem::exists(PathOfUtf8(mod.dllPath), missing)) return Error{MissingDllText(folder, mod.ini.Get("DLLFile"))};
    const std::unique_ptr<ByteSource> file = OpenFileSource(mod.dllPath);
    if (!file) return fail("cannot be opened as a file");
    const Result<PeLayout> layout = ReadPeLayout(*file);
    if (!layout) return fail(layout.error());
    const Result<PeExports> exports = ReadPeExports(*file, *layout);
    if (!exports) return fail(exports.error());
    // The whole descriptor must lie in one section because it is read through info later. A
    // function's length is not known, so only its first byte is checked.
    const Result<uint32_t> info = ExportAddress(*layout, exports->named, "SA2ModInfo", sizeof(ModDescriptor));
    const Result<uint32_t> init = ExportAddress(*layout, exports->named, "Init", 1);
    const Result<uint32_t> onFrame = ExportAddress(*layout, exports->named, "OnFrame", 1);
    // OnFrame is optional: a missing one is 0 and passes, but one that is exported with a bad
    // address still fails the load.
    for (const Result<uint32_t>* r : {&info, &init, &onFrame})
        if (!*r) return fail(r->error());
    if (!*info || !*init) return fail(MissingExportsText(exports->named, !*info, !*init));
    mod.preferredBase = layout->imageBase;
    mod.imageSize = layout->imageSize;
    mod.named_ = exports->named;
    for (const PeExport& e : mod.named_) mod.exports.push_back(e.name);
    mod.exportName = exports->dllName;

    // Occupy the preferred base so that Windows must relocate the mod.
    mod.reservation = RealVirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(mod.preferredBase)), mod.imageSize,
                                       MEM_RESERVE, PAGE_NOACCESS);
    // Loading runs the DLL's entry point, so the mod is made current first.
    SetCurrentModName(mod.name);
    mod.module = LoadLibraryExW(WideOfUtf8(mod.dllPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!mod.module) return fail("LoadLibrary failed (error " + std::to_string(GetLastError()) + ")");
    mod.loadedBase = AddressOf(mod.module);
    // The reservation's result is not tested, since it also fails when something else already
    // occupies the range, and that forces relocation too. Comparing the bases settles it either
    // way.
    if (mod.loadedBase == mod.preferredBase) return fail("loaded at its preferred base; could not exercise relocation");
    // Both redirections need the mapped image, and must be in place before Init runs for its calls
    // to be recorded.
    InstallRecordingImports(mod.module, mod.name);
    RecordFileOpens(mod.module);
    // Rvas become addresses by adding the base Windows chose: rva 0x3010 in an image loaded at
    // 0x5A000000 is 0x5A003010.
    mod.info = reinterpret_cast<const ModDescriptor*>(static_cast<uintptr_t>(mod.loadedBase + *info));
    mod.init = reinterpret_cast<InitFn>(static_cast<uintptr_t>(mod.loadedBase + *init));
    if (*onFrame) mod.onFrame = reinterpret_cast<OnFrameFn>(static_cast<uintptr_t>(mod.loadedBase + *onFrame));
    return mod;
}

// The members' default initializers run first, so the Release inside the assignment finds a null
// module and reservation and frees nothing.
LoadedMod::LoadedMod(LoadedMod&& other) noexcept { *this = std::move(other); }

LoadedMod& LoadedMod::operator=(LoadedMod&& other) noexcept {
    if (this == &other) return *this;
    // Must come before name is overwritten: Release attributes the unloading to the mod that is
    // leaving.
    Release();
    name = std::move(other.name);
    folder = std::move(other.folder);
    initFolder = std::move(other.initFolder);
    dllPath = std::move(other.dllPath);
    ini = std::move(other.ini);
    // Nulling the source's handle keeps its destructor from freeing the module that now belongs
    // here; the reservation below is treated the same way.
    module = std::exchange(other.module, nullptr);
    preferredBase = other.preferredBase;
    loadedBase = other.loadedBase;
    imageSize = other.imageSize;
    exports = std::move(other.exports);
    exportName = std::move(other.exportName);
    info = std::exchange(other.info, nullptr);
    named_ = std::move(other.named_);
    init = std::exchange(other.init, nullptr);
    onFrame = std::exchange(other.onFrame, nullptr);
    reservation = std::exchange(other.reservation, nullptr);
    return *this;
}

LoadedMod::~LoadedMod() { Release(); }

// Running it twice is harmless, as each handle is nulled when it is given up. info, init and
// onFrame are left dangling, so a caller must destroy or overwrite them, as the destructor and the
// move assignment do.
void LoadedMod::Release() {
    if (module) {
        // FreeLibrary can run the DLL's entry point once more, so the mod has to be current again.
        SetCurrentModName(name);
        FreeLibrary(std::exchange(module, nullptr));
    }
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (reservation) RealVirtualFree(std::exchange(reservation, nullptr), 0, MEM_RELEASE);
}

// Needs a mod that came from Load and has not been moved from, since init is not tested for null.
// Nothing is caught here: a fault in the mod reaches the caller.
void LoadedMod::Init() {
    SetCurrentModName(name);
    init(initFolder.c_str(), Services());
}

// Without an OnFrame nothing happens, and the recorder's current mod stays as it was.
void LoadedMod::Frame() {
    if (onFrame) {
        SetCurrentModName(name);
        onFrame();
    }
}

void* LoadedMod::Symbol(const char* symbol) const {
    const PeExport* e = FindExport(named_, symbol);
    if (!e) return nullptr;
    // GetProcAddress follows the forwarding to the other DLL, so the address returned can lie
    // outside this image.
    if (e->forwarded) return reinterpret_cast<void*>(GetProcAddress(module, symbol));
    return reinterpret_cast<void*>(static_cast<uintptr_t>(loadedBase + e->rva));
}

// Unsigned subtraction: with a base of 0x5A000000, 0x5A001234 gives 0x1234, but an address below
// the base wraps to a large number. Contains tells whether the result means anything.
uint32_t LoadedMod::Rva(const void* p) const { return AddressOf(p) - loadedBase; }

}  // namespace hostsim
