// Writing the main job's reports: the text report to report.txt and the terminal, the page to
// report.html, each written as it is made, piece by piece, and checked to its end; then the
// summary, which says what could not be written and the status the job ends with.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/report/RunRecord.h"

namespace hostsim {

// The exit status of a main job whose reports could not be written to their end.
constexpr int kReportsNotWritten = 3;

// A report file and how writing it ended.
struct ReportFile {
    std::string path;
    std::string error;   // why it does not hold the whole report; "" when it does
};

// What writing the reports came to.
struct WrittenReports {
    int status = 0;                  // the job's: the run's, or kReportsNotWritten
    std::vector<ReportFile> files;   // report.txt and report.html; none without a folder
};

// Writes the text report and its summary to folder/report.txt and the page to
// folder/report.html (no files when folder is ""), and to terminal (when not null) the text
// report, "reports written: ..." once both are whole, and the summary. status: the run's exit
// status. A page whose verdict no longer holds (report.txt failed after it) is removed.
WrittenReports WriteReports(const MainRun& run, int status, const std::string& folder, std::FILE* terminal);

}  // namespace hostsim
