/*
 * Loads a mod's DLL away from its preferred base and records what it asks of the host. Load checks
 * mod.ini and the PE header, reserves the preferred range, loads the DLL and then redirects some
 * of its imports to the Recording functions, which count or log a call before passing it on to
 * kernel32. Service calls go to serviceLog and code writes to codeLog; both take their number from
 * NextSequence, so the two logs can be put in one order. Logs, counters and currentMod are globals
 * without locks, shared by all loaded mods.
 */
#include "hostsim/ModLoader.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "framework/HostAccess.h"
#include "hostsim/HostCode.h"

namespace hostsim {
namespace {

std::vector<ServiceCall> serviceLog;
std::vector<CodeWrite> codeLog;
std::map<std::string, ModuleCounters> counters;
std::map<HMODULE, std::string> moduleNames;
// A service slot is not told who calls it, so the call is credited to the name set last. Load,
// Init, Frame and the destructor therefore set it before they enter the mod's code.
std::string currentMod;

// The real calls, taken from kernel32 itself: the program's own imports may be redirected.
template <class Fn>
Fn Kernel32(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}
const auto realGetCurrentProcess = Kernel32<HANDLE(WINAPI*)()>("GetCurrentProcess");
const auto realWriteProcessMemory =
    Kernel32<BOOL(WINAPI*)(HANDLE, LPVOID, LPCVOID, SIZE_T, SIZE_T*)>("WriteProcessMemory");
const auto realVirtualAlloc = Kernel32<LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD)>("VirtualAlloc");
const auto realVirtualFree = Kernel32<BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD)>("VirtualFree");

// Finds the module whose code holds the return address. The flags make Windows take the pointer as
// an address inside a module and leave the reference count alone, so a lookup cannot keep a DLL
// loaded. Code in an unregistered module gives "?".
std::string ModuleOf(const void* returnAddress) {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &m);
    auto it = moduleNames.find(m);
    return it == moduleNames.end() ? std::string("?") : it->second;
}

HANDLE WINAPI RecordingGetCurrentProcess() {
    // The return address has to be taken in this function, where it points into the calling
    // module; taken inside ModuleOf it would point back here.
    counters[ModuleOf(__builtin_return_address(0))].getCurrentProcess++;
    return realGetCurrentProcess();
}

BOOL WINAPI RecordingWriteProcessMemory(HANDLE process, LPVOID address, LPCVOID source, SIZE_T count,
                                        SIZE_T* written) {
    const std::string mod = ModuleOf(__builtin_return_address(0));
    counters[mod].writeProcessMemory++;
    CodeWrite w;
    w.module = mod;
    w.address = AddressOf(address);
    const auto* s = static_cast<const uint8_t*>(source);
    w.bytes.assign(s, s + count);
    w.before.resize(count);
    SIZE_T got = 0;
    // The old bytes must be read before the forwarded write replaces them. When they cannot be
    // read, before is left empty instead of holding zeros that look like real contents.
    if (!ReadProcessMemory(process, address, w.before.data(), count, &got)) w.before.clear();
    w.sequence = NextSequence();
    // Logged before the write is tried, so an entry shows an attempt and not that it succeeded.
    codeLog.push_back(std::move(w));
    return realWriteProcessMemory(process, address, source, count, written);
}

LPVOID WINAPI RecordingVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    ModuleCounters& c = counters[ModuleOf(__builtin_return_address(0))];
    // A forced failure is not counted in virtualAlloc. With 2 failures left, the next two calls
    // return null and the third allocates and counts 1.
    if (c.virtualAllocFailuresLeft > 0) {
        c.virtualAllocFailuresLeft--;
        return nullptr;
    }
    c.virtualAlloc++;
    return realVirtualAlloc(address, size, type, protect);
}

BOOL WINAPI RecordingVirtualFree(LPVOID address, SIZE_T size, DWORD type) {
    counters[ModuleOf(__builtin_return_address(0))].virtualFree++;
    return realVirtualFree(address, size, type);
}

// --- the services table ---------------------------------------------------------------

void RecordStart(uint32_t offset, const char* slot, uint8_t character, const void* record, size_t size) {
    ServiceCall c{};
    c.module = currentMod;
    c.slotOffset = offset;
    c.slot = slot;
    c.args[0] = character;
    c.args[1] = AddressOf(record);
    // The bytes are copied during the call, so later changes to the record do not show in the log.
    // A null record leaves args[1] at 0 and the copy empty.
    if (record) {
        const auto* p = static_cast<const uint8_t*>(record);
        c.record.assign(p, p + size);
    }
    c.sequence = NextSequence();
    serviceLog.push_back(std::move(c));
}

// The 4 is the slot's byte offset in the table, and 44 is how many bytes get copied, so a non-null
// record must be readable for that length.
void __cdecl SetCharacterStartSlot(uint8_t character, const void* record) {
    RecordStart(4, "SetCharacterStart", character, record, 44);
}

void __cdecl SetCharacterAltStartSlot(uint8_t character, const void* record) {
    RecordStart(12, "SetCharacterAltStart", character, record, 32);
}

void __cdecl SubstituteFileSlot(const char* gamePath, const char* replacementPath) {
    ServiceCall c{};
    c.module = currentMod;
    c.slotOffset = 52;
    c.slot = "SubstituteFile";
    c.args[0] = AddressOf(gamePath);
    c.args[1] = AddressOf(replacementPath);
    // A std::string cannot be assigned from a null pointer, so a null path leaves its text empty;
    // args still tells null from an empty path.
    if (gamePath) c.texts[0] = gamePath;
    if (replacementPath) c.texts[1] = replacementPath;
    c.sequence = NextSequence();
    serviceLog.push_back(std::move(c));
}

// Slots no mod is meant to call: record that one was called.
template <uint32_t Offset>
void __cdecl UnexpectedSlot() {
    // One function is made per offset, because a called function cannot tell which slot it was
    // reached through. Under __cdecl the caller clears the stack, so a call that passes arguments
    // still returns correctly.
    ServiceCall c{};
    c.module = currentMod;
    c.slotOffset = Offset;
    c.slot = "unexpected slot";
    c.sequence = NextSequence();
    serviceLog.push_back(std::move(c));
}

LoaderServices MakeServices() {
    LoaderServices s{};
    s.slot0 = reinterpret_cast<void*>(&UnexpectedSlot<0>);
    s.SetCharacterStart = &SetCharacterStartSlot;
    s.slot8 = reinterpret_cast<void*>(&UnexpectedSlot<8>);
    s.SetCharacterAltStart = &SetCharacterAltStartSlot;
    // Nine pointers of 4 bytes fill offsets 16 to 48, which puts the next slot, SubstituteFile, at
    // 52.
    void* others[9] = {
        reinterpret_cast<void*>(&UnexpectedSlot<16>), reinterpret_cast<void*>(&UnexpectedSlot<20>),
        reinterpret_cast<void*>(&UnexpectedSlot<24>), reinterpret_cast<void*>(&UnexpectedSlot<28>),
        reinterpret_cast<void*>(&UnexpectedSlot<32>), reinterpret_cast<void*>(&UnexpectedSlot<36>),
        reinterpret_cast<void*>(&UnexpectedSlot<40>), reinterpret_cast<void*>(&UnexpectedSlot<44>),
        reinterpret_cast<void*>(&UnexpectedSlot<48>)};
    std::memcpy(s.slots16to48, others, sizeof others);
    s.SubstituteFile = &SubstituteFileSlot;
    return s;
}

std::wstring Widen(const std::string& s) {
    // MultiByteToWideChar rejects a length of 0, so empty text returns early. Otherwise the first
    // call only measures; as the length is passed explicitly, no terminator is counted.
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

bool ReadPeHeader(const std::string& path, uint32_t& imageBase, uint32_t& imageSize, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS32 nt{};
    // The order of the tests matters: e_lfanew serves as a file offset only after the DOS
    // signature matched, and the NT fields are looked at only after the whole header was read.
    if (!f.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        !f.seekg(dos.e_lfanew) || !f.read(reinterpret_cast<char*>(&nt), sizeof nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE || nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386) {
        error = path + ": not a 32-bit x86 PE file";
        return false;
    }
    if (!(nt.FileHeader.Characteristics & IMAGE_FILE_DLL)) {
        error = path + ": not a DLL";
        return false;
    }
    // These come from the file because Load must reserve the range before the DLL is mapped.
    imageBase = nt.OptionalHeader.ImageBase;
    imageSize = nt.OptionalHeader.SizeOfImage;
    return true;
}

std::vector<std::string> ExportNames(HMODULE module) {
    std::vector<std::string> out;
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0) return out;
    auto* ex = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* names = reinterpret_cast<uint32_t*>(base + ex->AddressOfNames);
    // Only the name table is walked, so functions exported by ordinal alone do not appear.
    for (uint32_t i = 0; i < ex->NumberOfNames; ++i) out.emplace_back(reinterpret_cast<char*>(base + names[i]));
    return out;
}

}  // namespace

// This is the live log: a further call or ClearLoaderLogs can invalidate references to its
// elements.
const std::vector<ServiceCall>& ServiceCalls() { return serviceLog; }
const std::vector<CodeWrite>& CodeWrites() { return codeLog; }
// Counters and pending forced failures are kept.
void ClearLoaderLogs() {
    serviceLog.clear();
    codeLog.clear();
}
// An unknown name gets a zeroed entry, so failures can be set up before that module is loaded.
ModuleCounters& Counters(const std::string& module) { return counters[module]; }

int RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement, void** original) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return 0;
    int changed = 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (dll && _stricmp(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
        // The loader has overwritten the FirstThunk array with addresses, so names are read from
        // the original array. The two run in step: the third name belongs to the third address.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                           : d->FirstThunk));
        auto* iat = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++iat) {
            // An import by ordinal has no name to compare.
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            // Skipping a slot that already holds the replacement makes a repeated call return 0,
            // and keeps the replacement from being handed back as its own original.
            if (iat->u1.Function == AddressOf(replacement)) continue;
            if (original && !*original) *original = reinterpret_cast<void*>(static_cast<uintptr_t>(iat->u1.Function));
            DWORD old = 0;
            // The import table may lie on a read-only page, so the protection is lifted for the
            // write and then put back.
            VirtualProtect(&iat->u1.Function, 4, PAGE_READWRITE, &old);
            iat->u1.Function = AddressOf(replacement);
            VirtualProtect(&iat->u1.Function, 4, old, &old);
            ++changed;
        }
    }
    return changed;
}

void InstallRecordingImports(HMODULE module, const std::string& name) {
    // Registered before the redirects, so that the first recorded call already finds its name.
    // Functions the module looks up through GetProcAddress bypass these slots and are not
    // recorded.
    moduleNames[module] = name;
    RedirectImport(module, "kernel32.dll", "GetCurrentProcess", reinterpret_cast<void*>(&RecordingGetCurrentProcess));
    RedirectImport(module, "kernel32.dll", "WriteProcessMemory", reinterpret_cast<void*>(&RecordingWriteProcessMemory));
    RedirectImport(module, "kernel32.dll", "VirtualAlloc", reinterpret_cast<void*>(&RecordingVirtualAlloc));
    RedirectImport(module, "kernel32.dll", "VirtualFree", reinterpret_cast<void*>(&RecordingVirtualFree));
}

std::string FolderName(const std::string& folder) {
    const size_t slash = folder.find_last_of("\\/");
    // "mods\abc" gives "abc", while a trailing separator would give an empty name.
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string ModIni::Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

bool ReadModIni(const std::string& path, ModIni& out, std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = path + ": cannot open the manifest";
        return false;
    }
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
        // The split is at the first '=', so "Name=a=b" stores "a=b". Spaces are kept, and a
        // repeated key replaces the earlier value.
        out.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (out.Get("DLLFile").empty()) {
        error = path + ": no DLLFile key";
        return false;
    }
    return true;
}

const LoaderServices* Services() {
    // Built on first use and kept until the program ends, so the pointer stays valid for a mod
    // that stores it.
    static const LoaderServices services = MakeServices();
    return &services;
}

void SetCurrentModName(const std::string& name) { currentMod = name; }

std::unique_ptr<LoadedMod> LoadedMod::Load(const std::string& folder, std::string& error) {
    std::unique_ptr<LoadedMod> mod(new LoadedMod());
    mod->folder = folder;
    mod->name = FolderName(folder);
    if (!ReadModIni(folder + "\\mod.ini", mod->ini, error)) return nullptr;
    const std::string dll = folder + "\\" + mod->ini.Get("DLLFile");
    if (!ReadPeHeader(dll, mod->preferredBase, mod->imageSize, error)) return nullptr;

    // Occupy the preferred base so that Windows must relocate the mod.
    mod->reservation = realVirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(mod->preferredBase)),
                                    mod->imageSize, MEM_RESERVE, PAGE_NOACCESS);
    // LoadLibraryExW runs the DLL's entry code, so the name must be set by now.
    SetCurrentModName(mod->name);
    mod->module = LoadLibraryExW(Widen(dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!mod->module) {
        char text[64];
        std::snprintf(text, sizeof text, ": LoadLibrary failed (error %lu)", GetLastError());
        error = dll + text;
        return nullptr;
    }
    mod->loadedBase = AddressOf(mod->module);
    // The reservation may have failed, so the result is checked here. On any early return the
    // destructor undoes the steps already taken.
    if (mod->loadedBase == mod->preferredBase) {
        error = dll + ": loaded at its preferred base; could not exercise relocation";
        return nullptr;
    }
    // Import slots exist only once the DLL is mapped, so calls made by its entry code during
    // loading go unrecorded.
    InstallRecordingImports(mod->module, mod->name);
    mod->exports = ExportNames(mod->module);
    mod->info = static_cast<const ModDescriptor*>(mod->Symbol("SA2ModInfo"));
    mod->init = reinterpret_cast<InitFn>(mod->Symbol("Init"));
    mod->onFrame = reinterpret_cast<OnFrameFn>(mod->Symbol("OnFrame"));
    if (!mod->info || !mod->init) {
        error = dll + ": does not export SA2ModInfo and Init";
        return nullptr;
    }
    return mod;
}

LoadedMod::~LoadedMod() {
    // Null members show how far Load got, so a partly loaded mod can be destroyed too. The name is
    // set because FreeLibrary may run the DLL's exit code.
    if (module) {
        SetCurrentModName(name);
        FreeLibrary(module);
    }
    if (reservation) realVirtualFree(reservation, 0, MEM_RELEASE);
}

void LoadedMod::Init() {
    SetCurrentModName(name);
    // The mod receives a pointer into folder, valid only while this object lives and folder is
    // unchanged.
    init(folder.c_str(), Services());
}

void LoadedMod::Frame() {
    if (onFrame) {
        SetCurrentModName(name);
        onFrame();
    }
}

void* LoadedMod::Symbol(const char* symbol) const {
    return reinterpret_cast<void*>(GetProcAddress(module, symbol));
}

// With the DLL loaded at 0x10000000, address 0x10001234 gives 0x1234; an address below the base
// wraps to a large number.
uint32_t LoadedMod::Rva(const void* p) const { return AddressOf(p) - loadedBase; }

HMODULE LoadDataModule(std::string& error) {
    HMODULE m = LoadLibraryW(L"Data_DLL_orig.dll");
    if (!m) error = "cannot load Data_DLL_orig.dll from the program's folder";
    return m;
}

}  // namespace hostsim
