// A mod's scripted frames as the reports show them: what host code reaching the mod did the
// same way frame after frame is told once, with the frames it happened in; then each frame's
// other effects, runs of alike frames folded into one and repeated lines within a frame
// counted ("×2"). A pure function of the recorded run, shared by the text and HTML reports.
#pragma once
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

struct ViewLine {
    int depth = 0;   // 0: a line of its own, 1: a line under the one before
    std::string text;
};

// Host entries that did the same in the same frames.
struct SteadyEntries {
    std::vector<int> frames;
    std::vector<ViewLine> lines;
};

// Consecutive frames with the same script label and the same other effects.
struct FrameGroup {
    int first = 0, last = 0;
    std::string label;
    std::vector<ViewLine> lines;   // empty: nothing else happened
};

struct FrameView {
    std::vector<SteadyEntries> steady;
    std::vector<FrameGroup> groups;
};

FrameView FoldFrames(const std::vector<FrameRecord>& frames, const AddressBook& book);

// Lines of text, consecutive equal ones folded: "called X ×2".
std::vector<std::string> FoldRepeats(const std::vector<std::string>& lines);

}  // namespace hostsim
