#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

struct Job;
struct RunOutcome;

// The one line an unattended run that did not end with 0 leaves on standard error, so that the
// mail of a cron job, or a service's log, tells of it: the job, the counts of Error and Scan
// Error lines, the first of them and where the report is; for a run that did not take place,
// the reason when it has not been said on standard error already (`unsaidReason`). A stop has
// been said already ("Stopped before the end."), and is not said again. Nothing for a run that
// ended with 0. The report is the one of `programFolder`.
[[nodiscard]] std::optional<std::string> unattendedEndLine(const std::string& programFolder,
                                                           const Job& job, const RunOutcome& outcome,
                                                           std::string_view unsaidReason = {});

// Writes that line, when there is one, under the program's title.
void tellUnattendedEnd(const std::string& programFolder, const Job& job, const RunOutcome& outcome,
                       std::string_view unsaidReason = {});

} // namespace tarn
