/*
 * Writes bytes into host memory and remembers what they replaced, so that the changes can be taken
 * back. Calls, jumps, values and NOP runs all end in PatchBytes, which logs a write inside the
 * host image unless an UnrecordedPatches object is alive. StoreHostData logs its plain stores in
 * the same list, and UndoHostChanges walks that list backwards and empties it.
 */
#include "framework/Patch.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// One handle per library, fetched on the first write and never closed.
HANDLE processHandle;
bool haveHandle = false;

HANDLE CurrentProcess() {
    if (!haveHandle) {
        processHandle = GetCurrentProcess();
        haveHandle = true;
    }
    return processHandle;
}

#pragma pack(push, 1)
// Without the packing, rel32 would be aligned to offset 4 and the instruction would take 8 bytes.
struct RelInstruction {   // E8/E9 xxxxxxxx: CALL/JMP site+5+xxxxxxxx
    uint8_t opcode;
    uint32_t rel32;
};
#pragma pack(pop)
static_assert(sizeof(RelInstruction) == 5);

struct PatchRecord {
    HostAddress address;
    std::vector<uint8_t> before, after;
    bool code;   // through the process-memory write; otherwise a plain store
};

std::vector<PatchRecord>& Record() {
    static std::vector<PatchRecord> record;
    return record;
}
// A count, not a flag, so that recording resumes only when the outermost guard ends.
int unrecorded = 0;

// Subtracting from ImageEnd avoids the wraparound that address + count could have. Five bytes at
// 0x1DFFFFE fail, as only 2 remain.
bool InHostImage(HostAddress address, size_t count) {
    return address >= host::ImageStart && address < host::ImageEnd && count <= host::ImageEnd - address;
}

void PatchRel(HostAddress site, uint8_t opcode, uint32_t target) {
    const RelInstruction insn{opcode, Rel32(site, target)};
    PatchBytes(site, &insn, sizeof insn);
}

}  // namespace

void PatchBytes(HostAddress address, const void* source, size_t count) {
    if (unrecorded == 0 && InHostImage(address, count)) {
        const auto* old = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
        const auto* now = static_cast<const uint8_t*>(source);
        // The old bytes have to be copied before the write below replaces them.
        Record().push_back({address, {old, old + count}, {now, now + count}, true});
    }
    // The result is deliberately not examined: a failed write leaves the host as it was.
    WriteProcessMemory(CurrentProcess(), reinterpret_cast<void*>(static_cast<uintptr_t>(address)),
                       source, count, nullptr);
}

void PatchCall(HostAddress site, uint32_t target) { PatchRel(site, 0xE8, target); }

void PatchJump(HostAddress site, uint32_t target) { PatchRel(site, 0xE9, target); }

void PatchValue(HostAddress address, uint32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);   // little-endian on this target
    PatchBytes(address, bytes, sizeof bytes);
}

void PatchNops(HostAddress address, size_t count) {
    // The longest run in use is a detoured range; keep the buffer on the stack for short ones.
    uint8_t local[64];
    if (count <= sizeof local) {
        std::memset(local, 0x90, count);
        PatchBytes(address, local, count);
        return;
    }
    auto* heap = new uint8_t[count];
    std::memset(heap, 0x90, count);
    PatchBytes(address, heap, count);
    delete[] heap;
}

void StoreHostData(void* address, const void* source, size_t count) {
    const auto* old = static_cast<const uint8_t*>(address);
    const auto* now = static_cast<const uint8_t*>(source);
    Record().push_back({static_cast<HostAddress>(reinterpret_cast<uintptr_t>(address)), {old, old + count},
                        {now, now + count}, false});
    std::memcpy(address, source, count);
}

void UndoHostChanges() {
    std::vector<PatchRecord>& record = Record();
    // Keeps PatchBytes from appending to the list during the walk, which could invalidate the
    // iterators.
    const UnrecordedPatches undoing;
    // If one site went from A to B to C, the newest record restores B, which then matches the
    // older record and lets it restore A. Oldest first would stop at B.
    for (auto it = record.rbegin(); it != record.rend(); ++it) {
        auto* now = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(it->address));
        if (std::memcmp(now, it->after.data(), it->after.size()) != 0) continue;
        if (it->code) PatchBytes(it->address, it->before.data(), it->before.size());
        else std::memcpy(now, it->before.data(), it->before.size());
    }
    record.clear();
}

UnrecordedPatches::UnrecordedPatches() { ++unrecorded; }
UnrecordedPatches::~UnrecordedPatches() { --unrecorded; }
