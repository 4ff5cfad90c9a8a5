#pragma once

#include <cstdint>
#include <string>

namespace tarn {

struct Job;

// Report entry kinds: the first argument of WriteReportEntry.
enum ReportKind : std::int16_t {
    ReportFooter = -2,
    ReportHeader = -1,
    ReportRemoveDirectory = 0,
    ReportDeleteFile = 1,
    ReportMakeDirectory = 2,
    ReportNewFile = 3,
    ReportUpDateFile = 4,
    ReportAllFiles = 5,
    ReportAttribute = 6,
    ReportSkipped = 7,
    ReportDiskFull = 8,
    ReportError = 9,
    ReportSize = 10,
    ReportScanError = 11,
    ReportCopyDirectory = 12,
    ReportPlainLine = 13,   // the text alone, its own label included
};

// The one writer of "report.twr". Writes only in a real run (RunKind::Real) and only when
// writeFlag is exactly -1. Kind -1 rotates the file when it is over the limit, opens it and
// writes the header (the master and backup folders are read only then); kind -2 writes the
// footer and closes it; kinds 0 and above write one event line, kind 9 opening the report first
// when none is open. Failures of the report itself are handled here: a "Report File Error Code"
// line while the report is open, otherwise the continue question, whose "No" asks the program to
// end (JobState::EndRequested). Always returns 0.
std::int16_t WriteReportEntry(Job& job, std::int16_t kind, const std::string& text,
                              std::int16_t writeFlag, const std::string& masterFolder = {},
                              const std::string& backupFolder = {});

// Rotates "report.twr" to "report" + yymmdd + nn + ".twr" when it is longer than the limit.
// Always true.
bool CheckReportSize(Job& job);

// AppFolder + "/report.twr".
[[nodiscard]] std::string reportFilePath(const Job& job);

} // namespace tarn
