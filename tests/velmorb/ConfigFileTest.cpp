// config.ini read the way velmorb reads it: Windows text mode (CR LF becomes LF, Ctrl-Z ends the
// file) in both builds. In the Windows build the C runtime does the translation and the test
// holds TextModeFilter against it; in the native build the filter does it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <new>
#include <random>
#include <string>

#include "velmorb/ConfigFile.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Contents = std::map<std::string, std::map<std::string, std::string>>;

std::string WriteBytes(const std::string& bytes) {
    static int counter = 0;
    const std::string path = testing::TempDir() + "velmorb_configfile_" + std::to_string(++counter) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// The filter's output with the input fed in pieces of the given size.
std::string Filtered(const std::string& raw, size_t piece) {
    TextModeFilter filter;
    std::string out;
    for (size_t at = 0; at < raw.size(); at += piece)
        filter.Feed(raw.data() + at, std::min(piece, raw.size() - at), out);
    filter.Finish(out);
    return out;
}

#ifdef _WIN32
// What the C runtime's fopen "r" gives for the bytes.
std::string RuntimeText(const std::string& raw) {
    std::FILE* f = std::fopen(WriteBytes(raw).c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return out;
}
#endif

std::string Xs(size_t n) { return std::string(n, 'x'); }

TEST(TextMode, CrLfBecomesLfAndCtrlZEndsTheFile) {
    struct Row {
        const char* what;
        std::string raw, text;
    };
    // The runtime reads in 4096-byte (and 512-byte) blocks: the rows put CRs on both sides of them.
    const Row rows[] = {
        {"lone CR stays", "a\rb\n", "a\rb\n"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"CR CR LF", "a\r\r\nb", "a\r\nb"},
        {"LF CR", "a\n\rb", "a\n\rb"},
        {"CR as the last byte", "a\r", "a\r"},
        {"Ctrl-Z mid-line", "ab\x1A" "cd\n", "ab"},
        {"Ctrl-Z after CR", "a\r\x1A" "b", "a\r"},
        {"Ctrl-Z before LF", "a\x1A\nb", "a"},
        {"Ctrl-Z first", "\x1A" "abc", ""},
        {"NUL passes", std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
        {"CR LF across 512", Xs(511) + "\r\nz", Xs(511) + "\nz"},
        {"CR LF across 4096", Xs(4095) + "\r\nz", Xs(4095) + "\nz"},
        {"lone CR at 4095", Xs(4095) + "\rz", Xs(4095) + "\rz"},
        {"CR CR LF across 4096", Xs(4095) + "\r\r\n", Xs(4095) + "\r\n"},
        {"CR then Ctrl-Z across 4096", Xs(4095) + "\r\x1Az", Xs(4095) + "\r"},
        {"Ctrl-Z at 4096", Xs(4096) + "\x1Az", Xs(4096)},
        {"CR LF across 8192", Xs(8191) + "\r\n", Xs(8191) + "\n"},
    };
    for (const Row& r : rows) {
        for (size_t piece : {size_t(1), size_t(3), size_t(4096), r.raw.size() + 1})
            EXPECT_EQ(Filtered(r.raw, piece), r.text) << r.what << ", fed " << piece << " bytes at a time";
#ifdef _WIN32
        EXPECT_EQ(RuntimeText(r.raw), r.text) << r.what << ": the C runtime";
#endif
    }
}

// Random files made of the bytes that matter, long enough to cross the runtime's buffers.
TEST(TextMode, RandomFilesReadAsTheRuntimeReadsThem) {
    std::mt19937 random(12);
    const char alphabet[] = {'a', 'a', 'a', '\r', '\r', '\n', '\0', 0x1A};
    for (int round = 0; round < 300; ++round) {
        std::string raw(random() % 9000, 'a');
        const bool withCtrlZ = round % 4 == 0;
        for (char& c : raw) {
            c = alphabet[random() % (withCtrlZ ? 8 : 7)];
            if (!withCtrlZ && c == 0x1A) c = 'a';
        }
        // A plain reading of the rules: the file ends at the first Ctrl-Z, then each CR LF is an LF.
        std::string expected = raw.substr(0, raw.find('\x1A'));
        for (size_t at = 0; (at = expected.find("\r\n", at)) != std::string::npos;) expected.erase(at, 1), ++at;
        ASSERT_EQ(Filtered(raw, 1 + random() % 5000), expected) << "round " << round;
#ifdef _WIN32
        ASSERT_EQ(RuntimeText(raw), expected) << "round " << round << ": the C runtime";
#endif
    }
}

Contents Loaded(const std::string& raw, ConfigLoad::Outcome expected = ConfigLoad::Loaded) {
    IniDocument document;
    EXPECT_EQ(LoadConfigFile(WriteBytes(raw), document).outcome, expected);
    return document.Contents();
}

TEST(ConfigFile, LoadsTheTextThatTextModeGives) {
    struct Row {
        const char* what;
        std::string raw;
        Contents expected;
    };
    const Row rows[] = {
        {"Ctrl-Z ends the value and the file", "Sonic=shadow\x1A\nTails=amy\n", {{"", {{"Sonic", "shadow"}}}}},
        {"Ctrl-Z after a CR", "Sonic=shadow\r\x1A", {{"", {{"Sonic", "shadow"}}}}},
        {"a backslash before CR LF escapes the LF", "a=1\\\r\nb=2\r\n", {{"", {{"a", "1\n"}, {"b", "2"}}}}},
        {"CR-only line ends: only the first line counts", "Sonic=shadow\rTails=amy\r", {{"", {{"Sonic", "shadow"}}}}},
        {"a byte-order mark is part of the first key", "\xEF\xBB\xBFSonic=shadow\n",
         {{"", {{"\xEF\xBB\xBFSonic", "shadow"}}}}},
    };
    for (const Row& r : rows) EXPECT_EQ(Loaded(r.raw), r.expected) << r.what;
}

// Reading a device or a pipe may never end (or wait for a writer forever), so a path that is not
// a plain file is not opened at all.
TEST(ConfigFile, APathThatIsNotAPlainFileIsNotOpened) {
#ifndef _WIN32
    const std::string fifo = testing::TempDir() + "velmorb_configfile_fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(60);   // a reader that waits for the pipe's writer ends the program here
#endif
    struct Row {
        std::string path;
        const char* is;
    } const rows[] = {
        {testing::TempDir(), "a folder"},
        {"/dev/zero", "a device"},
#ifndef _WIN32
        {fifo, "a pipe (FIFO)"},
#endif
    };
    for (const Row& r : rows) {
        IniDocument document;
        const ConfigLoad load = LoadConfigFile(r.path, document);
        EXPECT_EQ(load.outcome, ConfigLoad::NotOpened) << r.path;
        EXPECT_STREQ(load.notAFile, r.is) << r.path;
        EXPECT_EQ(document.FindSection(""), nullptr) << r.path;
    }
#ifndef _WIN32
    alarm(0);
    std::remove(fifo.c_str());
#endif
    IniDocument document;
    const ConfigLoad missing = LoadConfigFile(testing::TempDir() + "no_such_dir/config.ini", document);
    EXPECT_EQ(missing.outcome, ConfigLoad::NotOpened);
    EXPECT_EQ(missing.openError, ENOENT);
    EXPECT_EQ(missing.notAFile, nullptr);
}

// A read that fails ends loading and is told apart from the end of the file.
TEST(ConfigFile, AReadErrorIsReported) {
    IniDocument document;
    const ConfigLoad failing = LoadConfigFile("/proc/self/mem", document);   // fails at the first byte
    EXPECT_EQ(failing.outcome, ConfigLoad::Loaded);
    EXPECT_TRUE(failing.readError);
    const ConfigLoad plain = LoadConfigFile(WriteBytes("Sonic=shadow\n"), document);
    EXPECT_FALSE(plain.readError);
}

// Loading installs its own allocation-failure handler; the caller's is back afterwards, whatever
// the outcome.
void CallersHandler() {}
TEST(ConfigFile, TheCallersAllocationFailureHandlerIsPutBack) {
    const std::new_handler before = std::set_new_handler(CallersHandler);
    const IniObserver failing = [](const IniLineEvent&) { throw std::bad_alloc(); };
    struct Row {
        const char* what;
        std::string path;
        const IniObserver* observer;
        ConfigLoad::Outcome outcome;
    } const rows[] = {
        {"loaded", WriteBytes("Sonic=shadow\n"), nullptr, ConfigLoad::Loaded},
        {"memory ran out", WriteBytes("Sonic=shadow\n"), &failing, ConfigLoad::OutOfMemory},
        {"read error", "/proc/self/mem", nullptr, ConfigLoad::Loaded},
        {"missing", testing::TempDir() + "no_such_dir/config.ini", nullptr, ConfigLoad::NotOpened},
    };
    for (const Row& r : rows) {
        IniDocument document;
        EXPECT_EQ(LoadConfigFile(r.path, document, r.observer).outcome, r.outcome) << r.what;
        EXPECT_EQ(std::get_new_handler(), &CallersHandler) << r.what;
    }
    std::set_new_handler(before);
}

// A memory failure anywhere in the reading (here raised by the observer on the third piece)
// leaves nothing of what was read: the document is empty, as for a missing file.
TEST(ConfigFile, AMemoryFailureWhileReadingLeavesTheDocumentEmpty) {
    const std::string path = WriteBytes("Sonic=shadow\n[Extra]\nTails=amy\nAmy=rouge\n");
    int pieces = 0;
    const IniObserver failing = [&](const IniLineEvent&) {
        if (++pieces == 3) throw std::bad_alloc();
    };
    IniDocument document;
    EXPECT_EQ(LoadConfigFile(path, document, &failing).outcome, ConfigLoad::OutOfMemory);
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(document.FindSection(""), nullptr);
    EXPECT_TRUE(document.Contents().empty());
    // The same document loads normally afterwards.
    EXPECT_EQ(LoadConfigFile(path, document).outcome, ConfigLoad::Loaded);
    EXPECT_EQ(document.Contents().size(), 2u);
}

}  // namespace
