// The visual report: one self-contained HTML page made from the recorded runs alone.
#pragma once
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

// status: the main job's exit status, shown with the verdict the page opens with.
std::string HtmlReport(const MainRun& run, int status);

std::string HtmlEscape(const std::string& text);

// The files a mod read in Init and what it made of each, as a table.
std::string FilesReadHtml(const ModRun& run);

// Pieces the mods' HTML sections share: a number for an SVG attribute ("12.5"), round values
// for an axis from lo to hi (about `wanted` of them), and a frame axis under cells of width
// cell starting at x0 (ticks, numbers and the label "frame", from y down).
std::string SvgNumber(double value);
std::vector<double> AxisTicks(double lo, double hi, int wanted);
std::string FrameAxis(double x0, double cell, size_t frames, double y);

}  // namespace hostsim
