// The config.ini grammar: file bytes in, sections and entries out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "velmorb/IniDocument.h"

namespace {

using Contents = std::map<std::string, std::map<std::string, std::string>>;

// Writes bytes to a temporary file and hands it to the test opened the way the mod opens it.
class TextFile {
public:
    explicit TextFile(const std::string& bytes) {
        static int counter = 0;
        path_ = testing::TempDir() + "ini_grammar_" + std::to_string(++counter) + ".ini";
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        stream_ = std::fopen(path_.c_str(), "r");
    }
    ~TextFile() {
        std::fclose(stream_);
        std::remove(path_.c_str());
    }
    std::FILE* stream() const { return stream_; }

private:
    std::string path_;
    std::FILE* stream_ = nullptr;
};

Contents Parse(const std::string& bytes) {
    TextFile file(bytes);
    IniDocument document;
    document.Load(file.stream());
    return document.Contents();
}

struct Case {
    const char* what;
    std::string text;
    Contents expected;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(IniGrammar, FileTextGivesSectionsKeysAndValues) {
    const Case cases[] = {
        {"empty file: only the unnamed section", "", {{"", {}}}},
        {"entry before any header", "Sonic=shadow\n", {{"", {{"Sonic", "shadow"}}}}},
        {"no trimming around =", "Sonic = shadow\n", {{"", {{"Sonic ", " shadow"}}}}},
        {"case kept", "sonic=Shadow\n", {{"", {{"sonic", "Shadow"}}}}},
        {"comments and blank lines store nothing; ; ends the value",
         "; note\n\nSonic=shadow ; note\n", {{"", {{"Sonic", "shadow "}}}}},
        {"# is text; no = means empty value; empty key; first = splits",
         "#Sonic=amy\nTails\n=amy\na=b=c\n",
         {{"", {{"#Sonic", "amy"}, {"Tails", ""}, {"", "amy"}, {"a", "b=c"}}}}},
        {"last occurrence wins", "Sonic=shadow\nSonic=amy\n", {{"", {{"Sonic", "amy"}}}}},
        {"repeated headers merge; [] returns to the unnamed section",
         "[Extra]\na=1\n[Other]\nb=2\n[Extra]\na=3\nc=4\n[]\nd=5\n",
         {{"", {{"d", "5"}}}, {"Extra", {{"a", "3"}, {"c", "4"}}}, {"Other", {{"b", "2"}}}}},
        {"a header needs [ as the very first byte and a closing ]",
         " [Extra]\n[Extra\n[Ex;tra]\n", {{"", {{" [Extra]", ""}, {"[Extra", ""}, {"[Ex", ""}}}}},
        {"the last ] closes; text after it is ignored; spaces stay in names",
         "[a]b]\nk=1\n[Extra] x=1\n[ Two ]\nm=2\n",
         {{"", {}}, {"a]b", {{"k", "1"}}}, {"Extra", {}}, {" Two ", {{"m", "2"}}}}},
        {"escapes: \\n \\r \\; \\= \\\\ and \\[ at the start",
         "a=1\\n2\\r3\nb=x\\;y\nc\\=d=e\nf=\\\\\n\\[g]=h\n",
         {{"", {{"a", "1\n2\r3"}, {"b", "x;y"}, {"c=d", "e"}, {"f", "\\"}, {"[g]", "h"}}}}},
        {"escaped ] does not close a header", "[x\\]\n[y\\]z]\nk=v\n", {{"", {{"[x]", ""}}}, {"y]z", {{"k", "v"}}}}},
        {"backslash before the line break gives a trailing LF", "k=v\\\nnext=1\n",
         {{"", {{"k", "v\n"}, {"next", "1"}}}}},
        {"backslash as the very last byte of the file stays", "k=v\\", {{"", {{"k", "v\\"}}}}},
        {"a lone CR ends the text; the rest of the line is lost", "a=1\rb=2\nc=3\n",
         {{"", {{"a", "1"}, {"c", "3"}}}}},
        {"CRLF line ends", "a=1\r\nb=2\r\n", {{"", {{"a", "1"}, {"b", "2"}}}}},
        {"NUL ends the line; a line starting with NUL stores nothing",
         std::string("a=1\0junk=2\n\0x=1\nb=2\n", 21), {{"", {{"a", "1"}, {"b", "2"}}}}},
        {"bytes 0x80 and above pass through", "k\xE9=\xC3\xA9\xFF\n", {{"", {{"k\xE9", "\xC3\xA9\xFF"}}}}},
        {"a long line is read in 1023-byte pieces, the rest as its own line",
         Repeat('a', 1023) + "=v\n", {{"", {{Repeat('a', 1023), ""}, {"", "v"}}}}},
        {"a backslash as the last byte of a piece stays a backslash",
         Repeat('b', 1022) + "\\n=1\n", {{"", {{Repeat('b', 1022) + "\\", ""}, {"n", "1"}}}}},
        {"a line of exactly 1023 bytes with its newline in the next piece",
         "k=" + Repeat('c', 1021) + "\nz=1\n", {{"", {{"k", Repeat('c', 1021)}, {"z", "1"}}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.what;
}

TEST(IniGrammar, LookupsAreExactAndTheDocumentStartsEmpty) {
    TextFile file("Sonic=shadow\n[Extra]\nTails=amy\n");
    IniDocument document;
    EXPECT_EQ(document.FindSection(""), nullptr);

    // Load rewinds: what was read before does not matter, and a second Load starts afresh.
    char skip[8];
    ASSERT_NE(std::fgets(skip, sizeof skip, file.stream()), nullptr);
    document.Load(file.stream());
    document.Load(file.stream());
    const IniSection* unnamed = document.FindSection("");
    ASSERT_NE(unnamed, nullptr);
    ASSERT_NE(unnamed->FindValue("Sonic"), nullptr);
    EXPECT_EQ(*unnamed->FindValue("Sonic"), "shadow");
    EXPECT_EQ(unnamed->FindValue("sonic"), nullptr);
    EXPECT_EQ(unnamed->FindValue("Sonic "), nullptr);
    EXPECT_EQ(document.FindSection("extra"), nullptr);
    ASSERT_NE(document.FindSection("Extra"), nullptr);
    EXPECT_EQ(document.Contents().size(), 2u);

    document.Clear();
    EXPECT_EQ(document.FindSection(""), nullptr);
    EXPECT_TRUE(document.Contents().empty());
}

// Tools explain a file from these events: every piece with its position, what it stored and
// what ended its text early.
TEST(IniGrammar, ObserverSeesEveryPieceWithItsPositionAndWhatWasDropped) {
    // Line 11 comes in three pieces; line 12's line feed is its piece's last byte.
    TextFile file("; c\nSonic=shadow\n[Extra] x=1\n\n" + Repeat('x', 1030) + "\n" +
                  std::string("a=1\0junk\n\0x=1\nb=2\rlost\n[]\nTails\n", 32) + Repeat('y', 2050) + "\n" +
                  Repeat('z', 1022) + "\nw\n");
    std::vector<std::string> seen;
    const IniObserver observer = [&](const IniLineEvent& e) {
        static const char* const kinds[] = {"nothing", "header", "entry"};
        static const char* const cuts[] = {"", " ;", " CR", " NUL"};
        std::string s = std::to_string(e.line) + ":" + std::to_string(e.column) + " " + kinds[e.kind];
        if (e.kind == IniLineEvent::Header) s += " [" + e.section + "]" + std::string(e.afterClose);
        if (e.kind == IniLineEvent::Entry)
            s += " " + e.section + ":" + e.key.substr(0, 3) + (e.hasSplit ? "=" + e.value : " (no =)");
        s += cuts[e.cut];
        if (e.cut) s += " '" + std::string(e.dropped) + "'";
        seen.push_back(s);
    };
    IniDocument document;
    document.Load(file.stream(), &observer);
    const std::vector<std::string> expected = {
        "1:1 nothing ; ' c'",       "2:1 entry :Son=shadow",       "3:1 header [Extra] x=1",
        "4:1 nothing",              "5:1 entry Extra:xxx (no =)",  "5:1024 entry Extra:xxx (no =)",
        "6:1 entry Extra:a=1 NUL 'junk'", "7:1 nothing NUL 'x=1'", "8:1 entry Extra:b=2 CR 'lost'",
        "9:1 header []",            "10:1 entry :Tai (no =)",      "11:1 entry :yyy (no =)",
        "11:1024 entry :yyy (no =)", "11:2047 entry :yyy (no =)",  "12:1 entry :zzz (no =)",
        "13:1 entry :w (no =)"};
    EXPECT_EQ(seen, expected);
}

}  // namespace
