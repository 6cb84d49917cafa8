// The config checker: what it says the mod will do, and what it warns about.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "velmorb/ConfigCheck.h"

namespace {

std::string WriteConfig(const std::string& text) {
    static int counter = 0;
    const std::string path = testing::TempDir() + "velmorb_check_" + std::to_string(++counter) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

struct Case {
    const char* what;
    std::string text;
    int status;
    std::vector<std::string> says;
};

TEST(ConfigCheck, ExplainsWhatTheModDoesAndWarnsAboutWhatItIgnores) {
    const Case cases[] = {
        {"clean file", "; comment\nSonic= Shadow \nAmy=heroesamy\nChaos=heroesamy\n", 0,
         {"  Sonic           copy record 1 \"shadow\", line 2\n", "  Amy             copy record 34 \"heroesamy\", line 3\n",
          "  Chaos           copy record 34 \"heroesamy\", line 4\n", "  Tails           keep the host's physics (no entry)\n",
          "no warnings\n"}},
        {"key with a space before =", "Sonic =shadow\n", 1,
         {"  Sonic           keep the host's physics (no entry)\n",
          "line 1: unknown key \"Sonic \", ignored: did you mean \"Sonic\"? Keys are matched exactly and this one has spaces"}},
        {"lower-case key and a misspelt one", "sonic=shadow\nKnukles=amy\n", 1,
         {"line 1: unknown key \"sonic\", ignored: did you mean \"Sonic\"? Keys are matched exactly, letter case included",
          "line 2: unknown key \"Knukles\", ignored: did you mean \"Knuckles\"?", "2 warnings:\n"}},
        {"tab before the name", "Tails=\tknuckles\n", 1,
         {"  Tails           keep the host's physics (the value names no source), line 1\n",
          "Tails=\"\\tknuckles\" names no physics source, so Tails keeps the host's physics: it contains a tab; only "
          "spaces at the ends are trimmed"}},
        {"misspelt name", "Tails=heroesknuckels\n", 1, {"did you mean \"heroesknuckles\"?"}},
        {"own source", "Knuckles=KNUCKLES\n", 1,
         {"  Knuckles        keep the host's physics (its own source), line 1\n",
          "Knuckles=\"KNUCKLES\" names Knuckles's own source; the mod leaves the host's entry as it is"}},
        {"under a header, and set twice", "Amy=tails\n[Extra]\nSonic=shadow\n[]\nAmy=sonic\n", 1,
         {"line 3: \"Sonic\"=\"shadow\" is under the header [Extra]; only entries before the first header count",
          "line 1: Amy is set again on line 5; only the last one counts",
          "  Amy             copy record 0 \"sonic\", line 5\n", "  Sonic           keep the host's physics (no entry)\n"}},
        {"empty value", "Eggman=\n", 1, {"names no physics source, so Eggman keeps the host's physics: the value is empty"}},
    };
    for (const Case& c : cases) {
        std::string report;
        const int status = CheckConfigFile(WriteConfig(c.text), report);
        EXPECT_EQ(status, c.status) << c.what << "\n" << report;
        for (const std::string& s : c.says) EXPECT_NE(report.find(s), std::string::npos) << c.what << ": " << s << "\n" << report;
    }
}

TEST(ConfigCheck, AFileThatCannotBeOpenedIsAnError) {
    std::string report;
    EXPECT_EQ(CheckConfigFile(testing::TempDir() + "no_such_dir/config.ini", report), 2);
    EXPECT_NE(report.find("cannot open"), std::string::npos) << report;
}

TEST(ConfigCheck, TheShippedConfigIsCleanAndChangesNothing) {
    std::string report;
    EXPECT_EQ(CheckConfigFile(VELMORB_DEFAULT_CONFIG, report), 0) << report;
    EXPECT_EQ(report.find("copy record"), std::string::npos) << report;
}

}  // namespace
