#include "framework/CodeDetour.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "framework/HostAccess.h"
#include "framework/Patch.h"

namespace {

bool IsRelCallOrJump(uint8_t opcode) { return opcode == 0xE8 || opcode == 0xE9; }

int32_t ReadRel32(const uint8_t* insn) {
    int32_t r;
    std::memcpy(&r, insn + 1, 4);
    return r;
}

}  // namespace

CodeDetour::CodeDetour(HostAddress start_, HostAddress end, const void* hook_, bool restoreOnDestroy_)
    : start(start_), hook(hook_), savedCode(nullptr), length(0), restoreOnDestroy(restoreOnDestroy_) {
    if (start > end) throw std::runtime_error("Start address cannot exceed end address.");
    if (end - start < 5) throw std::runtime_error("Length cannot be less than 5 bytes.");
    length = static_cast<int32_t>(end - start);

    savedCode = static_cast<uint8_t*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(length) + 5,
                                                   MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (savedCode == nullptr) throw std::runtime_error("VirtualAlloc failure.");

    std::memcpy(savedCode, &HostRef<uint8_t>(start), static_cast<size_t>(length));

    // The detour puts its range back itself (the destructor), so its writes stay out of the
    // library's record of patches.
    const UnrecordedPatches own;

    // Only a leading E8/E9 rel32 depends on where it sits; re-aim it from the block.
    const uint32_t block = AddressOf(savedCode);
    if (IsRelCallOrJump(savedCode[0])) {
        const uint32_t target = start + 5u + static_cast<uint32_t>(ReadRel32(savedCode));
        if (savedCode[0] == 0xE8) PatchCall(block, target);
        else PatchJump(block, target);
    }
    PatchJump(block + static_cast<uint32_t>(length), end);
    PatchNops(start, static_cast<size_t>(length));
    PatchJump(start, AddressOf(hook));
}

CodeDetour::~CodeDetour() {
    if (savedCode == nullptr) return;
    const UnrecordedPatches own;
    if (restoreOnDestroy) {
        auto* original = new uint8_t[static_cast<size_t>(length)];
        std::memcpy(original, savedCode, static_cast<size_t>(length));
        if (IsRelCallOrJump(original[0])) {
            // Undo the re-aiming: the block's instruction targets T; at start it needs T - (start + 5).
            const uint32_t block = AddressOf(savedCode);
            const uint32_t target = block + 5u + static_cast<uint32_t>(ReadRel32(original));
            const uint32_t rel = Rel32(start, target);
            std::memcpy(original + 1, &rel, 4);
        }
        PatchBytes(start, original, static_cast<size_t>(length));
        delete[] original;
    }
    VirtualFree(savedCode, 0, MEM_RELEASE);
}
