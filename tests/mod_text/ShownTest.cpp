// Text a mod controls is shown, never obeyed: every byte a terminal or a browser would act on
// is escaped, whatever else the text holds is kept as it is.
#include <gtest/gtest.h>

#include "hostsim/report/Describe.h"
#include "hostsim/report/Lines.h"

using namespace hostsim;

namespace {

TEST(Shown, EscapesWhatATerminalOrBrowserWouldObeyAndKeepsTheRest) {
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"plain ASCII", "resource\\gd_PC\\a.bin \"x\"", "resource\\gd_PC\\a.bin \"x\""},
        {"an escape sequence that hides what follows", "\x1b[8mhidden", "\\x1B[8mhidden"},
        {"line ends and tabs of a mod's text", "a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        {"C1 CSI as UTF-8", "\xc2\x9b" "8m", "\\xC2\\x9B8m"},
        {"C1 CSI as a lone byte", "\x9b" "8m", "\\x9B8m"},
        {"right-to-left override", "abc\xe2\x80\xae" "fed", "abc\\xE2\\x80\\xAEfed"},
        {"letters and signs of UTF-8", "\xc3\xbcn\xc3\xaf \xe3\x83\xa2\xe3\x83\x83\xe3\x83\x89 \xc3\x97" "2",
         "\xc3\xbcn\xc3\xaf \xe3\x83\xa2\xe3\x83\x83\xe3\x83\x89 \xc3\x97" "2"},
        {"a character cut short", "a\xe3\x83", "a\\xE3\\x83"},
        {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"a byte of a code page", "caf\xe9", "caf\\xE9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(c.text), c.shown) << c.what;
        // Escaped text shows as it is: a second pass changes nothing.
        EXPECT_EQ(Shown(c.shown), c.shown) << c.what;
    }
}

TEST(Shown, AWholeReportKeepsItsLineEndsAndNothingElse) {
    EXPECT_EQ(ShownLines("line 1\nby \x1b[8mme\n\r\n"), "line 1\nby \\x1B[8mme\n\\x0D\n");
}

// A mod.ini value of any length is shown whole up to the limit, else cut there, saying so.
TEST(Shown, ALongTextIsShortenedSayingSo) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"abc", "abc"},
        {"1234", "1234"},
        {"12345", "1234 [shortened: the first 4 of 5 bytes shown]"},
        {"\x1b[8mhidden", "\\x1B[8m [shortened: the first 4 of 10 bytes shown]"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownAtMost(c.text, 4), c.shown) << Shown(c.text);
    EXPECT_EQ(ShownAtMost(std::string(kShownTextLimit + 1, 'a')),
              std::string(kShownTextLimit, 'a') + " [shortened: the first 4096 of 4097 bytes shown]");
}

}  // namespace
