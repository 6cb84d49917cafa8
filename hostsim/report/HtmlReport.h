// The visual report: one self-contained HTML page made from the recorded runs alone.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

// The page, made and handed to out part by part (the summary, the combined run, each mod's
// section), so that no more than one part is held at a time. status: the main job's exit
// status, shown with the verdict the page opens with; notWritten: the summary's lines of
// reports not written (Summary.h).
void WriteHtmlReport(const MainRun& run, int status, const std::vector<std::string>& notWritten,
                     const std::function<void(const std::string&)>& out);

std::string HtmlEscape(const std::string& text);

// The files a mod read in Init and what it made of each, as a table. A file it could not use
// is red, a finding of the verdict; in a demonstration (a built-in example run over files the
// main job made) nothing is.
std::string FilesReadHtml(const ModRun& run, bool demonstration = false);

// Pieces the mods' HTML sections share: a number for an SVG attribute ("12.5"), round values
// for an axis from lo to hi (about `wanted` of them), and a frame axis under cells of width
// cell starting at x0 (ticks, numbers and the label "frame", from y down).
std::string SvgNumber(double value);
std::vector<double> AxisTicks(double lo, double hi, int wanted);
std::string FrameAxis(double x0, double cell, size_t frames, double y);

}  // namespace hostsim
