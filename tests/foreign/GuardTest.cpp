// What the guard makes of mod code that ends the process, lets an exception escape or leaves a
// first vectored handler behind, and what a mod leaves running or reserved. The test program
// stands in for a mod: its own imports are the recording ones.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "framework/HostAccess.h"
#include "hostsim/loader/Leftovers.h"
#include "hostsim/loader/ModGuard.h"
#include "hostsim/loader/PeImage.h"
#include "hostsim/loader/RecordingKernel32.h"

namespace {

using hostsim::Fault;
using hostsim::GuardedCall;

// Three seconds for each guarded call. The calls here return or fault at once, so reaching the
// limit would itself be a failure.
constexpr unsigned kLimitMs = 3000;

// Routes this program's own imports through the recording ones under the name "test". The
// allocation test asks for its counters and its leftover blocks by that same name, so the two must
// agree.
class Guard : public testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test on a new fixture object; the static flag outlives them, so
        // the imports are replaced once per process.
        static bool hooked = false;
        if (!hooked) {
            hostsim::InstallRecordingImports(GetModuleHandleW(nullptr), "test");
            hooked = true;
        }
    }
};

using TerminateFn = BOOL(WINAPI*)(HANDLE, UINT);

struct EndingCase {
    const char* what;
    std::function<void()> call;
    // The code Fault must carry. The ways of ending the process that give a status share one code,
    // so the status itself, such as 7 or 9, shows only in the text of kind.
    uint32_t code;
    std::string kind;
};

TEST_F(Guard, ACallThatWouldEndTheProcessOrLetAnExceptionEscapeIsLeftAsAFault) {
    const EndingCase cases[] = {
        {"ExitProcess", [] { ExitProcess(7); }, hostsim::kEndedProcessCode,
         "ended the process with status 7: the game would have closed"},
        {"TerminateProcess of its own process", [] { TerminateProcess(GetCurrentProcess(), 9); },
         hostsim::kEndedProcessCode, "ended the process with status 9: the game would have closed"},
        {"TerminateProcess looked up by name",
         [] {
             // A pointer from GetProcAddress does not go through this program's import entry for
             // TerminateProcess, so this covers a route the direct call above does not.
             auto terminate = reinterpret_cast<TerminateFn>(
                 reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "TerminateProcess")));
             terminate(GetCurrentProcess(), 4);
         },
         hostsim::kEndedProcessCode, "ended the process with status 4: the game would have closed"},
        {"the C runtime's exit", [] { std::exit(2); }, hostsim::kEndedProcessCode,
         "ended the process with status 2: the game would have closed"},
        {"abort", [] { std::abort(); }, hostsim::kAbortCode,
         "called abort (a C++ exception no handler of its own caught ends there): the game would have closed"},
        {"another compiler's C++ throw", [] { RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr); },
         0xE06D7363, "C++ exception no handler of its own caught"},
        {"a software exception", [] { RaiseException(0xE0004321, 0, 0, nullptr); }, 0xE0004321,
         "exception no handler of its own caught"},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Fault> f = GuardedCall(c.call, kLimitMs);
        // ASSERT rather than EXPECT, because the checks after it dereference the fault.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->code, c.code);
        EXPECT_EQ(hostsim::FaultKind(*f, kLimitMs), c.kind);
        // Counts runs because a missing fault alone would not show that the second call was made:
        // a guard that skipped it would report none either.
        int ran = 0;
        EXPECT_FALSE(GuardedCall([&] { ++ran; }, kLimitMs).has_value()) << "the guard works on after it";
        EXPECT_EQ(ran, 1);
    }
}

constexpr DWORD kOwnCode = 0xE0001111;

// Claims its own code alone and passes on the rest. Continuing makes RaiseException return to its
// caller, which is how the guarded call gets to set after.
LONG CALLBACK HandleOwnCode(EXCEPTION_POINTERS* e) {
    return e->ExceptionRecord->ExceptionCode == kOwnCode ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

// Matches codes whose top two bits are both set, the error severity. An access violation,
// 0xC0000005, gives 0xC0000000 and is continued; a breakpoint, 0x80000003, gives 0x80000000 and is
// passed on. Continuing with the context unchanged runs the faulting instruction again.
LONG CALLBACK ContinueEveryFault(EXCEPTION_POINTERS* e) {
    return (e->ExceptionRecord->ExceptionCode & 0xC0000000u) == 0xC0000000u ? EXCEPTION_CONTINUE_EXECUTION
                                                                             : EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(Guard, AnExceptionTheCallHandlesItselfIsNoFault) {
    void* handler = AddVectoredExceptionHandler(1, &HandleOwnCode);
    bool after = false;
    const std::optional<Fault> f = GuardedCall(
        [&] {
            RaiseException(kOwnCode, 0, 0, nullptr);
            after = true;
        },
        kLimitMs);
    RemoveVectoredExceptionHandler(handler);
    EXPECT_FALSE(f.has_value());
    EXPECT_TRUE(after) << "the call went on past its own exception";
}

TEST_F(Guard, AFirstHandlerThatContinuesEveryFaultDoesNotKeepAFaultFromTheGuard) {
    // Through the recording import, as a mod adds it; it would send the null write back to
    // itself for ever.
    void* handler = AddVectoredExceptionHandler(1, &ContinueEveryFault);
    // volatile keeps the compiler from dropping the null write.
    const std::optional<Fault> f = GuardedCall([] { *static_cast<volatile int*>(nullptr) = 1; }, kLimitMs);
    // Removed before the ASSERT, which leaves the test when it fails and would keep this handler
    // in place for later tests.
    RemoveVectoredExceptionHandler(handler);
    ASSERT_TRUE(f.has_value());
    // The code matters as well as the fault: had the handler won, the write would repeat until the
    // time limit, and that is not an access violation.
    EXPECT_EQ(f->code, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION)) << hostsim::FaultKind(*f, kLimitMs);
}

TEST_F(Guard, AModIsRefusedMoreThanItMayHoldAndWhatItNeverReleasedIsReleasedWithItsSize) {
    // Compared as a difference below, so refusals counted earlier in the process do not matter.
    const int refused = hostsim::Counters("test").virtualAllocRefused;
    // Two blocks of 256 MB reach 512 MB exactly and both must succeed, so the limit itself is
    // still allowed. They are only reserved, which takes address space but no memory.
    void* a = VirtualAlloc(nullptr, 256u << 20, MEM_RESERVE, PAGE_NOACCESS);
    void* b = VirtualAlloc(nullptr, 256u << 20, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(VirtualAlloc(nullptr, 64u << 10, MEM_RESERVE, PAGE_NOACCESS), nullptr) << "beyond 512 MB";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(hostsim::Counters("test").virtualAllocRefused, refused + 1);
    ASSERT_TRUE(VirtualFree(b, 0, MEM_RELEASE));
    void* c = VirtualAlloc(nullptr, 64u << 10, MEM_RESERVE, PAGE_NOACCESS);
    EXPECT_NE(c, nullptr) << "a released block no longer counts";

    // The first block and the small one are left: 268435456 + 65536 = 268500992 bytes. The block
    // freed above must not be listed.
    const std::vector<hostsim::Allocation> left = hostsim::ReleaseBlocksLeftBy("test");
    uint64_t bytes = 0;
    for (const hostsim::Allocation& l : left) bytes += l.size;
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(bytes, (256u << 20) + (64u << 10));
    // Looks at the address itself, since the returned list alone would not prove that the block
    // was given back.
    MEMORY_BASIC_INFORMATION m{};
    VirtualQuery(a, &m, sizeof m);
    EXPECT_EQ(m.State, static_cast<DWORD>(MEM_FREE)) << "released for the host";
    EXPECT_TRUE(hostsim::ReleaseBlocksLeftBy("test").empty());
}

// Shared by the test and RunUntilStopped; volatile makes the loop read it anew on each pass.
volatile LONG stop = 0;

// Signals before it loops, so the test acts on a thread that is already inside this routine.
DWORD WINAPI RunUntilStopped(void* started) {
    SetEvent(started);
    while (!stop) Sleep(1);
    return 0;
}

struct ThreadCase {
    const char* what;
    bool intoImage;   // the range given as the released image holds the thread's code
};

TEST_F(Guard, AThreadThatWouldRunIntoTheReleasedImageIsEndedAndOneThatWouldNotGoesOn) {
    // The range of this program's own image, which holds RunUntilStopped; it plays the released
    // image in the first case.
    const uint32_t base = AddressOf(GetModuleHandleW(nullptr));
    const uint32_t size = hostsim::ImageSize(GetModuleHandleW(nullptr));
    const ThreadCase cases[] = {{"its code in the image", true}, {"its code elsewhere", false}};
    // A range nothing points into, as the released image of the second case.
    void* nowhere = hostsim::RealVirtualAlloc(nullptr, 64u << 10, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(nowhere, nullptr);
    // Notes the threads that exist already under an empty tag, before the one of interest starts,
    // so that the next note has only the new thread to credit to its mod.
    hostsim::NoteThreads({});
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.what);
        stop = 0;
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(nullptr, 0, &RunUntilStopped, started, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(started, INFINITE);
        // The thread uses the event only once, to signal it, so the handle can go after the wait.
        CloseHandle(started);
        hostsim::EventTag step;
        step.mod = "threads";
        step.step = hostsim::StepKind::Init;
        hostsim::NoteThreads(step);
        EXPECT_EQ(hostsim::ModsWithThreads(), std::vector<std::string>{"threads"});

        // This call and the next stand on either side of an unload. No DLL is unloaded here, so
        // the range given to the second call is what differs between the cases.
        hostsim::HoldBeforeUnload("threads");
        const std::vector<hostsim::LeftRunning> left =
            c.intoImage ? hostsim::ReleaseAfterUnload("threads", base, size)
                        : hostsim::ReleaseAfterUnload("threads", AddressOf(nowhere), 64u << 10);
        // The thread is reported in both cases, whether it is ended or goes on.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].kind, "thread");
        EXPECT_EQ(left[0].step, hostsim::StepKind::Init);
        EXPECT_EQ(left[0].address, AddressOf(reinterpret_cast<void*>(&RunUntilStopped)));
        EXPECT_TRUE(left[0].atUnload);
        EXPECT_EQ(left[0].intoImage, c.intoImage);
        EXPECT_TRUE(hostsim::ModsWithThreads().empty());
        if (c.intoImage) {
            // A wait of 0 only asks for the present state, so the thread must have ended by the
            // time ReleaseAfterUnload returned.
            EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "ended";
        } else {
            EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "resumed, still running";
            stop = 1;
            // The timeout above would also hold for a suspended thread. Only one that really runs
            // can see stop and return, so this wait proves that it was resumed.
            EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        }
        CloseHandle(thread);
    }
    hostsim::RealVirtualFree(nowhere, 0, MEM_RELEASE);
}

// Waits for the event so that the fault comes only after the test has noted the thread as the
// mod's; an earlier fault would have no mod to be credited to.
DWORD WINAPI FaultWhenTold(void* told) {
    WaitForSingleObject(told, INFINITE);
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}

TEST_F(Guard, AFaultOfAModsThreadIsThatModsAndEndsThatThreadAlone) {
    GuardedCall([] {}, kLimitMs);   // the guard's handler is in place
    hostsim::NoteThreads({});
    HANDLE told = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, &FaultWhenTold, told, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    hostsim::EventTag step;
    step.mod = "faulty";
    step.step = hostsim::StepKind::OnFrame;
    hostsim::NoteThreads(step);
    SetEvent(told);
    // The wait returns because the faulting thread has ended, and the test running on shows that
    // the process did not end with it.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    const std::vector<hostsim::ThreadFault> faults = hostsim::TakeThreadFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].mod, "faulty");
    EXPECT_EQ(faults[0].startedIn, "OnFrame");
    EXPECT_EQ(faults[0].fault.code, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    const uint32_t routine = AddressOf(reinterpret_cast<void*>(&FaultWhenTold));
    // The subtraction is unsigned, so one comparison checks both bounds: an address 0x10 into the
    // routine gives 0x10 and passes, while one just below it wraps to a huge number and fails.
    EXPECT_LT(faults[0].fault.address - routine, 0x40u) << "in the thread's routine";
    EXPECT_TRUE(hostsim::TakeThreadFaults().empty()) << "taken once";
    // An empty range is enough, as the thread has already ended; it is still listed, with atUnload
    // false.
    const std::vector<hostsim::LeftRunning> left = hostsim::ReleaseAfterUnload("faulty", 0, 0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].atUnload) << "it ended when it faulted";
    CloseHandle(thread);
    CloseHandle(told);
}

}  // namespace
