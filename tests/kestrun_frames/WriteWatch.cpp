/*
 * Catches stores by page protection and an exception handler. A write to a read-only page faults,
 * the handler opens the page and sets the single-step flag, and the step exception after that one
 * instruction logs the new value and closes the page again. SetWatched comes first, then Arm and
 * Disarm around the code of interest; the log grows until Clear.
 */
#include "tests/kestrun_frames/WriteWatch.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "hostsim/host/HostCode.h"

namespace watch {
namespace {

constexpr uint32_t kPage = 0x1000;
constexpr DWORD kSingleStepFlag = 0x100;

std::vector<uint32_t> watched;
std::vector<uint32_t> pages;
// Room is reserved up front because the handler appends in the middle of a faulting store, where
// allocating could disturb the interrupted code. Clear keeps the capacity.
std::vector<Store> stores = [] {
    std::vector<Store> v;
    v.reserve(1 << 16);
    return v;
}();
bool armed = false;
uint32_t pendingAddress = 0;   // the store being stepped over, 0 if none
void* handler = nullptr;

bool OnWatchedPage(uint32_t a) {
    return std::find(pages.begin(), pages.end(), a & ~(kPage - 1)) != pages.end();
}

void Protect(uint32_t page, DWORD protection) {
    DWORD old = 0;
    VirtualProtect(reinterpret_cast<void*>(static_cast<uintptr_t>(page)), kPage, protection, &old);
}

LONG CALLBACK Handler(EXCEPTION_POINTERS* e) {
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    if (code == EXCEPTION_ACCESS_VIOLATION && armed && e->ExceptionRecord->NumberParameters >= 2 &&
        e->ExceptionRecord->ExceptionInformation[0] == 1) {
        const auto a = static_cast<uint32_t>(e->ExceptionRecord->ExceptionInformation[1]);
        if (!OnWatchedPage(a) || pendingAddress != 0) return EXCEPTION_CONTINUE_SEARCH;
        pendingAddress = a;
        Protect(a & ~(kPage - 1), PAGE_EXECUTE_READWRITE);
        e->ContextRecord->EFlags |= kSingleStepFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == EXCEPTION_SINGLE_STEP && pendingAddress != 0) {
        const uint32_t a = pendingAddress;
        pendingAddress = 0;
        e->ContextRecord->EFlags &= ~kSingleStepFlag;
        // Neighbours on a watched page fault as well and pass through unlogged. A byte stored at w
        // + 2 is logged under w with the whole word.
        for (uint32_t w : watched)
            if (a >= w && a < w + 4) {
                uint32_t value;
                std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(w)), 4);
                if (stores.size() < stores.capacity()) stores.push_back({w, value, hostsim::NextSequence()});
            }
        if (armed) Protect(a & ~(kPage - 1), PAGE_READONLY);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void SetWatched(const std::vector<uint32_t>& addresses) {
    // Must run while the old page list is still there, or those pages would stay read-only.
    Disarm();
    watched = addresses;
    pages.clear();
    for (uint32_t a : addresses)
        if (!OnWatchedPage(a)) pages.push_back(a & ~(kPage - 1));
}

void Arm() {
    if (!handler) handler = AddVectoredExceptionHandler(1, &Handler);
    // Set before the first page is closed, so that a store hitting it during the loop is already
    // handled.
    armed = true;
    for (uint32_t p : pages) Protect(p, PAGE_READONLY);
}

void Disarm() {
    armed = false;
    for (uint32_t p : pages) Protect(p, PAGE_EXECUTE_READWRITE);
}

const std::vector<Store>& Stores() { return stores; }
void Clear() { stores.clear(); }

}  // namespace watch
