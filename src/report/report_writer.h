#pragma once

#include "core/report_kind.h"

#include <string>

namespace tarn {

struct Job;
struct Run;

// The one writer of "report.twr", block by block: the header, event lines, the footer. It
// writes only in a real run (RunKind::Real) and only when `reportOn` (the conditions'
// WriteReport). Each waits first for the lines held back on the run (Run::linesWaiting, those of
// the copies under way), which come before it.
// Failures of the report itself are handled here: a "Report File Error Code" line while the
// report is open, otherwise the continue question, whose "No" asks the program to end
// (JobState::EndRequested).

// Rotates the file when it is over the limit, opens it and writes the header (the master and
// backup folders are read only then). Begins the count of the run's error lines either way.
void WriteReportHeader(Run& run, bool reportOn, const std::string& masterFolder,
                       const std::string& backupFolder);

// Writes the footer and closes the report.
void WriteReportFooter(Run& run, bool reportOn);

// Writes one event line, an Error line opening the report first when none is open; an Error
// or Scan Error line is counted whether or not the report is written.
void WriteReportEntry(Run& run, ReportKind kind, const std::string& text, bool reportOn);

// Rotates "report.twr" to "report" + yymmdd + nn + ".twr" when it is longer than the limit.
// Always true.
bool CheckReportSize(Run& run);

// The program folder + "/report.twr".
[[nodiscard]] std::string reportFilePath(const std::string& programFolder);

} // namespace tarn
