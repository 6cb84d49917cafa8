// The verdict counts what the variant runs found as it counts a mod's own run: a variant that
// could not run, and a fault in one. What a mod left at unload: a host word it stored is a
// finding, red on the page; what it handed over by call is listed plainly. A file with
// warnings: the summary line gives them.
#include <gtest/gtest.h>

#include <algorithm>

#include "hostsim/report/HtmlReport.h"
#include "hostsim/report/Summary.h"
#include "hostsim/report/TextReport.h"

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

std::string Page(const MainRun& run, int status) {
    std::string page;
    WriteHtmlReport(run, status, {}, [&](const std::string& part) { page += part; });
    return page;
}

bool Holds(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A mod with a host word it stored and left, one it handed over by call, both or neither.
TEST(Summary, UnloadCheckTellsWordsLeftFromValuesHandedOver) {
    const LeftPointer word{0x1AEFEA4, "", 0x64001000}, handed{0, "the loader's SetCharacterStart", 0x64002000};
    const std::string wordLine = "word 0x1AEFEA4 HostDistanceColour: 0x64001000";
    const std::string handedLine = "handed to the loader's SetCharacterStart: 0x64002000";
    struct Case {
        std::vector<LeftPointer> left;
        int status;   // as the main job decides it from the verdict
        const char* verdict;
    };
    const Case cases[] = {
        {{}, 0, "verdict: every mod ran and used its files; 0 host fields written by more than one mod; exit status 0"},
        {{handed}, 0, "verdict: every mod ran and used its files; 0 host fields written by more than one mod; exit status 0"},
        {{word}, 5,
         "verdict: 1 host word a mod stored and did not put back, leading into its released image; 0 host fields written by "
         "more than one mod; exit status 5 (a mod did not put back at unload what it could)"},
        {{word, handed}, 5,
         "verdict: 1 host word a mod stored and did not put back, leading into its released image; 0 host fields written by "
         "more than one mod; exit status 5 (a mod did not put back at unload what it could)"},
    };
    for (const Case& c : cases) {
        MainRun run;
        ModRun& mod = run.mods.emplace_back();
        mod.name = "tint";
        mod.leftPointers = c.left;
        const bool words = std::any_of(c.left.begin(), c.left.end(), [](const LeftPointer& p) { return p.at != 0; });
        const bool gave = std::any_of(c.left.begin(), c.left.end(), [](const LeftPointer& p) { return p.at == 0; });
        SCOPED_TRACE(testing::Message() << "words " << words << ", handed " << gave);
        EXPECT_EQ(JudgeRun(run).wordsLeft, words ? 1u : 0u);
        const std::vector<std::string> summary = SummaryLines(run, c.status);
        EXPECT_EQ(summary.back(), c.verdict);
        EXPECT_EQ(Has(summary, "left at unload, leading into the released image: tint " + wordLine), words);

        const std::string text = ModSection(mod);
        EXPECT_EQ(Holds(text, "  after unload nothing the host holds leads into the released image\n"), !words && !gave);
        EXPECT_EQ(Holds(text, "  after unload 1 host word the mod stored and did not put back leads into the released image:\n    " +
                                  wordLine + "\n"),
                  words);
        EXPECT_EQ(Holds(text, "  after unload 1 value handed over by call leads into the released image:\n    " + handedLine +
                                  "\n    The game's loader and the host keep these until the game exits: the mod cannot take them "
                                  "back (see the modder's page, docs/writing-a-mod.md, \"What the unload gives back, and what it "
                                  "cannot\").\n"),
                  gave);

        // Red for the word, which the verdict counts, and it leads there; plain for what was handed over.
        const std::string page = Page(run, c.status);
        EXPECT_EQ(Holds(page, "<li class=\"mono left-pointer bad\">" + wordLine + "</li>"), words);
        EXPECT_EQ(Holds(page, "<a href=\"#left-tint\">1 host word a mod stored"), words);
        EXPECT_EQ(Holds(page, "id=\"left-tint\""), words);
        EXPECT_EQ(Holds(page, "<a class=\"bad\" href=\"#left-tint\">left 1 host word leading into its released image at unload</a>"),
                  words);   // the table of mods says so too
        EXPECT_EQ(Holds(page, "<li class=\"mono handed-pointer\">" + handedLine + "</li>"), gave);
        EXPECT_EQ(Holds(page, "<p class=\"bad\">After unload 1 value"), false);
        EXPECT_EQ(Holds(page, "<p>After unload 1 value handed over by call leads into the released image:</p>"), gave);
    }
}

// velmorb's checker's warnings as a file's notes, some of them with notes of its own after them.
FileRead ConfigWithWarnings(size_t warnings) {
    FileRead f;
    f.path = "config.ini";
    f.found = true;
    f.used = false;
    f.verdict = "velmorb-config check: " + std::to_string(warnings) + " warnings:";
    for (size_t i = 1; i <= warnings; ++i) f.notes.push_back("line " + std::to_string(i) + ": warning " + std::to_string(i));
    f.findings = warnings;
    f.notes.push_back("1 note:");
    f.notes.push_back("  line 9: Tikal=tikal changes nothing");
    return f;
}

TEST(Summary, LineOfAFileWithWarningsGivesThem) {
    struct Case {
        FileRead file;
        const char* line;
    };
    FileRead unreadable;
    unreadable.path = "config.ini";
    unreadable.found = true;
    unreadable.used = false;
    unreadable.verdict = "cannot be read: it is a folder";
    const Case cases[] = {
        {ConfigWithWarnings(1), "not used: velmorb config.ini: velmorb-config check: 1 warnings: line 1: warning 1"},
        {ConfigWithWarnings(3),
         "not used: velmorb config.ini: velmorb-config check: 3 warnings: line 1: warning 1; line 2: warning 2; line 3: warning 3"},
        {ConfigWithWarnings(5),
         "not used: velmorb config.ini: velmorb-config check: 5 warnings: line 1: warning 1; line 2: warning 2; line 3: warning 3; "
         "and 2 more in velmorb's section, under \"files read by Init\""},
        {unreadable, "not used: velmorb config.ini: cannot be read: it is a folder"},
    };
    for (const Case& c : cases) {
        MainRun run;
        ModRun& mod = run.mods.emplace_back();
        mod.name = "velmorb";
        mod.filesRead.push_back(c.file);
        const std::vector<std::string> summary = SummaryLines(run, 4);
        EXPECT_TRUE(Has(summary, c.line)) << c.line;
        // The page's summary and its table of mods say the same, and the verdict leads to the file.
        const std::string page = Page(run, 4);
        const std::string verdict = std::string(c.line).substr(std::string("not used: velmorb config.ini: ").size());
        EXPECT_TRUE(Holds(page, "<li>" + HtmlEscape(c.line) + "</li>")) << c.line;
        EXPECT_TRUE(Holds(page, "<span class=\"bad\">" + HtmlEscape(verdict) + "</span></div>")) << verdict;
        EXPECT_TRUE(Holds(page, "<a href=\"#files-velmorb\">1 file(s) not used as written</a>"));
    }
}

}  // namespace
