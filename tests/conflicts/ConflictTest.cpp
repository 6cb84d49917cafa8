// Two mods that write the same host bytes are reported, with both mods and what each wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "framework/HostAccess.h"
#include "hostsim/report/Conflicts.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/worker/Run.h"

using namespace hostsim;

namespace {

const std::string kDist = DIST_DIR;

const Conflict* ConflictAt(const std::vector<Conflict>& conflicts, HostAddress address) {
    for (const Conflict& c : conflicts)
        if (address >= c.start && address - c.start < c.length) return &c;
    return nullptr;
}

TEST(Conflicts, APatchOfAnotherModsCallSiteIsReportedWithBothWriters) {
    const CombinedRun run =
        RunTogether({kDist + "/velmhaven", std::string(TEST_DIST_DIR) + "/conflicting"}, DefaultPlayScript());
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    const ByteOwners owners = Owners(run);
    const std::vector<Conflict> conflicts = Conflicts(owners);
    const Conflict* c = ConflictAt(conflicts, 0x54CF9D);
    ASSERT_NE(c, nullptr);
    // Both write the whole 5-byte call; velmhaven aims it at 0x6FE430, the test mod at 0x6FE000.
    EXPECT_EQ(c->start, 0x54CF9Du);
    EXPECT_EQ(c->length, 5u);
    ASSERT_EQ(c->writers.size(), 2u);
    EXPECT_EQ(c->writers[0].mod, "velmhaven");
    EXPECT_EQ(c->writers[1].mod, "conflicting");
    EXPECT_TRUE(c->writers[0].code);
    EXPECT_TRUE(c->writers[1].code);
    EXPECT_NE(c->writers[0].bytes, c->writers[1].bytes);

    // velmhaven's other call sites are its alone.
    EXPECT_EQ(ConflictAt(conflicts, 0x54CFEE + 1), nullptr);
    EXPECT_EQ(owners.at(0x54CFEE + 1).size(), 1u);

    // Both patch it in Init, velmhaven first: the host keeps the test mod's call.
    const ConflictHistory h = History(run, *c);
    ASSERT_EQ(h.together.size(), 1u);
    EXPECT_EQ(h.together[0].when, StepKind::Init);
    ASSERT_EQ(h.together[0].steps.size(), 2u);
    EXPECT_EQ(h.together[0].steps[0].mod, "velmhaven");
    EXPECT_EQ(h.together[0].steps[1].before, h.together[0].steps[0].after);
    EXPECT_EQ(h.together[0].steps[1].after, c->writers[1].bytes);
    EXPECT_TRUE(h.togetherFrames.empty());
}

TEST(Conflicts, EachConflictIsOneFieldWithTheFramesBothWriteItAndWhatTheHostKeeps) {
    // Both lift or clamp the camera height in stage 31; kestrun's camera-lock routine, which
    // the host runs after the mods' OnFrame, writes it last. The script plays twice, so the
    // host places the camera again between the mods' writes.
    std::vector<FrameState> script = DefaultPlayScript();
    for (const FrameState& f : DefaultPlayScript()) script.push_back(f);
    const CombinedRun run = RunTogether({kDist + "/kestrun", kDist + "/velmorb"}, script);
    ASSERT_TRUE(run.errors.empty());
    const std::vector<Conflict> conflicts = Conflicts(Owners(run));
    const HostAddress height = AddressOf(&HostRef(host::Camera).y);
    const Conflict* c = ConflictAt(conflicts, height);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->start, height);
    EXPECT_EQ(c->length, sizeof(float));
    for (const Conflict& other : conflicts) EXPECT_LE(other.length, sizeof(HostCameraRecord::y)) << other.start;

    const ConflictHistory h = History(run, *c);
    ASSERT_FALSE(h.togetherFrames.empty());
    int frames = 0, placed = 0;
    for (const ConflictMoment& m : h.together) {
        frames += m.last - m.first + 1;
        ASSERT_GE(m.steps.size(), 2u);
        EXPECT_EQ(run.frames[static_cast<size_t>(m.first - 1)].stage, 31);
        EXPECT_EQ(m.steps.back().mod, "kestrun");
        EXPECT_EQ(m.steps.back().step, StepKind::HostEntry);
        EXPECT_EQ(m.steps.back().entry, "routine named \"LockCam\"");
        // Each write starts from what the one before it left, the first of a frame from what
        // the host holds then (the script places the camera in some frames).
        for (size_t i = 1; i < m.steps.size(); ++i) EXPECT_EQ(m.steps[i].before, m.steps[i - 1].after);
        const FrameState& state = run.frames[static_cast<size_t>(m.first - 1)];
        if (state.setCamera) {
            float before;
            std::memcpy(&before, m.steps[0].before.data(), sizeof before);
            EXPECT_EQ(before, state.cameraY) << "frame " << m.first;
            ++placed;
        }
        bool velmorb = false;
        for (const ConflictStep& s : m.steps) velmorb = velmorb || s.mod == "velmorb";
        EXPECT_TRUE(velmorb);
    }
    EXPECT_EQ(frames, static_cast<int>(h.togetherFrames.size()));
    EXPECT_EQ(placed, 2);
}

TEST(Conflicts, ModsThatShareNoBytesHaveNone) {
    const CombinedRun run = RunTogether({kDist + "/velmhaven", kDist + "/velmorb"}, DefaultPlayScript());
    ASSERT_TRUE(run.errors.empty());
    const ByteOwners owners = Owners(run);
    EXPECT_TRUE(Conflicts(owners).empty());
    EXPECT_FALSE(owners.empty());
}

TEST(Conflicts, AValueWrittenOverAPartlyEqualOneBelongsToItsWriterWhole) {
    // The camera lift takes the height from 400.0 (00 00 C8 43) up by 1.9 a frame and never
    // past 512: the high byte keeps its value, but every store wrote the whole float.
    const CombinedRun run = RunTogether({kDist + "/velmorb"}, DefaultPlayScript());
    ASSERT_TRUE(run.errors.empty());
    const ByteOwners owners = Owners(run);
    const HostAddress height = AddressOf(&HostRef(host::Camera).y);
    for (uint32_t i = 0; i < sizeof(float); ++i) {
        ASSERT_EQ(owners.count(height + i), 1u) << "byte " << i;
        EXPECT_EQ(owners.at(height + i).at(0).mod, "velmorb");
    }
}

TEST(Conflicts, WhatTheHostReachesThroughEachModsPointersIsItsOwn) {
    // Each mod hands the host records in memory of its own: velmhaven the land table's entries,
    // kestrun sequence tables and roster names, velmorb start records. Each is changed by its
    // owner alone, so none is a conflict, but every kind of them is followed.
    const CombinedRun run = RunTogether({kDist + "/velmhaven", kDist + "/kestrun", kDist + "/velmorb"}, DefaultPlayScript());
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    std::map<std::string, std::string> initBy;   // path -> the mod whose Init changed it
    std::string paths;
    for (const StepRecord& s : run.steps)
        for (const ReachedChange& c : s.reached) {
            if (s.step == StepKind::Init) initBy[c.path] = s.mod;
            paths += s.mod + " " + StepName(s.step, s.entry) + ": " + c.path + "\n";
        }
    const std::pair<const char*, const char*> expected[] = {
        {"objLandTableHero", "velmhaven"},
        {"objLandTableHero.entries[0]", "velmhaven"},
        {"objLandTableHero.entries[0].object", "velmhaven"},
        {"host sequence records[0].table", "kestrun"},
        {"host sequence records[4].table.entries", "kestrun"},
        {"roster entry 0x0158D770.name", "kestrun"},
        {"roster entry 0x010EE0E8.name", "kestrun"},
        {"the loader's SetCharacterStart record of character 3", "velmorb"},
        {"the loader's SetCharacterAltStart record of character 3", "velmorb"}};
    for (const auto& [path, mod] : expected) {
        auto it = initBy.find(path);
        ASSERT_NE(it, initBy.end()) << path << " not reached; changes:\n" << paths;
        EXPECT_EQ(it->second, mod) << path;
    }
    EXPECT_TRUE(ReachedConflicts(run).empty()) << ReachedConflicts(run).front().path;
}

}  // namespace

namespace {

// A step of mod that changed one host byte at address while the threads of threads ran.
StepRecord ByteStep(const std::string& mod, HostAddress address, uint8_t value, std::vector<std::string> threads) {
    StepRecord s{mod, StepKind::OnFrame, "", 1, {{address, {0}, {value}}}, {}, {}, {}};
    s.threadsAlive = std::move(threads);
    return s;
}

TEST(Conflicts, AByteStoredWhileAnotherModsThreadRanIsNotCreditedToTheStepsModAlone) {
    constexpr HostAddress kByte = 0x1934B84, kOther = 0x1934B90;
    CombinedRun run;
    run.steps = {ByteStep("writer", kByte, 1, {"writer"}),              // its own thread: its own write
                 ByteStep("plain", kByte, 2, {"writer", "plain"}),     // writer's thread ran meanwhile
                 ByteStep("quiet", kOther, 3, {"quiet"})};
    const ByteOwners owners = Owners(run);
    ASSERT_EQ(owners.at(kByte).size(), 2u);
    EXPECT_TRUE(owners.at(kByte)[0].threads.empty());
    EXPECT_EQ(owners.at(kByte)[1].threads, std::vector<std::string>{"writer"});
    EXPECT_TRUE(owners.at(kOther)[0].threads.empty()) << "a mod's own thread is the mod";

    const std::vector<Conflict> conflicts = Conflicts(owners);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(ThreadsNote(conflicts[0]), " (or a thread of writer, which ran meanwhile: the writer cannot be told)");
    const std::vector<ConflictStep> steps = ConflictSteps(run, conflicts[0]);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].mod, "writer");
    EXPECT_EQ(steps[1].mod, "plain or a thread of writer");

    run.steps[1].threadsAlive.clear();
    EXPECT_EQ(ThreadsNote(Conflicts(Owners(run)).at(0)), "") << "no thread ran: the step's mod wrote it";
}

}  // namespace
