// The frames of a run as the reports fold them: host code doing the same in many frames told
// once, alike frames folded, repeated lines counted, and what differs left in its frame.
#include <gtest/gtest.h>

#include "framework/HostAddresses.h"
#include "hostsim/report/FrameView.h"
#include "hostsim/report/Lines.h"

using namespace hostsim;

namespace {

// Both helpers build the same single text argument, so the "ECX=" that the expected texts show for
// this routine alone comes from the routine's address.
RecordedCall LightFile(const char* name) { return {host::stage::LoadLightFile, {{0, true, name}}}; }
RecordedCall Lookup(const char* name) { return {host::garden::LookupData, {{0, true, name}}}; }

// Sets only the index and label, so two frames with the same label are alike until a test gives
// them calls or host entries.
FrameRecord Frame(int index, const char* label) {
    FrameRecord f;
    f.index = index;
    f.state.label = label;
    return f;
}

// Depth becomes two leading spaces per level, so comparing with unindented text also checks that a
// line is at depth 0.
std::vector<std::string> Texts(const std::vector<ViewLine>& lines) {
    std::vector<std::string> out;
    for (const ViewLine& l : lines) out.push_back(std::string(2 * l.depth, ' ') + l.text);
    return out;
}

TEST(FrameView, WhatRepeatsIsToldOnceAndWhatDiffersStaysInItsFrame) {
    const HostEntryRecord steady{"host routine 0x44F7C0", {Lookup("object")}, {}};
    const HostEntryRecord quiet{"routine named \"LockCam\"", {}, {}};
    // busy keeps quiet's name and differs by one write, so a fold that went by the name alone
    // would fail here.
    HostEntryRecord busy = quiet;
    // The four bytes are read as one little-endian word: 11 22 33 44 is reported as 0x44332211.
    busy.writes.push_back({host::stage::ColourWord.address, {0, 0, 0, 0}, {0x11, 0x22, 0x33, 0x44}});

    FrameRecord f1 = Frame(1, "arriving");
    f1.calls = {LightFile("a.bin"), LightFile("a.bin"), LightFile("b.bin")};
    f1.hostEntries = {steady};
    FrameRecord f2 = Frame(2, "standing"), f3 = Frame(3, "standing"), f4 = Frame(4, "standing");
    f2.hostEntries = f3.hostEntries = {steady, quiet};
    f4.hostEntries = {steady, busy};
    const FrameView view = FoldFrames({f1, f2, f3, f4}, AddressBook());
    // steady ran in all four frames and quiet in two, so each is told once with its frames. busy
    // ran in one frame and stays there.
    ASSERT_EQ(view.steady.size(), 2u);
    EXPECT_EQ(Ranges(view.steady[0].frames), "1-4");
    EXPECT_EQ(Texts(view.steady[0].lines),
              std::vector<std::string>{"host ran host routine 0x44F7C0: called HostLookupData(\"object\")"});
    EXPECT_EQ(Ranges(view.steady[1].frames), "2-3");
    EXPECT_EQ(Texts(view.steady[1].lines),
              std::vector<std::string>{"host ran routine named \"LockCam\": nothing written, no host routine called"});

    // Frames 2 and 3 fold into a group with no lines, as their host entries are already told
    // above. Frame 4 has their label but stands apart for its write.
    ASSERT_EQ(view.groups.size(), 3u);
    EXPECT_EQ(view.groups[0].first, 1);
    // The outer parentheses keep the comma between the list's items from splitting the macro's
    // arguments.
    EXPECT_EQ(Texts(view.groups[0].lines),
              (std::vector<std::string>{"called HostLoadLightFile(ECX=\"a.bin\") ×2", "called HostLoadLightFile(ECX=\"b.bin\")"}));
    EXPECT_EQ(view.groups[1].first, 2);
    EXPECT_EQ(view.groups[1].last, 3);
    EXPECT_TRUE(view.groups[1].lines.empty());
    EXPECT_EQ(view.groups[2].first, 4);
    EXPECT_EQ(Texts(view.groups[2].lines),
              std::vector<std::string>{"host ran routine named \"LockCam\": wrote 0x171CDA0 HostColourWord: 0x0 -> 0x44332211"});
}

TEST(FrameView, FramesFoldOnlyWhenAlikeAndOfOneLabel) {
    // b and c are equally empty but differ in label, while c and d share a label but differ in
    // calls, so only a and b may fold.
    FrameRecord a = Frame(1, "one"), b = Frame(2, "one"), c = Frame(3, "two"), d = Frame(4, "two");
    d.calls = {LightFile("c.bin")};
    const FrameView view = FoldFrames({a, b, c, d}, AddressBook());
    EXPECT_TRUE(view.steady.empty());
    ASSERT_EQ(view.groups.size(), 3u);
    EXPECT_EQ(FramesHead(view.groups[0].first, view.groups[0].last), "frames 1-2 (2 frames, each)");
    EXPECT_EQ(FramesHead(view.groups[1].first, view.groups[1].last), "frame 3");
    EXPECT_EQ(FramesHead(view.groups[2].first, view.groups[2].last), "frame 4");
    // Runs of consecutive numbers join, even a run of two (7-8), and a lone 5 stands by itself.
    EXPECT_EQ(Ranges({1, 2, 3, 5, 7, 8}), "1-3, 5, 7-8");
}

}  // namespace
