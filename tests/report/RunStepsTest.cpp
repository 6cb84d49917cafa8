// Every run records the same steps; a mod's lists are read off them (StepsOfMod), and a mod
// alone and the same mod as the only one of a combined run record alike.
#include <gtest/gtest.h>

#include "framework/HostAddresses.h"
#include "hostsim/host/HostImage.h"
#include "hostsim/worker/ModProfiles.h"
#include "hostsim/worker/Run.h"

using namespace hostsim;

namespace {

const std::string kDist = DIST_DIR;
constexpr uint32_t kCode = 0x500000;                              // in the host's code
const uint32_t kData = host::stage::ColourWord.address;           // in its data

RecordedCall Call(HostAddress routine) { return {routine, {}}; }

ServiceCall Service(const char* slot) {
    ServiceCall c;
    c.slot = slot;
    return c;
}

FaultRecord FaultOf(const char* mod, StepKind step) {
    FaultRecord f;
    f.mod = mod;
    f.step = step;
    return f;
}

// The reports name each kind of step with the words the report has always used.
TEST(StepName, EachKindHasTheReportsName) {
    const struct {
        StepKind kind;
        const char* entry;
        const char* name;
    } cases[] = {
        {StepKind::None, "", ""},
        {StepKind::Load, "", "load"},
        {StepKind::Init, "", "Init"},
        {StepKind::OnFrame, "", "OnFrame"},
        {StepKind::HostEntry, "host call at 0x54D3F4", "host ran host call at 0x54D3F4"},
        {StepKind::Unload, "", "unload"},
    };
    for (const auto& c : cases) EXPECT_EQ(StepName(c.kind, c.entry), c.name) << static_cast<int>(c.kind);
}

TEST(StepsOfMod, EachStepGoesToItsListAndOtherModsStepsAreLeftOut) {
    RunSteps run;
    run.frames.resize(3);
    run.frames[1].label = "second";
    run.probes.resize(3);
    run.probes[1].cameraY = 7;
    const CodeWrite patch("a", kCode + 0x10, {0, 0}, {0xE8, 0x01});
    // Static initialisation's code change, found in the host's code (no recorded write).
    CodeWrite found("a", kCode, {1}, {2});
    found.throughImport = false;
    run.steps = {
        {"a", StepKind::Load, "", 0, {{kCode, {1}, {2}}, {kData, {3}, {4}}}, {found}, {Call(host::garden::LookupData)},
         {Service("first")}},
        {"b", StepKind::Load, "", 0, {{kData + 8, {0}, {1}}}, {}, {Call(host::stage::LoadLightFile)}, {Service("other")}},
        // Init's changes: its patch's two bytes and one data byte after them.
        {"a", StepKind::Init, "", 0, {{kCode + 0x10, {0, 0, 5}, {0xE8, 0x01, 6}}}, {patch}, {Call(host::stage::LoadLightFile)},
         {Service("second")}},
        {"a", StepKind::OnFrame, "", 2, {{kData, {4}, {5}}}, {}, {Call(host::garden::LookupData)}, {}},
        {"a", StepKind::HostEntry, "routine named \"LockCam\"", 2, {}, {}, {Call(host::stage::LoadLightFile)}, {}},
        {"b", StepKind::OnFrame, "", 2, {{kData + 8, {1}, {2}}}, {}, {}, {}},
        {"a", StepKind::Unload, "", 0, {}, {CodeWrite("a", kCode, {2}, {1})}, {}, {}},
    };
    run.faults = {FaultOf("b", StepKind::OnFrame), FaultOf("a", StepKind::Unload)};

    const ModSteps a = StepsOfMod(run, "a");
    ASSERT_EQ(a.loadWrites.size(), 1u);
    EXPECT_EQ(a.loadWrites[0].address, kCode);
    EXPECT_EQ(a.loadWrites[0].module, "a");
    EXPECT_FALSE(a.loadWrites[0].throughImport);
    EXPECT_EQ(a.codeWrites.size(), 1u);
    // The load's data change, then Init's without the bytes its patch wrote.
    ASSERT_EQ(a.dataWrites.size(), 2u);
    EXPECT_EQ(a.dataWrites[0].start, kData);
    EXPECT_EQ(a.dataWrites[1].start, kCode + 0x12);
    EXPECT_EQ(a.dataWrites[1].after, std::vector<uint8_t>{6});
    ASSERT_EQ(a.initCalls.size(), 2u);
    EXPECT_EQ(a.initCalls[0].routine, host::garden::LookupData);
    EXPECT_EQ(a.initCalls[1].routine, host::stage::LoadLightFile);
    ASSERT_EQ(a.services.size(), 2u);
    EXPECT_EQ(a.services[1].slot, "second");
    // Every frame of the script, with its state and probe, the quiet ones too.
    ASSERT_EQ(a.frames.size(), 3u);
    EXPECT_TRUE(a.frames[0].calls.empty() && a.frames[0].hostEntries.empty());
    EXPECT_EQ(a.frames[1].index, 2);
    EXPECT_EQ(a.frames[1].state.label, "second");
    EXPECT_EQ(a.frames[1].probe.cameraY, 7);
    ASSERT_EQ(a.frames[1].writes.size(), 1u);
    EXPECT_EQ(a.frames[1].writes[0].start, kData);
    ASSERT_EQ(a.frames[1].hostEntries.size(), 1u);
    EXPECT_EQ(a.frames[1].hostEntries[0].what, "routine named \"LockCam\"");
    EXPECT_EQ(a.frames[1].hostEntries[0].calls.size(), 1u);
    EXPECT_EQ(a.unloadWrites.size(), 1u);
    ASSERT_EQ(a.faults.size(), 1u);
    EXPECT_EQ(a.faults[0].step, StepKind::Unload);

    // A mod that never loaded played no frame.
    EXPECT_TRUE(StepsOfMod(run, "c").frames.empty());
}

// The fields of a step that do not depend on where the mod's image was loaded.
std::string Shape(const StepRecord& s) {
    std::string out = s.mod + " " + StepName(s.step, s.entry) + " " + std::to_string(s.frame) + ":";
    for (const ChangedRange& c : s.changes) out += " change " + std::to_string(c.start);
    for (const CodeWrite& w : s.codeWrites)
        out += " code " + (InHostRange(w.address) ? std::to_string(w.address) : std::string("in its image"));
    for (const RecordedCall& c : s.calls) out += " call " + std::to_string(c.routine);
    for (const ServiceCall& c : s.services) out += " service " + c.slot;
    return out;
}

TEST(RunSteps, AModAloneRecordsTheStepsOfACombinedRunOfItAlone) {
    for (const char* name : {"velmorb", "kestrun"}) {
        SCOPED_TRACE(name);
        const ModRun alone = RunMod(kDist + "/" + name);
        ASSERT_TRUE(alone.error.empty()) << alone.error;
        const CombinedRun together = RunTogether({kDist + "/" + name}, ProfileNamed(alone.profile).playScript());
        ASSERT_TRUE(together.errors.empty());
        ASSERT_EQ(alone.steps.steps.size(), together.steps.size());
        for (size_t i = 0; i < together.steps.size(); ++i)
            EXPECT_EQ(Shape(alone.steps.steps[i]), Shape(together.steps[i])) << "step " << i;
        const ModSteps aloneLists = StepsOfMod(alone);
        ASSERT_FALSE(aloneLists.frames.empty());
        EXPECT_EQ(StepsOfMod(together, name).frames.size(), aloneLists.frames.size());
    }
}

}  // namespace
