#include "hostsim/report/ReportFiles.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hostsim/report/HtmlReport.h"
#include "hostsim/report/Summary.h"
#include "hostsim/report/TextReport.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// Report paths are kept as UTF-8; the system opens them by their UTF-16 names.
std::wstring WideOf(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// A report file written piece by piece: the first failure is kept, and nothing is written
// after it.
class ReportWriter {
public:
    explicit ReportWriter(const std::string& path) : file_{path, ""} {
        std::error_code error;
        if (fs::is_directory(fs::path(WideOf(path)), error)) file_.error = "a folder of that name is in the way";
        else if (!(f_ = _wfopen(WideOf(path).c_str(), L"wb"))) Fail("cannot open it");
    }
    ~ReportWriter() { Close(); }
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // In blocks: a single write of hundreds of megabytes has been seen cut short unnoticed.
    void Write(const std::string& piece) {
        constexpr size_t kBlock = 1 << 20;
        for (size_t at = 0; f_ && file_.error.empty() && at < piece.size(); at += kBlock) {
            const size_t n = std::min(kBlock, piece.size() - at);
            if (std::fwrite(piece.data() + at, 1, n, f_) != n) Fail("cannot write all of it");
        }
    }
    bool Whole() const { return file_.error.empty(); }
    const ReportFile& File() const { return file_; }
    // What the file holds is on disk, or its error says why not.
    const ReportFile& Close() {
        if (f_ && std::fclose(f_) != 0 && file_.error.empty()) Fail("cannot finish writing it");
        f_ = nullptr;
        return file_;
    }

private:
    void Fail(const char* what) { file_.error = std::string(what) + ": " + std::strerror(errno); }

    ReportFile file_;
    std::FILE* f_ = nullptr;
};

// The summary's lines of the files that do not hold their whole report.
std::vector<std::string> NotWritten(const std::vector<ReportFile>& files) {
    std::vector<std::string> out;
    for (const ReportFile& f : files)
        if (!f.error.empty()) out.push_back("not written: " + f.path + ": " + f.error);
    return out;
}

}  // namespace

WrittenReports WriteReports(const MainRun& run, int status, const std::string& folder, std::FILE* terminal) {
    const auto echo = [&](const std::string& text) {
        if (terminal) std::fwrite(text.data(), 1, text.size(), terminal);
    };
    if (folder.empty()) {
        WriteTextReport(run, echo);
        echo(SummaryText(run, status));
        return {status, {}};
    }
    std::error_code ignored;
    fs::create_directories(fs::path(WideOf(folder)), ignored);

    ReportWriter text(InFolder(folder, "report.txt"));
    WriteTextReport(run, [&](const std::string& piece) {
        text.Write(piece);
        echo(piece);
    });
    // The page's verdict gives the status as far as it is known now: report.txt's end, its
    // summary, is still to come.
    const int pageStatus = text.Whole() ? status : kReportsNotWritten;
    ReportWriter html(InFolder(folder, "report.html"));
    WriteHtmlReport(run, pageStatus, NotWritten({text.File()}), [&](const std::string& piece) { html.Write(piece); });
    ReportFile page = html.Close();

    int final = text.Whole() && page.error.empty() ? status : kReportsNotWritten;
    text.Write(SummaryText(run, final, NotWritten({text.File(), page})));
    const ReportFile textFile = text.Close();
    if (!textFile.error.empty()) {
        final = kReportsNotWritten;
        if (page.error.empty() && pageStatus != final) {
            // A page whose verdict no longer holds must not pass for this run's report.
            fs::remove(fs::path(WideOf(page.path)), ignored);
            page.error = "removed: its verdict gives exit status " + std::to_string(pageStatus) +
                         ", and report.txt could not be finished";
        }
    }
    const std::vector<ReportFile> files{textFile, page};
    if (NotWritten(files).empty()) echo("reports written: " + textFile.path + " and " + page.path + "\n");
    echo(SummaryText(run, final, NotWritten(files)));
    return {final, files};
}

}  // namespace hostsim
