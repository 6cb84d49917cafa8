// The config checker: what it says the mod will do, and what it warns about.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "velmorb/ConfigCheck.h"
#ifdef _WIN32
#include "tests/velmorb/AddressSpaceSqueeze.h"
#endif

namespace {

// Feeds config files to CheckConfigFile and compares the status it returns and the report it fills
// with what is expected. Most tests are tables of Case rows: WriteConfig turns a row's text into a
// file of its own, and Expect runs the checker on that path and searches the report for required
// and forbidden pieces of text. The tests of paths that cannot be read hand Expect a path
// directly, while those on the shipped config, very long reports and exhausted memory call the
// checker themselves.
std::string WriteConfig(const std::string& text) {
    static int counter = 0;
    const std::string path = testing::TempDir() + "velmorb_check_" + std::to_string(++counter) + ".ini";
    // Binary mode keeps the bytes as the row gives them. Text mode on Windows would write each LF
    // as CR LF, and the rows on lone CRs and byte offsets would then test other input than they
    // show.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// One row of a table. In the rows with plain numbers, status 0 goes with a report without
// warnings, notes allowed, and 1 with at least one warning. The text is normally the file's
// content, but the test of unreadable files uses it as the path.
struct Case {
    const char* what;
    std::string text;
    int status;
    std::vector<std::string> says, doesNotSay = {};
};

// The checks are EXPECT, not ASSERT, so a row that fails still has its other pieces checked and
// the rows after it still run. Each message carries the whole report, because the piece alone does
// not show what the checker said in its place.
void Expect(const Case& c, const std::string& path) {
    std::string report;
    const int status = CheckConfigFile(path, report);
    EXPECT_EQ(status, c.status) << c.what << "\n" << report;
    for (const std::string& s : c.says) EXPECT_NE(report.find(s), std::string::npos) << c.what << ": " << s << "\n" << report;
    for (const std::string& s : c.doesNotSay)
        EXPECT_EQ(report.find(s), std::string::npos) << c.what << ": says " << s << "\n" << report;
}

TEST(ConfigCheck, ExplainsWhatTheModDoesAndWarnsAboutWhatItIgnores) {
    const Case cases[] = {
        {"clean file", "; comment\nSonic= Shadow \nAmy=heroesamy\nChaos=heroesamy\n", 0,
         {"  Sonic           copy record 1 \"shadow\", line 2\n", "  Amy             copy record 34 \"heroesamy\", line 3\n",
          "  Chaos           copy record 34 \"heroesamy\", line 4\n", "  Tails           keep the game's physics (no entry)\n",
          "no warnings\n"}},
        {"key with a space before =", "Sonic =shadow\n", 1,
         {"  Sonic           keep the game's physics (no entry)\n",
          "line 1: unknown key \"Sonic \", ignored: did you mean \"Sonic\"? Keys are matched exactly and this one has spaces"}},
        {"lower-case key and a misspelt one", "sonic=shadow\nKnukles=amy\n", 1,
         {"line 1: unknown key \"sonic\", ignored: did you mean \"Sonic\"? Keys are matched exactly, letter case included",
          "line 2: unknown key \"Knukles\", ignored: did you mean \"Knuckles\"?", "2 warnings:\n"}},
        {"tab before the name", "Tails=\tknuckles\n", 1,
         {"  Tails           keep the game's physics (the value names no source), line 1\n",
          "Tails=\"\\tknuckles\" names no physics source, so Tails keeps the game's physics: it contains a tab; only "
          "spaces at the ends are trimmed"}},
        {"misspelt name", "Tails=heroesknuckels\n", 1, {"did you mean \"heroesknuckles\"?"}},
        {"under a header, known key or not, and [] returning", "Amy=tails\n[Extra]\nSonic=shadow\nFoo=1\n[]\nAmy=sonic\n", 1,
         {"line 3: \"Sonic\"=\"shadow\" is under the header [Extra]; only entries before the first header (or after a "
          "\"[]\" line) count, so it is ignored",
          "line 4: \"Foo\"=\"1\" is under the header [Extra]", "line 1: Amy is set again on line 6; only the last one counts",
          "  Amy             copy record 0 \"sonic\", line 6\n", "  Sonic           keep the game's physics (no entry)\n",
          "3 warnings:\n"}},
        {"text after a header's ]", "[Extra] Sonic=shadow\n", 1,
         {"line 1: the header [Extra] is followed by \" Sonic=shadow\", which velmorb ignores: a header line holds "
          "nothing else",
          "  Sonic           keep the game's physics (no entry)\n"}},
        {"lines that look like headers but are entries", " [Extra]\n[Extra\n[Ex;tra]\n\\[Extra]\nSonic=shadow\n", 1,
         {"line 1: unknown key \" [Extra]\", ignored: this line is not a header: its \"[\" is not the first byte of the "
          "line, so it is an entry and the entries after it stay in the unnamed section",
          "line 2: unknown key \"[Extra\", ignored: this line is not a header: it has no closing \"]\"",
          "line 3: unknown key \"[Ex\", ignored: this line is not a header: the \";\" starts a comment before the "
          "closing \"]\"",
          "line 4: unknown key \"[Extra]\", ignored: this line is not a header: a backslash escapes its \"[\"",
          "  Sonic           copy record 1 \"shadow\", line 5\n"}},
        {"a header whose \"]\" is escaped", "[abc\\]\n[a\\]b\n", 1,
         {"line 1: unknown key \"[abc]\", ignored: this line is not a header: a backslash escapes its closing \"]\"",
          "line 2: unknown key \"[a]b\", ignored: this line is not a header: a backslash escapes its closing \"]\""}},
        {"a key without \"=\"", "Eggman\n", 1,
         {"line 1: Eggman has no \"=\", so it names no physics source and Eggman keeps the game's physics (write "
          "Eggman=name)"}},
        {"UTF-8 byte-order mark before a key", "\xEF\xBB\xBFSonic=shadow\nTails=amy\n", 1,
         {"line 1: unknown key \"\\xEF\\xBB\\xBFSonic\", ignored: the file starts with a UTF-8 byte-order mark (EF BB "
          "BF), which velmorb reads as part of this key; without it the key would be \"Sonic\"",
          "  Sonic           keep the game's physics (no entry)\n", "  Tails           copy record 8 \"amy\", line 2\n"}},
        {"UTF-8 byte-order mark before a header", "\xEF\xBB\xBF[Extra]\nSonic=shadow\n", 1,
         {"this line is not a header: the byte-order mark comes before its \"[\"",
          "  Sonic           copy record 1 \"shadow\", line 2\n"}},
        {"UTF-16 text", std::string("\xFF\xFES\0o\0n\0i\0c\0=\0a\0m\0y\0\r\0\n\0", 24), 1,
         {"file: it is UTF-16 text (it starts with the byte-order mark FF FE)", "line 1: unknown key \"\\xFF\\xFES\"",
          "2 warnings:\n"}},
        {"CR-only line ends", "Sonic=shadow\rTails=amy\rAmy=rouge\r", 1,
         {"file: its lines end with a carriage return (CR) alone (3 CRs, no line feed): velmorb reads the whole file "
          "as one line in pieces of 1023 bytes, and only the text before the first CR of each piece counts",
          "line 1: a carriage return (CR) without a line feed ends the text here, so velmorb ignores the rest of the "
          "line: \"Tails=amy\\rAmy=rouge\\r\"",
          "  Sonic           copy record 1 \"shadow\", line 1\n", "  Tails           keep the game's physics (no entry)\n"}},
        {"CR LF line ends are fine", "Sonic=shadow\r\nTails=amy\r\n", 0, {"no warnings\n"}, {"carriage return"}},
        {"CR LF line ends with one lone CR", "Sonic=shadow\r\nTails=amy\rAmy=rouge\r\n", 1,
         {"line 2: a carriage return (CR) without a line feed ends the text here, so velmorb ignores the rest of the "
          "line: \"Amy=rouge\"", "1 warning:\n"},
         {"CR) alone"}},
        {"one line ended by a CR alone loses nothing", "Sonic=shadow\r", 0,
         {"  Sonic           copy record 1 \"shadow\", line 1\n", "no warnings\n1 note:\n",
          "  file: its lines end with a carriage return (CR) alone (1 CR, no line feed)"}},
        {"a long line's pieces are placed by column", std::string(1030, 'x') + "\n", 1,
         {"line 1: unknown key \"xxx", "line 1, column 1024: unknown key \"xxxxxxx\""}},
        {"Ctrl-Z ends the file", "Sonic=shadow\x1A\nTails=amy\n", 1,
         {"  Sonic           copy record 1 \"shadow\", line 1\n", "  Tails           keep the game's physics (no entry)\n",
          "line 1: a Ctrl-Z byte (0x1A) at byte offset 12 ends the file for velmorb (Windows reads a text file only up "
          "to it), so the 11 bytes after it are ignored"}},
        {"a Ctrl-Z as the very last byte hides nothing", "Sonic=shadow\n\x1A", 0, {"no warnings\n"}, {"note"}},
        {"a Ctrl-Z after CR LF lines is placed by line feeds", "Sonic=shadow\r\nTails=amy\r\n\r\x1A" "Amy=rouge\n", 1,
         {"line 3: a Ctrl-Z byte (0x1A) at byte offset 26 ends the file for velmorb (Windows reads a text file only "
          "up to it), so the 10 bytes after it are ignored\n",
          "  Amy             keep the game's physics (no entry)\n"}},
        {"a Ctrl-Z followed by blank bytes only", "Sonic=shadow\n\x1A\r\n \t\n", 0,
         {"no warnings\n1 note:\n",
          "line 2: a Ctrl-Z byte (0x1A) at byte offset 13 ends the file for velmorb (Windows reads a text file only up "
          "to it), so the 5 bytes after it are ignored; they are blank, so nothing is lost"}},
        {"NUL inside a line", std::string("Tails=amy\0junk\n\0Amy=rouge\n", 26), 1,
         {"  Tails           copy record 8 \"amy\", line 1\n",
          "line 1: a NUL byte ends the text here, so velmorb ignores the rest of the line: \"junk\"",
          "line 2: a NUL byte ends the text here, so velmorb ignores the rest of the line: \"Amy=rouge\""}},
        {"control bytes in a key are shown escaped, DEL too", "Son\x7Fic=shadow\nTa\x01ils=amy\n", 1,
         {"line 1: unknown key \"Son\\x7Fic\", ignored", "line 2: unknown key \"Ta\\x01ils\", ignored"}},
        // Each is 1 edit from the name it should get and 2 from two others in reach: "unusd2" from
        // unused2 (unused listed before it, unused3 after), "unuseed" from unused (unused2, unused3 after).
        {"the nearest name wins", "Amy=unusd2\nTails=unuseed\n", 1,
         {"Amy=\"unusd2\" names no physics source, so Amy keeps the game's physics: did you mean \"unused2\"?",
          "Tails=\"unuseed\" names no physics source, so Tails keeps the game's physics: did you mean \"unused\"?"}},
    };
    // The long-line row follows from the 1023-byte pieces: of 1030 x's the first piece takes 1023,
    // so the second starts at column 1024 and its key is the remaining 7. The rows with NUL bytes
    // pass an explicit length, 24 or 26, because a plain literal would end at its first NUL.
    for (const Case& c : cases) Expect(c, WriteConfig(c.text));
}

// A line whose character gets just what the line asks for is a note: it leaves the status clean.
TEST(ConfigCheck, LinesThatAskForWhatTheModDoesAreNotes) {
    const Case cases[] = {
        {"a character's own name", "Sonic=sonic\nKnuckles= KNUCKLES\n", 0,
         {"  Sonic           keep the game's physics (as the line asks), line 1\n", "no warnings\n2 notes:\n",
          "  line 1: Sonic=sonic: Sonic keeps the game's own physics; the line changes nothing\n",
          "  line 2: Knuckles= KNUCKLES: Knuckles keeps the game's own physics; the line changes nothing\n"}},
        {"an empty value", "Eggman=\nTails=  \n", 0,
         {"  Eggman          keep the game's physics (as the line asks), line 1\n",
          "line 1: Eggman=: Eggman keeps the game's own physics; the line changes nothing",
          "line 2: Tails=  : Tails keeps the game's own physics; the line changes nothing"}},
        {"a key set again to the same physics", "Sonic=shadow\nSonic= Shadow\nAmy=amy\nAmy=\n", 0,
         {"  Sonic           copy record 1 \"shadow\", line 2\n",
          "line 1: Sonic=shadow: Sonic is set to the same physics again on line 2, so the line changes nothing",
          "line 3: Amy=amy: Amy is set to the same physics again on line 4, so the line changes nothing",
          "line 4: Amy=: Amy keeps the game's own physics; the line changes nothing", "3 notes:\n"}},
        {"under a header, asking what the character gets anyway", "Sonic=shadow\n[Extra]\nSonic=shadow\nTails=tails\n", 0,
         {"line 3: Sonic=shadow is under the header [Extra], so velmorb ignores it; Sonic gets record 1 \"shadow\" all "
          "the same, so the line changes nothing",
          "line 4: Tails=tails is under the header [Extra], so velmorb ignores it; Tails keeps the game's own physics "
          "all the same, so the line changes nothing"}},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF; my physics\nSonic=shadow\n", 0,
         {"  Sonic           copy record 1 \"shadow\", line 2\n",
          "line 1: the file starts with a UTF-8 byte-order mark (EF BB BF); on this line it does nothing, but before a "
          "key on the first line it would spoil the key (save the file as UTF-8 without a byte-order mark, or as ANSI)"}},
        {"a line asking for something else stays a warning", "Sonic=sonic\nSonic=shadow\n[Extra]\nTails=amy\n", 1,
         {"2 warnings:\n", "line 1: Sonic is set again on line 2; only the last one counts",
          "line 4: \"Tails\"=\"amy\" is under the header [Extra]"},
         {"note"}},
    };
    for (const Case& c : cases) Expect(c, WriteConfig(c.text));
}

// The shipped config.ini with its sample lines made entries asks every character for its own
// physics: clean, with a note for each.
TEST(ConfigCheck, TheShippedConfigWithItsSamplesUncommentedChecksClean) {
    // Read in binary, so a CR before an LF stays at the end of its line and is written back with
    // it.
    std::FILE* f = std::fopen(VELMORB_DEFAULT_CONFIG, "rb");
    ASSERT_NE(f, nullptr);
    std::string text, uncommented;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    size_t samples = 0;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        // For a last line without an LF, find returns npos and min cuts that to the text's size,
        // so the line is still taken and the loop then ends. With a final LF, at reaches the size
        // exactly and no empty extra line is made.
        end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        // A sample line is "; Key=name": one word with an "=" after the "; ".
        const std::string rest = line.substr(std::min<size_t>(2, line.size()));
        // rfind with position 0 tests only the start of the line. The cut above is limited to the
        // line's own length, as substr throws when its start lies past the end. "; Sonic=sonic"
        // becomes the entry "Sonic=sonic", while a sentence that mentions "a=b" has spaces and
        // stays a comment.
        if (line.rfind("; ", 0) == 0 && rest.find('=') != std::string::npos && rest.find(' ') == std::string::npos)
            line = rest, ++samples;
        uncommented += line + "\n";
    }
    // Stops here when the pattern above no longer fits the template, so the failure points at the
    // samples and not at the checker. There must be one sample for each character.
    ASSERT_EQ(samples, kCharacterCount) << "the template's sample lines are not found";
    std::string report;
    EXPECT_EQ(CheckConfigFile(WriteConfig(uncommented), report), kConfigClean) << report;
    // Each sample gives one note, so the 17 is the character count written out; adding a character
    // to the mod needs a new sample and a new number here.
    EXPECT_NE(report.find("no warnings\n17 notes:\n"), std::string::npos) << report;
    // The count alone would not show which characters the notes are about. The ": " before the key
    // and " keeps" after it make the whole name match, not a part of a longer one.
    for (const std::string& key : CharacterConfigKeys)
        EXPECT_NE(report.find(": " + key + " keeps the game's own physics; the line changes nothing\n"), std::string::npos)
            << key << "\n" << report;
    EXPECT_EQ(report.find("copy record"), std::string::npos) << report;
}

// Each is a path of its own (Case::text), which the checker neither reads to its end nor takes
// for a clean file.
TEST(ConfigCheck, AFileThatCannotBeOpenedOrReadHasItsOwnStatusAndReason) {
    // The first three paths are turned down before any reading; the last one opens and then fails.
    // Its report must not say "no warnings", as a file that was not read to its end has not been
    // checked in full.
    const Case cases[] = {
        {"missing", testing::TempDir() + "no_such_dir/config.ini", kConfigUnreadable,
         {"no_such_dir/config.ini: cannot open the file: there is no such file (velmorb then changes no physics entry)"}},
        {"a folder", testing::TempDir(), kConfigUnreadable,
         {": cannot open the file: it is a folder, not a file (velmorb then changes"}},
        {"a device that never ends", "/dev/zero", kConfigUnreadable,
         {"/dev/zero: cannot open the file: it is a device, not a file (velmorb then changes no physics entry)\n"}},
        // Reading this file fails at its first byte (nothing is mapped at address 0).
        {"a read error", "/proc/self/mem", kConfigUnreadable,
         {"file: reading stopped at a read error after line 0; velmorb uses only what it read until then"},
         {"no warnings"}},
    };
    for (const Case& c : cases) Expect(c, c.text);
}

// Refused before opening: a FIFO without a writer would block, a device read without end.
TEST(ConfigCheck, ADeviceOrAFifoIsRefused) {
#ifdef _WIN32
    Expect({"a device", "", kConfigUnreadable, {"NUL: cannot open the file: it is a device, not a file (velmorb then"}},
           "NUL");
#else
    Expect({"a device", "", kConfigUnreadable, {"/dev/zero: cannot open the file: it is a device, not a file (velmorb"}},
           "/dev/zero");
    const std::string fifo = testing::TempDir() + "config-fifo.ini";
    // mkfifo fails when the name is taken, so a FIFO left by a run that broke off has to go first.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Expect({"a FIFO", "", kConfigUnreadable, {"config-fifo.ini: cannot open the file: it is a pipe (FIFO), not a file"}},
           fifo);
    std::remove(fifo.c_str());
#endif
}

TEST(ConfigCheck, AFileWithVeryManyFaultsListsTheFirstThousand) {
    const struct Row {
        int keys;           // lines of unknown keys, one warning each
        const char* tail;   // then these bytes
        const char* head;
    } rows[] = {
        {1000, "", "1000 warnings:\n"},   // all listed
        {1001, "", "1001 warnings (the first 1000 listed):\n"},
        {1500, "", "1500 warnings (the first 1000 listed):\n"},
        // A warning for the file's end, found after the lines, counts but is not listed.
        {1000, "\x1Ajunk", "1001 warnings (the first 1000 listed):\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.keys) + " keys, then \"" + row.tail + "\"");
        std::string text;
        for (int i = 0; i < row.keys; ++i) text += "Key" + std::to_string(i) + "=x\n";
        std::string report;
        EXPECT_EQ(CheckConfigFile(WriteConfig(text + row.tail), report), kConfigWarnings);
        EXPECT_NE(report.find(row.head), std::string::npos) << report.substr(0, 2000);
        EXPECT_NE(report.find("line 1000: unknown key \"Key999\""), std::string::npos);
        EXPECT_EQ(report.find("line 1001"), std::string::npos);
    }
}

// A clean status alone would not prove the second half of the name: a valid entry such as
// Sonic=shadow also gives 0. Only the absence of "copy record" shows that no character's physics
// is replaced.
TEST(ConfigCheck, TheShippedConfigIsCleanAndChangesNothing) {
    std::string report;
    EXPECT_EQ(CheckConfigFile(VELMORB_DEFAULT_CONFIG, report), 0) << report;
    EXPECT_EQ(report.find("copy record"), std::string::npos) << report;
}

#ifdef _WIN32
// The mod treats a file it has no memory for as missing; the checker says so.
TEST(ConfigCheck, AFileTooLargeForMemoryIsUnreadable) {
    // The large file is built and written before the squeeze starts, as both steps need memory
    // themselves.
    const std::string path = WriteConfig(ConfigTooBigForTheHeap(400000));
    std::string report;
    int status;
    {
        // The inner block ends the squeeze's lifetime before the checks below, which build strings
        // for their messages. status and report are declared outside so that they outlive it.
        AddressSpaceSqueeze squeeze(24u << 20);
        status = CheckConfigFile(path, report);
    }
    EXPECT_EQ(status, kConfigUnreadable) << report;
    // The expected text stops before the line number, so the test does not depend on how far the
    // reading got before memory ran out.
    EXPECT_NE(report.find(": cannot read the file: memory ran out at line "), std::string::npos) << report;
    EXPECT_NE(report.find("(velmorb then changes no physics entry, as for a missing file)"), std::string::npos) << report;
}
#endif

}  // namespace
