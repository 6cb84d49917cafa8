// The patch primitives, run on the simulated host's code range.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/CodeDetour.h"
#include "framework/Patch.h"
#include "hostsim/host/HostCode.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/host/HostWorld.h"
#include "hostsim/loader/SimulatedLoader.h"

using hostsim::Host;
using hostsim::HostBytes;

namespace {

constexpr HostAddress kScratch = hostsim::world::Scratch;   // free host memory for these tests

std::vector<uint8_t> BytesAt(HostAddress a, size_t n) { return {HostBytes(a), HostBytes(a) + n}; }

class PatchTest : public testing::Test {
protected:
    void SetUp() override {
        static bool hooked = false;
        if (!hooked) {
            hostsim::InstallRecordingImports(GetModuleHandleW(nullptr), "test");
            hooked = true;
        }
        hostsim::BuildHostWorld();
        hostsim::ClearLoaderLogs();
    }
};

struct RelCase {
    const char* what;
    void (*patch)(HostAddress, uint32_t);
    HostAddress site;
    uint32_t target;
    std::vector<uint8_t> expected;
};

TEST_F(PatchTest, CallsAndJumpsEncodeTheirDisplacementFromTheSite) {
    const RelCase cases[] = {
        {"call forward", PatchCall, 0x54CF9D, 0x6FE430, {0xE8, 0x8E, 0x14, 0x1B, 0x00}},
        {"call 16 bytes below", PatchCall, kScratch + 0x100, kScratch + 0xF0, {0xE8, 0xEB, 0xFF, 0xFF, 0xFF}},
        {"jump 16 bytes below", PatchJump, kScratch + 0x100, kScratch + 0xF0, {0xE9, 0xEB, 0xFF, 0xFF, 0xFF}},
        {"jump to itself", PatchJump, kScratch, kScratch, {0xE9, 0xFB, 0xFF, 0xFF, 0xFF}},
    };
    for (const RelCase& c : cases) {
        SCOPED_TRACE(c.what);
        hostsim::ClearLoaderLogs();
        c.patch(c.site, c.target);
        EXPECT_EQ(BytesAt(c.site, 5), c.expected);
        ASSERT_EQ(hostsim::CodeWrites().size(), 1u) << "one process-memory write per patch";
        EXPECT_EQ(hostsim::CodeWrites()[0].address, c.site);
        EXPECT_EQ(hostsim::CodeWrites()[0].bytes, c.expected);
    }
}

TEST_F(PatchTest, ValueBytesAndNopsWriteExactlyTheirBytesInOneWrite) {
    std::memset(HostBytes(kScratch), 0xCC, 16);
    PatchValue(kScratch + 1, 0x0000E040);
    PatchNops(kScratch + 8, 3);
    const uint8_t raw[] = {0x12, 0x34};
    PatchBytes(kScratch + 13, raw, 2);
    EXPECT_EQ(BytesAt(kScratch, 16), (std::vector<uint8_t>{0xCC, 0x40, 0xE0, 0x00, 0x00, 0xCC, 0xCC, 0xCC, 0x90,
                                                           0x90, 0x90, 0xCC, 0xCC, 0x12, 0x34, 0xCC}));
    ASSERT_EQ(hostsim::CodeWrites().size(), 3u);
    EXPECT_EQ(hostsim::CodeWrites()[1].bytes.size(), 3u);

    // A long NOP run is still one write.
    PatchNops(kScratch + 0x100, 300);
    EXPECT_EQ(hostsim::CodeWrites().size(), 4u);
    EXPECT_EQ(BytesAt(kScratch + 0x100, 300), std::vector<uint8_t>(300, 0x90));
    EXPECT_EQ(Host<uint8_t>(kScratch + 0x100 + 300), 0);
}

TEST_F(PatchTest, TheProcessHandleIsFetchedOnceForManyPatches) {
    for (int i = 0; i < 20; ++i) PatchNops(kScratch + static_cast<uint32_t>(i), 1);
    PatchCall(kScratch + 0x40, kScratch);
    EXPECT_EQ(hostsim::Counters("test").getCurrentProcess, 1);
    EXPECT_EQ(hostsim::CodeWrites().size(), 21u);
}

TEST_F(PatchTest, HostCodeIsReadOnlyYetPatchable) {
    // As in a mapped executable, a plain store into host code would fault; the patch works.
    MEMORY_BASIC_INFORMATION mbi{};
    VirtualQuery(HostBytes(0x54CF9D), &mbi, sizeof mbi);
    EXPECT_EQ(mbi.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
    PatchCall(0x54CF9D, 0x6FE430);
    EXPECT_EQ(Host<uint8_t>(0x54CF9D + 1), 0x8E);
    VirtualQuery(HostBytes(0x54CF9D), &mbi, sizeof mbi);
    EXPECT_EQ(mbi.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
}

TEST_F(PatchTest, UndoPutsBackOnlyWhatStillHoldsThisLibrarysBytesNewestFirst) {
    // Patches of earlier tests are still on record and would replay into this fresh host.
    UndoHostChanges();
    hostsim::BuildHostWorld();
    hostsim::PlacePrologueRoutine(kScratch + 0x200, "detoured");
    const std::vector<uint8_t> original = BytesAt(kScratch, 0x300);
    const std::vector<uint8_t> call = BytesAt(0x54CF9D, 5);

    PatchNops(kScratch, 8);
    PatchJump(kScratch, kScratch + 0x40);        // over the NOPs: undone first, then the NOPs
    PatchValue(kScratch + 0x20, 0x11223344);
    PatchValue(kScratch + 0x30, 0x55667788);     // then changed by another writer
    PatchCall(0x54CF9D, 0x6FE430);
    const CodeDetour detour(kScratch + 0x200, kScratch + 0x206, HostBytes(kScratch + 0x100), false);
    const std::vector<uint8_t> detoured = BytesAt(kScratch + 0x200, 6);
    const uint8_t other[4] = {9, 9, 9, 9};
    hostsim::WriteHost(kScratch + 0x30, other, 4);

    hostsim::ClearLoaderLogs();
    UndoHostChanges();
    std::vector<uint8_t> expected = original;
    std::memcpy(&expected[0x30], other, 4);
    std::memcpy(&expected[0x200], detoured.data(), 6);   // a detour puts back its own range
    EXPECT_EQ(BytesAt(kScratch, 0x300), expected);
    EXPECT_EQ(BytesAt(0x54CF9D, 5), call);
    EXPECT_EQ(hostsim::CodeWrites().size(), 4u) << "one write per patch undone; the other writer's range is left";

    hostsim::ClearLoaderLogs();
    UndoHostChanges();
    EXPECT_TRUE(hostsim::CodeWrites().empty()) << "nothing is undone twice";
}

TEST_F(PatchTest, RecordedDataStoresAreUndoneWithThePatchesByPlainStores) {
    UndoHostChanges();
    hostsim::BuildHostWorld();
    const HostAddress data = kScratch + 0x400;
    std::memset(HostBytes(data), 0xAB, 32);
    const std::vector<uint8_t> original = BytesAt(data, 32);
    const std::vector<uint8_t> call = BytesAt(0x54CF9D, 5);

    const uint8_t record[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    StoreHostData(HostBytes(data), record, sizeof record);
    EXPECT_EQ(BytesAt(data, 16), std::vector<uint8_t>(record, record + 16));
    StoreHost(Host<uint32_t>(data + 4), 0x11223344u);    // over the record: undone first
    PatchCall(0x54CF9D, 0x6FE430);
    StoreHost(Host<uint32_t>(data + 20), 0x55667788u);   // then changed by another writer
    Host<uint32_t>(data + 20) = 0x99999999u;
    ASSERT_EQ(hostsim::CodeWrites().size(), 1u) << "a data store is no process-memory write";

    hostsim::ClearLoaderLogs();
    UndoHostChanges();
    std::vector<uint8_t> expected = original;
    std::memset(&expected[20], 0x99, 4);
    EXPECT_EQ(BytesAt(data, 32), expected);
    EXPECT_EQ(BytesAt(0x54CF9D, 5), call);
    EXPECT_EQ(hostsim::CodeWrites().size(), 1u) << "only the code patch goes through the process-memory write";
}

}  // namespace
