#include "hostsim/loader/Leftovers.h"

#include <algorithm>
#include <set>

#include "framework/HostAccess.h"
#include "hostsim/loader/RecordingKernel32.h"
#include "hostsim/record/Recorder.h"

namespace hostsim {
namespace {

// ntdll's, which kernel32 does not export.
struct ThreadBasics {
    LONG exitStatus;
    void* teb;
    void* clientId[2];
    ULONG_PTR affinity;
    LONG priority, basePriority;
};
using NtGetNextThreadFn = LONG(WINAPI*)(HANDLE, HANDLE, ACCESS_MASK, ULONG, ULONG, HANDLE*);
using NtQueryInformationThreadFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr int kThreadBasicInformation = 0;
constexpr int kThreadStartAddress = 9;   // ThreadQuerySetWin32StartAddress

const auto ntGetNextThread = RealExport<NtGetNextThreadFn>(L"ntdll.dll", "NtGetNextThread");
const auto ntQueryInformationThread = RealExport<NtQueryInformationThreadFn>(L"ntdll.dll", "NtQueryInformationThread");

struct Item {
    LeftRunning what;
    bool IsTimer() const { return what.kind == "timer"; }
    DWORD thread = 0;
    HANDLE handle = nullptr;      // the thread's, or the vectored handler's
    void* previous = nullptr;     // the filter before the mod's
    HANDLE queue = nullptr;       // the timer's
    DWORD period = 0;
    bool held = false;            // suspended or put off before the unload
};

struct Image {
    std::string mod;
    uint32_t base = 0, size = 0;
    bool loaded = true;
};

// The one registry of the process; the threads that fault read it.
struct Registry {
    CRITICAL_SECTION lock;
    bool begun = false;
    std::set<DWORD> host;         // the host's own threads
    std::vector<Item> items;
    std::vector<Image> images;    // latest last
    uint64_t sequence = 0;        // the order things appeared in
    HANDLE newestThread = nullptr;   // the last thread a look found
    Registry() { InitializeCriticalSection(&lock); }
} registry;

struct Locked {
    Locked() { EnterCriticalSection(&registry.lock); }
    ~Locked() { LeaveCriticalSection(&registry.lock); }
};

constexpr LONG kNoMoreEntries = static_cast<LONG>(0x8000001A);

// The process's threads that began after newest (all of them when it is null), each with a
// handle the caller closes; newest becomes the last of them. The threads are listed in the
// order they began, so that one call tells that none began since the last look (a thread
// whose handle is held stays listed after it ends); a list that cannot go on from newest is
// read whole.
std::vector<std::pair<DWORD, HANDLE>> ThreadsSince(HANDLE& newest) {
    std::vector<std::pair<DWORD, HANDLE>> out;
    HANDLE at = newest, next = nullptr;
    LONG status;
    while ((status = ntGetNextThread(GetCurrentProcess(), at, THREAD_ALL_ACCESS, 0, 0, &next)) == 0) {
        out.push_back({GetThreadId(next), next});
        at = next;
    }
    if (status != kNoMoreEntries && newest) {
        for (auto& t : out) CloseHandle(t.second);
        CloseHandle(newest);
        newest = nullptr;
        return ThreadsSince(newest);
    }
    if (!out.empty()) {
        if (newest) CloseHandle(newest);
        DuplicateHandle(GetCurrentProcess(), out.back().second, GetCurrentProcess(), &newest, 0, FALSE, DUPLICATE_SAME_ACCESS);
    }
    return out;
}

uint32_t StartAddress(HANDLE thread) {
    void* start = nullptr;
    ntQueryInformationThread(thread, kThreadStartAddress, &start, sizeof start, nullptr);
    return AddressOf(start);
}

bool Alive(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }

bool InNtdll(uint32_t address) {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(address)), &m);
    return m && m == GetModuleHandleW(L"ntdll.dll");
}

// Whether a suspended thread would run into [base, base + size): where it stands, what its
// registers hold, or a word of its stack in use.
bool LeadsInto(HANDLE thread, uint32_t base, uint32_t size) {
    CONTEXT c{};
    c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    if (!GetThreadContext(thread, &c)) return false;
    // A thread that has not begun holds its routine and argument in registers.
    for (const DWORD r : {c.Eip, c.Eax, c.Ebx, c.Ecx, c.Edx, c.Esi, c.Edi, c.Ebp})
        if (r - base < size) return true;
    ThreadBasics basics{};
    if (ntQueryInformationThread(thread, kThreadBasicInformation, &basics, sizeof basics, nullptr) != 0) return false;
    const auto stackBase = reinterpret_cast<uintptr_t>(static_cast<NT_TIB*>(basics.teb)->StackBase);
    for (uintptr_t a = c.Esp & ~uintptr_t{3}; a + 4 <= stackBase; a += 4)
        if (*reinterpret_cast<const uint32_t*>(a) - base < size) return true;
    return false;
}

void Add(const std::string& mod, const char* kind, uint32_t address, Item item) {
    item.what.mod = mod;
    const EventTag now = ActiveRecorder().Now();
    item.what.step = now.step;
    item.what.frame = now.frame;
    item.what.kind = kind;
    item.what.address = address;
    const Locked locked;
    item.what.sequence = ++registry.sequence;
    registry.items.push_back(std::move(item));
}

}  // namespace

void NoteThreads(const EventTag& step) {
    const Locked locked;
    std::vector<std::pair<DWORD, HANDLE>> now = ThreadsSince(registry.newestThread);
    // A thread that had not begun yet when it was first seen has no start address then.
    for (Item& i : registry.items)
        if (i.thread && !i.what.address) i.what.address = StartAddress(i.handle);
    for (auto& [id, handle] : now) {
        const bool known = registry.host.count(id) ||
                           std::any_of(registry.items.begin(), registry.items.end(),
                                       [&](const Item& i) { return i.thread == id && Alive(i.handle); });
        if (!registry.begun || known) {
            if (!registry.begun) registry.host.insert(id);
            CloseHandle(handle);
            continue;
        }
        Item item;
        item.what.mod = step.mod;
        item.what.step = step.step;
        item.what.frame = step.frame;
        item.what.kind = "thread";
        item.what.address = StartAddress(handle);
        item.thread = id;
        item.handle = handle;
        item.what.sequence = ++registry.sequence;
        registry.items.push_back(std::move(item));
    }
    registry.begun = true;
}

std::vector<std::string> ModsWithThreads() {
    std::set<std::string> mods;
    const Locked locked;
    // A thread pool's worker that the system started while a mod's step ran runs the system's
    // code, not the mod's: it makes no mod's thread alive.
    for (const Item& i : registry.items)
        if (i.thread && Alive(i.handle) && !InNtdll(i.what.address)) mods.insert(i.what.mod);
    return {mods.begin(), mods.end()};
}

std::string ThreadOwner(DWORD thread, uint32_t address, std::string& startedIn) {
    const Locked locked;
    for (const Item& i : registry.items)
        if (i.thread == thread) {
            startedIn = StepName(i.what.step, i.what.entry);
            return i.what.mod;
        }
    startedIn.clear();
    for (auto it = registry.images.rbegin(); it != registry.images.rend(); ++it)
        if (address - it->base < it->size) return it->mod;
    return "";
}

void NoteHostThread(DWORD thread) {
    const Locked locked;
    registry.host.insert(thread);
}

void NoteModImage(const std::string& mod, uint32_t base, uint32_t size) {
    const Locked locked;
    registry.images.push_back({mod, base, size});
}

bool InModImage(uint32_t address) {
    const Locked locked;
    return std::any_of(registry.images.begin(), registry.images.end(),
                       [&](const Image& i) { return i.loaded && address - i.base < i.size; });
}

void NoteVectoredHandler(const std::string& mod, void* handle, void* handler) {
    Item item;
    item.handle = handle;
    Add(mod, "vectored exception handler", AddressOf(handler), std::move(item));
}

void ForgetVectoredHandler(void* handle) {
    const Locked locked;
    auto& items = registry.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item& i) { return !i.thread && !i.IsTimer() && i.handle == handle && handle; }),
                items.end());
}

void NoteFilter(const std::string& mod, void* filter, void* previous) {
    {
        // A mod that sets a filter again keeps the one it replaced first; putting that back
        // leaves nothing.
        const Locked locked;
        for (auto it = registry.items.begin(); it != registry.items.end(); ++it)
            if (it->what.mod == mod && it->what.kind == "unhandled-exception filter") {
                if (it->previous == filter) registry.items.erase(it);
                else it->what.address = AddressOf(filter);
                return;
            }
    }
    Item item;
    item.previous = previous;
    Add(mod, "unhandled-exception filter", AddressOf(filter), std::move(item));
}

void NoteTimer(const std::string& mod, HANDLE queue, HANDLE timer, void* callback, DWORD period) {
    Item item;
    item.handle = timer;
    item.queue = queue;
    item.period = period;
    Add(mod, "timer", AddressOf(callback), std::move(item));
}

void ForgetTimers(HANDLE queue, HANDLE timer) {
    const Locked locked;
    auto& items = registry.items;
    auto deleted = [&](const Item& i) { return i.IsTimer() && (i.handle == timer || (!timer && i.queue == queue)); };
    items.erase(std::remove_if(items.begin(), items.end(), deleted), items.end());
}

void HoldBeforeUnload(const std::string& mod) {
    const Locked locked;
    // The timers first: the timer queue's own thread may be among the mod's, and must not be
    // suspended while it holds the queue.
    for (Item& i : registry.items)
        if (i.what.mod == mod && i.IsTimer())
            i.held = ChangeTimerQueueTimer(i.queue, i.handle, INFINITE - 1, 0);
    // Threads of the thread pool (which start in ntdll) run the mod's code only through its
    // timers and work items; suspending one could stop the pool itself.
    for (Item& i : registry.items)
        if (i.what.mod == mod && i.thread && Alive(i.handle) && !InNtdll(i.what.address))
            i.held = SuspendThread(i.handle) != static_cast<DWORD>(-1);
}

std::vector<LeftRunning> ReleaseAfterUnload(const std::string& mod, uint32_t base, uint32_t size) {
    std::vector<LeftRunning> out;
    const Locked locked;
    for (Image& i : registry.images)
        if (i.base == base) i.loaded = false;
    auto into = [&](uint32_t a) { return a - base < size; };
    // Timers and handlers before the threads: a pool thread is looked at once nothing can send
    // it into the image again.
    std::stable_partition(registry.items.begin(), registry.items.end(), [](const Item& i) { return !i.thread; });
    for (Item& i : registry.items) {
        if (i.what.mod != mod) continue;
        LeftRunning& w = i.what;
        if (i.IsTimer()) {
            w.atUnload = true;   // DeleteTimerQueueTimer through the mod's import forgets it
            w.intoImage = into(w.address);
            if (w.intoImage) RealDeleteTimerQueueTimer(i.queue, i.handle, nullptr);
            else if (i.held) ChangeTimerQueueTimer(i.queue, i.handle, i.period, i.period);
        } else if (w.kind == "unhandled-exception filter") {
            auto* current = RealSetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(i.previous));
            w.atUnload = AddressOf(reinterpret_cast<void*>(current)) == w.address;
            w.intoImage = w.atUnload && into(w.address);
            if (!w.intoImage) RealSetUnhandledExceptionFilter(current);
        } else if (!i.thread) {
            w.atUnload = true;   // RemoveVectoredExceptionHandler through the mod's import forgets it
            w.intoImage = into(w.address);
            if (w.intoImage) RealRemoveVectoredExceptionHandler(i.handle);
        } else {
            if (!w.address) w.address = StartAddress(i.handle);
            w.atUnload = Alive(i.handle);
            if (w.atUnload && !i.held) i.held = SuspendThread(i.handle) != static_cast<DWORD>(-1);
            w.intoImage = w.atUnload && i.held && LeadsInto(i.handle, base, size);
            if (w.intoImage) TerminateThread(i.handle, 0);
            else if (i.held) ResumeThread(i.handle);
            // What goes on is the host's own from now on.
            if (w.atUnload && !w.intoImage) registry.host.insert(i.thread);
            CloseHandle(i.handle);
            // A thread of the thread pool that its timers started is the pool's, unless it
            // would still run into the image.
            if (!w.intoImage && InNtdll(w.address)) continue;
        }
        out.push_back(w);
    }
    auto& items = registry.items;
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Item& i) { return i.what.mod == mod; }), items.end());
    std::sort(out.begin(), out.end(), [](const LeftRunning& a, const LeftRunning& b) { return a.sequence < b.sequence; });
    return out;
}

}  // namespace hostsim
