// lvltool's commands on files the writer made: what they print and with which exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/landtable/LandShapes.h"
#include "tests/landtable/LandTestSupport.h"
#include "tools/lvltool/LvlTool.h"
#include "velmhaven/SampleGarden.h"

namespace {

// Runs lvltool's commands in-process on land files and compares exit status and text. Each test
// works in a temporary folder of its own, which SetUp creates and TearDown deletes with whatever
// the test left in it. Inputs start as descriptions, are changed there or patched as bytes after
// WriteLandFile, and reach the disk mostly through Save. LvlCheck, LvlInfo, LvlSample and LvlMain
// then get string streams in place of the console. Where expected words quote file offsets of the
// larger shapes, these come from the LandLayout that the writer filled for that same file.
class LvlTool : public testing::Test {
protected:
    void SetUp() override {
        // The running test's name keeps tests of this fixture apart, so two of them running in
        // parallel processes do not delete each other's files. The name is available here because
        // SetUp runs as part of the current test.
        dir = std::filesystem::temp_directory_path() /
              ("lvltool_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Save(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir / name).string();
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this method has to
        // return the path. A failed save is therefore reported, but the test goes on with a path
        // that may not exist.
        EXPECT_TRUE(SaveLandFile(path, bytes));
        return path;
    }
    std::filesystem::path dir;
};

// Compares the whole output, so order, spacing and offsets all count. Both entries with objects
// have flags 0x0, yet with a format-model count of 1 entry 0 shows a ListModel and entry 1 a
// BasicModel. The objects first reached per entry add up to the total: 2 + 1 + 0 = 3.
TEST_F(LvlTool, InfoListsWhatTheFileHolds) {
    LandDescription d = SmallDescription(LandFormatVariant2);
    // Index -1 writes an entry without an object, which info must print as "no object" while still
    // showing its flags. It brings the entries to three, one below the garden's minimum, so the
    // status is LvlNotInstalled although the file itself reads well.
    d.entries.push_back({-1, 0x10});
    const std::string path = Save("small.sa2blvl", WriteLandFile(d));
    std::ostringstream out;
    EXPECT_EQ(LvlInfo(path, out), LvlNotInstalled);
    EXPECT_EQ(out.str(), "file: " + path + "\n" +
                             "variant SA2BLVL, version 3, data block 612 bytes\n"
                             "land table at 0x10: 3 entries, format-model count 1, texture name \"t\", texture list "
                             "word 0x0\n"
                             "  entry 0: flags 0x0, object at 0x90, ListModel at 0x12C, 2 object(s) first reached here\n"
                             "  entry 1: flags 0x0, object at 0xC4, BasicModel at 0x1A4, 1 object(s) first reached here\n"
                             "  entry 2: flags 0x10, no object\n"
                             "objects: 3 reached from the entries\n"
                             "author: \"a\"\n"
                             "tool: \"\"\n"
                             "description: \"\"\n"
                             "labels: 1\n"
                             "  0xC4 \"o\"\n"
                             "other chunks: 1\n"
                             "  \"DATA\" 3 bytes\n"
                             "velmhaven: would not install it: it has 3 entries; the garden needs at least 4\n");
}

// Every verdict with its exit status and its words, the same for check and info.
TEST_F(LvlTool, CheckGivesTheVerdictOfTheReaderAndOfVelmhaven) {
    LandLayout layout;
    Bytes faulty = WriteLandFile(SmallDescription(LandFormatVariant1), &layout);
    // Makes the second object's model field point 4 bytes into the chunk list, which lies beyond
    // the data block. The patch is done on the finished bytes at an offset taken from the layout.
    // The expected message names objects[1] + 4 as the faulty field, so it relies on model sitting
    // at offset 4 of SceneObject.
    Set32(faulty, layout.objects[1] + offsetof(SceneObject, model), layout.chunkList + 4);
    char where[128];
    std::snprintf(where, sizeof where, "offset 0x%X: object at 0x%X: its model offset 0x%X lies outside the data block",
                  layout.objects[1] + 4, layout.objects[1], layout.chunkList + 4);
    // Each call starts from a new SampleGarden, so a change made for one row cannot reach another.
    auto garden = [](std::function<void(LandDescription&)> change) {
        LandDescription d = SampleGarden();
        change(d);
        return WriteLandFile(d);
    };
    // The walk rules: loops, and sharing that multiplies the host's walk.
    LandLayout w[7];
    // The index i picks the layout slot the writer fills. Every file needs its own slot, because
    // expected words further down quote offsets from several of them.
    const auto walk = [&w](int i, WalkShape shape, int pairs = 24) { return WriteLandFile(WalkGarden(shape, pairs), &w[i]); };
    // These files must be written before the expected words are put together: at(w[i]...) reads
    // layouts that are filled only by the calls here.
    const Bytes ownChild = walk(0, WalkShape::OwnChild), childLoop = walk(1, WalkShape::ChildLoopsToParent),
                siblings = walk(2, WalkShape::EntriesAreSiblings), ring = walk(3, WalkShape::SiblingRing),
                runaway = walk(4, WalkShape::SharedPairs, 24), underBound = walk(5, WalkShape::SharedPairs, 23),
                subtree = walk(6, WalkShape::SharedSubtree);
    // Gives an offset the form the tool prints: upper-case hex digits after 0x, without padding,
    // so 144 becomes "0x90".
    const auto at = [](uint32_t offset) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", offset);
        return std::string(text);
    };
    // The constant start and end of a loop message. Between them each row puts the entry number,
    // the loop's length and the way round it.
    const std::string loops = "readable but velmhaven would not install it: entry ",
                      endless = ": the host walks children and siblings without end (break the loop)";
    std::string ringWords = loops + "5 reaches a loop of 10 object(s): object at " + at(w[3].objects[8]);
    // A long loop is not printed in full. The first object and the seven added here make eight by
    // address, and the closing words count the other two: 1 + 7 + 2 = 10, the length stated at the
    // start.
    for (int i = 1; i < 8; ++i) ringWords += ", its next sibling is the object at " + at(w[3].objects[8 + i]);
    ringWords += ", its next sibling leads on through 2 more back to the object at " + at(w[3].objects[8]) + endless;
    // Names object 1 three times to reach the four entries the garden needs. Entries may share an
    // object; only a loop, or sharing that multiplies the walk too far, is turned down.
    const auto fourEntries = [](LandFormat format) {
        LandDescription d = SmallDescription(format);
        d.entries = {{0, 0}, {1, 0}, {1, 0}, {1, 0}};
        return WriteLandFile(d);
    };
    // The header's two fields: the variant (the magic) and the version byte after it.
    const auto header = [](size_t offset, uint8_t value) {
        Bytes b = WriteLandFile(SampleGarden());
        b[offset] = value;
        return b;
    };
    LandDescription labelled = SampleGarden();
    // A label whose target is far beyond the file is dropped, and the file still counts as sound.
    // The row therefore expects LvlSound together with the words about the dropped label.
    labelled.chunks.back().labels.push_back({{LandRef::FileOffset, 0x7FFFFFF0}, "far"});
    // A real folder under a row's name. That row has no bytes, so nothing is saved over it and the
    // commands are given the folder itself.
    std::filesystem::create_directories(dir / "folder.sa2blvl");
    // The words need only occur somewhere in check's output, so a row may give a fragment. A row
    // with LvlNotInstalled must contain "install it: ", because the loop cuts the reason out after
    // it.
    const struct Row {
        const char* name;
        Bytes file;   // empty: no file written
        int status;
        std::string words;
    } rows[] = {
        {"sound.sa2blvl", WriteLandFile(SampleGarden()), LvlSound, "sound, variant SA2BLVL, version 3, 6 entries"},
        {"sound.sa2lvl", fourEntries(LandFormatVariant1), LvlSound, "sound, variant SA2LVL, version 3, 4 entries"},
        {"version4.sa2blvl", header(7, 4), LvlFormatFault, "offset 0x7: version 4, only 3 is read"},
        {"magic.sa2blvl", header(3, 'X'), LvlFormatFault, "offset 0x0: magic is neither SA2LVL nor SA2BLVL"},
        {"table-last.sa2blvl", garden([](LandDescription& d) { d.tableLast = true; }), LvlSound,
         "sound, variant SA2BLVL, version 3, 6 entries"},
        {"faulty.sa2lvl", faulty, LvlFormatFault, where},
        {"missing.sa2blvl", {}, LvlCannotRead, "cannot open the file"},
        {"folder.sa2blvl", {}, LvlCannotRead, "is a folder, not a land-table file"},
        {"three.sa2blvl", garden([](LandDescription& d) { d.entries.resize(3); }), LvlNotInstalled,
         "readable but velmhaven would not install it: it has 3 entries; the garden needs at least 4"},
        {"hollow.sa2blvl", garden([](LandDescription& d) { d.entries[2].object = -1; }), LvlNotInstalled,
         "readable but velmhaven would not install it: entry 2 has no object; the garden needs objects in entries "
         "0 to 3"},
        {"noarray.sa2blvl", garden([](LandDescription& d) { d.entryArray = false; d.entryCount = 6; }), LvlNotInstalled,
         "readable but velmhaven would not install it: its entry-array field is 0"},
        {"own-child.sa2blvl", ownChild, LvlNotInstalled,
         loops + "0 reaches a loop of 1 object(s): object at " + at(w[0].objects[6]) +
             ", its first child leads back to the object at " + at(w[0].objects[6]) + endless},
        {"child-loop.sa2blvl", childLoop, LvlNotInstalled,
         loops + "0 reaches a loop of 2 object(s): object at " + at(w[1].objects[0]) + ", its first child is the object at " +
             at(w[1].objects[6]) + ", its next sibling leads back to the object at " + at(w[1].objects[0]) + endless},
        {"sibling-entries.sa2blvl", siblings, LvlNotInstalled,
         loops + "0 reaches a loop of 2 object(s): object at " + at(w[2].objects[0]) +
             ", its next sibling is the object at " + at(w[2].objects[1]) +
             ", its next sibling leads back to the object at " + at(w[2].objects[0]) + endless},
        {"ring.sa2blvl", ring, LvlNotInstalled, ringWords},
        // 24 shared pairs below entry 5: 2^24 - 1 visits from the chain, 8 for the rest.
        {"runaway.sa2blvl", runaway, LvlNotInstalled,
         "readable but velmhaven would not install it: by entry 5, the host's walk of the entries' children and "
         "siblings would visit more than 16777216 objects, though the entries reach only 32: the object at " +
             at(w[4].objects.back()) +
             " alone is visited 8388608 times, once for every way down to it (copy shared objects rather than "
             "chaining them)"},
        // 23 pairs: 2^23 + 7 visits, under the bound.
        {"under-bound.sa2blvl", underBound, LvlSound, "sound, variant SA2BLVL, version 3, 6 entries"},
        {"shared-subtree.sa2blvl", subtree, LvlSound, "sound, variant SA2BLVL, version 3, 6 entries"},
        {"labelled.sa2blvl", WriteLandFile(labelled), LvlSound,
         "1 label(s) dropped, the first at offset 0x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = row.file.empty() ? (dir / row.name).string() : Save(row.name, row.file);
        std::ostringstream check, info;
        EXPECT_EQ(LvlCheck(path, check), row.status);
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with the path.
        EXPECT_EQ(check.str().rfind(path + ": ", 0), 0u) << check.str();
        EXPECT_NE(check.str().find(row.words), std::string::npos) << check.str();
        EXPECT_EQ(LvlInfo(path, info), row.status);
        // The 12 characters skipped are "install it: " itself, so "readable but velmhaven would
        // not install it: its entry-array field is 0" leaves "its entry-array field is 0". The
        // line feeds around the expected text make it a whole line of info, with nothing before or
        // after.
        if (row.status == LvlNotInstalled) {
            // info names velmhaven once: "velmhaven: would not install it: " and the reason.
            const std::string reason = row.words.substr(row.words.rfind("install it: ") + 12);
            EXPECT_NE(info.str().find("\nvelmhaven: would not install it: " + reason + "\n"), std::string::npos)
                << info.str();
        } else if (row.status != LvlSound) {
            // For a file that cannot be read or has a format fault, info must give the same words
            // as check.
            EXPECT_NE(info.str().find(row.words), std::string::npos) << info.str();
        } else {
            // info names the variant and the version byte in check's words.
            const std::string words = check.str();
            // The + 1 steps past the comma that opens ", version ", so the search finds the comma
            // after the number. From "sound, variant SA2BLVL, version 3, 6 entries" this cuts
            // "variant SA2BLVL, version 3".
            const size_t from = words.find("variant "), to = words.find(", ", words.find(", version ") + 1);
            // Has to stop the test here: substr throws when its start is npos.
            ASSERT_NE(from, std::string::npos) << words;
            EXPECT_NE(info.str().find("\n" + words.substr(from, to - from) + ", data block "), std::string::npos)
                << info.str();
        }
    }
}

// Entries that share one long chain: each object is counted once, for the entry that reaches
// it first (counting each entry's tree again would be quadratic in the chain).
TEST_F(LvlTool, InfoCountsSharedChainsOnce) {
    const LandDescription d = ShapedLand(LandShape::SharedChains, 1u << 20);
    const std::string path = Save("chains.sa2blvl", WriteLandFile(d));
    std::ostringstream out;
    // Each entry's walk runs down the rest of the chain: far more visits than velmhaven allows.
    EXPECT_EQ(LvlInfo(path, out), LvlNotInstalled);
    const std::string text = out.str();
    EXPECT_NE(text.find("velmhaven: would not install it: by entry "), std::string::npos) << text;
    // One entry must claim every object. Together with the count of zeros below, this shows that
    // no object is counted for two entries.
    EXPECT_NE(text.find(", " + std::to_string(d.objects.size()) + " object(s) first reached here\n"), std::string::npos);
    EXPECT_NE(text.find("objects: " + std::to_string(d.objects.size()) + " reached from the entries\n"),
              std::string::npos);
    size_t none = 0;
    // Moving on by one character keeps find from returning the same match for ever. The leading ",
    // " stops a count such as 10 from being taken for 0.
    for (size_t at = 0; (at = text.find(", 0 object(s) first reached here", at)) != std::string::npos; ++at) ++none;
    EXPECT_EQ(none, d.entries.size() - 1);
}

TEST_F(LvlTool, SampleIsASoundGardenWithBothModelKinds) {
    const std::string path = (dir / "garden.sa2blvl").string();
    std::ostringstream err;
    ASSERT_EQ(LvlSample(path, err), 0) << err.str();
    const LandTableFile f(path);
    // A file that was not accepted leaves landTable null, so the test must end here before the
    // lines below follow the pointer.
    ASSERT_NE(f.landTable, nullptr) << f.fault.message;
    EXPECT_EQ(f.format, LandFormatVariant2);
    ASSERT_GE(f.landTable->entryCount, 4);
    // Each entry sets one of the two, by its flag, so both end up true only if the garden mixes
    // the model kinds. The flag is what tells them apart here; formatModelCount is expected to be
    // -1.
    bool list = false, basic = false;
    for (int i = 0; i < f.landTable->entryCount; ++i) {
        ASSERT_NE(f.landTable->entries[i].object, nullptr) << i;
        ASSERT_NE(f.landTable->entries[i].object->model, nullptr) << i;
        ((f.landTable->entries[i].flags & kFormatModelFlag) ? list : basic) = true;
    }
    EXPECT_TRUE(list && basic);
    EXPECT_EQ(f.landTable->formatModelCount, -1);
    EXPECT_EQ(VerifyLoaded(f), "");
}

// sample writes a new file of a unique name beside OUT and renames it over OUT: an OUT.part of
// the user's is never touched, a failed write leaves the old OUT and says why, a link OUT is
// followed (the file it names is replaced, the link stays), and a folder is never replaced.
TEST_F(LvlTool, SampleWritesBesideThenRenamesAndTouchesNothingElse) {
    // Three bytes stand for the user's old file. A size above 1000 afterwards proves it was
    // replaced, and the part file's unchanged 2 bytes prove it was not used as the temporary one.
    const std::string path = Save("garden.sa2blvl", {1, 2, 3});
    const std::string part = Save("garden.sa2blvl.part", {4, 5});
    // Shared by the calls below and not cleared between them, so messages pile up and are looked
    // for with find instead of being compared whole.
    std::ostringstream err;
    EXPECT_EQ(LvlSample(path, err), LvlSound) << err.str();
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(std::filesystem::file_size(part), 2u);
    // Only garden.sa2blvl and its .part may be there. The count has to come before the steps
    // below, which add more files to the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "a file was left beside OUT";

    const std::string nowhere = (dir / "no-such-folder" / "x.sa2blvl").string();
    EXPECT_EQ(LvlSample(nowhere, err), LvlCannotRead);
    EXPECT_NE(err.str().find("lvltool: cannot write " + nowhere + ": there is no such folder\n"), std::string::npos)
        << err.str();
    // A name the file beside it cannot have (too long once its suffix is added): the old file stays.
    const std::string longName = (dir / std::string(250, 'g')).string();
    // The temporary stream closes at the end of the statement, so the three bytes are on disk
    // before LvlSample runs.
    std::ofstream(longName, std::ios::binary) << "old";
    EXPECT_EQ(LvlSample(longName, err), LvlCannotRead);
    EXPECT_NE(err.str().find("lvltool: cannot write " + longName + ": "), std::string::npos) << err.str();
    EXPECT_EQ(std::filesystem::file_size(longName), 3u);
    EXPECT_EQ(LvlSample(dir.string(), err), LvlCannotRead);
    EXPECT_NE(err.str().find(dir.string() + " is a folder, not a file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
#ifndef _WIN32
    const std::filesystem::path link = dir / "link.sa2blvl";
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory.
    std::filesystem::create_symlink("garden.sa2blvl", link);
    // Cuts the target back to 3 bytes. Otherwise the large file left by the first call would pass
    // the size check even if this call wrote nothing through the link.
    std::filesystem::resize_file(path, 3);
    EXPECT_EQ(LvlSample(link.string(), err), LvlSound) << err.str();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
#endif
}

// A device or a FIFO is refused before it is opened: a FIFO without a writer would block the
// open, a device read without end. sample never puts a file in its place.
TEST_F(LvlTool, PathsThatAreNotFilesAreRefused) {
    struct Row {
        std::string path, noun;
    };
#ifdef _WIN32
    const Row rows[] = {{"NUL", "a device"}};
#else
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Row rows[] = {{"/dev/zero", "a device"}, {fifo, "a pipe (FIFO)"}};
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::ostringstream out, err;
        EXPECT_EQ(LvlCheck(row.path, out), LvlCannotRead);
        // The whole output is compared: the refusal is the one line printed.
        EXPECT_EQ(out.str(), row.path + ": is " + row.noun + ", not a land-table file\n");
        if (row.path == "/dev/zero") continue;   // never aimed at a system device, whatever the outcome
        EXPECT_EQ(LvlSample(row.path, err), LvlCannotRead);
        EXPECT_EQ(err.str(), "lvltool: " + row.path + " is " + row.noun + ", not a file\n");
    }
#ifndef _WIN32
    struct stat info {};
    // Looks at the path again after sample ran. Had a new file been renamed over it, it would now
    // be a regular file and no longer a FIFO.
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
#endif
}

TEST_F(LvlTool, CommandLines) {
    // "-x" taken as a file name would appear in the working directory. The test looks there and in
    // its own folder at the end.
    const std::string file = (dir / "-x").string();
    const struct Row {
        std::vector<std::string> args;
        int status;
        bool usageOnStdout, usageOnStderr;
    } rows[] = {
        {{"--help"}, 0, true, false},
        {{}, LvlUsage, false, true},
        {{"info"}, LvlUsage, false, true},
        {{"bogus", "file"}, LvlUsage, false, true},
        {{"sample", "-x"}, LvlUsage, false, true},   // an option is never a file name
        {{"check", "--help"}, LvlUsage, false, true},
        {{"check", "a", "b"}, LvlUsage, false, true},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"lvltool"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not grow or change once they
        // are taken.
        for (std::string& a : args) argv.push_back(a.data());
        std::ostringstream out, err;
        EXPECT_EQ(LvlMain(static_cast<int>(argv.size()), argv.data(), out, err), row.status);
        // Comparing with the flag checks both directions: usage has to open the expected stream
        // and must not open the other one.
        EXPECT_EQ(out.str().rfind("usage: lvltool", 0) == 0, row.usageOnStdout) << out.str();
        EXPECT_EQ(err.str().rfind("usage: lvltool", 0) == 0, row.usageOnStderr) << err.str();
        if (row.usageOnStdout) {
            EXPECT_NE(out.str().find("| --help | --version\n"), std::string::npos) << out.str();
        }
    }
    EXPECT_FALSE(std::filesystem::exists("-x"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
