// CodeDetour on host routines that really run in the simulated host.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/CodeDetour.h"
#include "framework/HostAccess.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/loader/SimulatedLoader.h"

using namespace hostsim;

namespace {

constexpr HostAddress kRoutine = world::Scratch + 0x1000;   // the detoured host routine
constexpr HostAddress kHook = world::Scratch + 0x2000;      // a recording routine used as the hook
constexpr HostAddress kCallee = world::Scratch + 0x3000;    // target of a leading call/jump

std::vector<uint8_t> BytesAt(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}
std::vector<uint8_t> HostBytesAt(HostAddress a, size_t n) { return BytesAt(HostBytes(a), n); }

uint32_t RelTarget(const uint8_t* insn) {
    uint32_t rel;
    std::memcpy(&rel, insn + 1, 4);
    return AddressOf(insn) + 5 + rel;
}

class CodeDetourTest : public testing::Test {
protected:
    void SetUp() override {
        static bool hooked = false;
        if (!hooked) {
            InstallRecordingImports(GetModuleHandleW(nullptr), "test");
            hooked = true;
        }
        BuildHostWorld();
        ClearLoaderLogs();
        PlacePrologueRoutine(kRoutine, "detoured");
        SetReturn(kRoutine, 0x1234);
        PlaceRoutine(kHook, "hook");
        PlaceRoutine(kCallee, "callee");
    }
};

CodeDetour* activeDetour = nullptr;

// A hook that runs the original body through the saved code and changes its result.
uint32_t __cdecl CallsSavedCode(uint32_t object) {
    using Original = uint32_t(__cdecl*)(uint32_t);
    return reinterpret_cast<Original>(activeDetour->savedCode)(object) + 1;
}

TEST_F(CodeDetourTest, HostCallArrivesInTheHookWithTheHostStackAndRegisters) {
    const std::vector<uint8_t> original = HostBytesAt(kRoutine, 6);
    CodeDetour detour(kRoutine, kRoutine + 6, reinterpret_cast<const void*>(kHook), false);

    std::vector<uint8_t> expected{0xE9, 0, 0, 0, 0, 0x90};
    const uint32_t rel = kHook - (kRoutine + 5);
    std::memcpy(&expected[1], &rel, 4);
    EXPECT_EQ(HostBytesAt(kRoutine, 6), expected);
    EXPECT_EQ(BytesAt(detour.savedCode, 6), original);
    EXPECT_EQ(detour.savedCode[6], 0xE9);
    EXPECT_EQ(RelTarget(detour.savedCode + 6), kRoutine + 6);

    const CpuRegs in = SentinelRegs();
    const RunResult r = HostCallRoutine(kRoutine, {0xAB0B3C7, 77}, in);
    const auto calls = CallsTo(kHook);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(CallsTo(kRoutine).empty()) << "the original body must not run by itself";
    const HostCall& c = calls[0];
    EXPECT_EQ(c.regs.esp, r.entryEsp);
    EXPECT_EQ(c.returnAddress, LandingAddress());
    EXPECT_EQ(c.args[0], 0xAB0B3C7u);
    EXPECT_EQ(c.args[1], 77u);
    for (auto field : {&CpuRegs::eax, &CpuRegs::ecx, &CpuRegs::edx, &CpuRegs::ebx, &CpuRegs::esi, &CpuRegs::edi,
                       &CpuRegs::ebp})
        EXPECT_EQ(c.regs.*field, in.*field);
}

TEST_F(CodeDetourTest, HookCallingSavedCodeRunsTheOriginalBodyAndKeepsCalleeSavedRegisters) {
    CodeDetour detour(kRoutine, kRoutine + 6, reinterpret_cast<const void*>(&CallsSavedCode), false);
    activeDetour = &detour;
    const CpuRegs in = SentinelRegs();
    const RunResult r = HostCallRoutine(kRoutine, {0x5EED}, in);
    activeDetour = nullptr;

    EXPECT_EQ(r.out.eax, 0x1235u);
    const auto calls = CallsTo(kRoutine);
    ASSERT_EQ(calls.size(), 1u) << "the copied prologue and the jump back reach the body";
    EXPECT_EQ(calls[0].args[0], 0x5EEDu);
    EXPECT_EQ(r.EspDelta(), 4) << "returns to the caller, which removes the argument";
    EXPECT_EQ(r.out.ebx, in.ebx);
    EXPECT_EQ(r.out.esi, in.esi);
    EXPECT_EQ(r.out.edi, in.edi);
    EXPECT_EQ(r.out.ebp, in.ebp);
}

struct LeadingBranch {
    const char* what;
    uint8_t opcode;
    int32_t length;
};

TEST_F(CodeDetourTest, LeadingCallOrJumpStillReachesItsTargetAndIsPutBackExactly) {
    const LeadingBranch cases[] = {{"call, 6-byte range", 0xE8, 6}, {"jump, 5-byte range", 0xE9, 5},
                                   {"call, 5-byte range", 0xE8, 5}};
    for (const LeadingBranch& c : cases) {
        SCOPED_TRACE(c.what);
        // E8/E9 to the callee, then ret (the instruction after the range for a 5-byte range).
        const uint32_t rel = kCallee - (kRoutine + 5);
        uint8_t* code = HostBytes(kRoutine);
        code[0] = c.opcode;
        std::memcpy(code + 1, &rel, 4);
        code[5] = 0x90;
        code[6] = 0xC3;
        const std::vector<uint8_t> original = HostBytesAt(kRoutine, static_cast<size_t>(c.length));
        ClearCalls();
        {
            auto detour = std::make_unique<CodeDetour>(kRoutine, kRoutine + static_cast<uint32_t>(c.length),
                                                       reinterpret_cast<const void*>(kHook), true);
            const uint8_t* block = detour->savedCode;
            EXPECT_EQ(block[0], c.opcode);
            EXPECT_EQ(RelTarget(block), kCallee);
            EXPECT_EQ(RelTarget(block + c.length), kRoutine + static_cast<uint32_t>(c.length));
            if (c.length == 5) {
                EXPECT_EQ(HostBytesAt(kRoutine + 5, 2), (std::vector<uint8_t>{0x90, 0xC3}));
            }

            // Running the block reaches the callee as the original instruction did.
            const RunResult r = HostCallRoutine(AddressOf(block), {});
            const auto calls = CallsTo(kCallee);
            ASSERT_EQ(calls.size(), 1u);
            if (c.opcode == 0xE8) {
                EXPECT_EQ(calls[0].returnAddress, AddressOf(block) + 5);
            } else {
                EXPECT_EQ(calls[0].returnAddress, LandingAddress());
            }
            EXPECT_EQ(r.EspDelta(), 4);
        }
        EXPECT_EQ(HostBytesAt(kRoutine, static_cast<size_t>(c.length)), original);
    }
}

TEST_F(CodeDetourTest, DestructionWithoutRestoreKeepsTheJumpAndReleasesTheBlock) {
    const int freesBefore = Counters("test").virtualFree;
    std::vector<uint8_t> patched;
    {
        CodeDetour detour(kRoutine, kRoutine + 6, reinterpret_cast<const void*>(kHook), false);
        patched = HostBytesAt(kRoutine, 6);
    }
    EXPECT_EQ(HostBytesAt(kRoutine, 6), patched);
    EXPECT_EQ(Counters("test").virtualFree, freesBefore + 1);
}

struct Refusal {
    const char* what;
    HostAddress start, end;
    int failAllocations;
    const char* message;
};

TEST_F(CodeDetourTest, RefusalsThrowTheirMessageAndLeaveNothingBehind) {
    const Refusal cases[] = {
        {"start after end", kRoutine + 1, kRoutine, 0, "Start address cannot exceed end address."},
        {"4-byte range", kRoutine, kRoutine + 4, 0, "Length cannot be less than 5 bytes."},
        {"empty range", kRoutine, kRoutine, 0, "Length cannot be less than 5 bytes."},
        {"allocation fails", kRoutine, kRoutine + 6, 1, "VirtualAlloc failure."},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLoaderLogs();
        const ImageSnapshot before = Snapshot();
        const int allocsBefore = Counters("test").virtualAlloc;
        Counters("test").virtualAllocFailuresLeft = c.failAllocations;
        try {
            CodeDetour detour(c.start, c.end, reinterpret_cast<const void*>(kHook), true);
            ADD_FAILURE() << "constructor returned";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        Counters("test").virtualAllocFailuresLeft = 0;
        EXPECT_EQ(Counters("test").virtualAlloc, allocsBefore) << "nothing allocated";
        EXPECT_TRUE(CodeWrites().empty());
        EXPECT_TRUE(Diff(before, Snapshot()).empty()) << "host untouched";
    }
}

}  // namespace
