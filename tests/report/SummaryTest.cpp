// The verdict counts what the variant runs found as it counts a mod's own run: a variant that
// could not run, and a fault in one.
#include <gtest/gtest.h>

#include <algorithm>

#include "hostsim/report/Summary.h"

using namespace hostsim;

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Summary, VariantRunsThatCannotRunOrFaultAreFindings) {
    MainRun run;
    ModRun& mod = run.mods.emplace_back();
    mod.name = "velmorb";
    // Clean alone; one variant could not be copied, another faulted in its Init.
    VariantRun& notRun = mod.variants.emplace_back();
    notRun.label = "a large copy";
    notRun.run.error = "cannot copy the mod folder: too large";
    VariantRun& faulted = mod.variants.emplace_back();
    faulted.label = "a bad config";
    FaultRecord& f = faulted.run.steps.faults.emplace_back();
    f.mod = "velmorb";
    f.step = StepKind::Init;
    f.kind = "access violation";
    f.code = 0xC0000005;
    f.address = 0x10;
    mod.variants.emplace_back().label = "a clean one";

    const Verdict v = JudgeRun(run);
    EXPECT_EQ(v.variantsNotRun, 1u);
    EXPECT_EQ(v.faults, 1u);
    EXPECT_EQ(v.notLoaded, 0u);
    const std::vector<std::string> lines = SummaryLines(run, 5);
    EXPECT_TRUE(Has(lines, "variant not run: velmorb with a large copy: cannot copy the mod folder: too large"));
    EXPECT_TRUE(Has(lines, "fault, with a bad config: velmorb: Init: access violation (0xC0000005) at 0x00000010"));
    EXPECT_EQ(lines.back().rfind("verdict: 1 fault in mod code (the game itself would have stopped there); "
                                 "1 variant run(s) not run; ", 0),
              0u)
        << lines.back();

    // Without them the same run is clean.
    mod.variants.clear();
    const Verdict clean = JudgeRun(run);
    EXPECT_EQ(clean.variantsNotRun + clean.faults, 0u);
    EXPECT_EQ(SummaryLines(run, 0).back().rfind("verdict: every mod ran and used its files; ", 0), 0u);
}

}  // namespace
