/*
 * Turns the outcome of an unattended run into at most one line of text and writes it to standard
 * error. The exit status picks the wording: a run that ended with errors and one stopped midway
 * share the same builder for the counts, the first error line, the held removals and the place of
 * the report, while a run that did not take place gets a reason instead.
 */
#include "app/run_summary.h"

#include "app/standard_error_console.h"
#include "core/job.h"
#include "report/report_lines.h"
#include "report/report_writer.h"
#include "run/run_mirror_job.h"

#include <algorithm>

namespace tarn {

namespace {

std::string counted(std::int32_t count, std::string_view what)
{
    // Only a count of exactly 1 drops the "s": 0 gives "0 errors", 1 gives "1 error".
    return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

std::string errorCounts(const ErrorLineTally& tally)
{
    return counted(tally.errors, "error") + " and " + counted(tally.scanErrors, "scan error");
}

// Where the lines are to be read: the report, or the word that none was written.
std::string whereToRead(const std::string& programFolder, const Job& job, const RunOutcome& outcome)
{
    // Without this check the line would send its reader to a report that this run did not write.
    if (!job.conditions.WriteReport)
        return "no report was written (Report=NotWrite)";
    std::string where = "see " + visibleReportText(reportFilePath(programFolder));
    if (outcome.reportLost)
        where += " (incomplete)";
    return where;
}

std::string linesOfTheRun(const std::string& programFolder, const Job& job, const RunOutcome& outcome)
{
    const ErrorLineTally& tally = outcome.errorLines;
    std::string text = errorCounts(tally);
    // A stopped run may have met no error; the text then goes from "0 errors and 0 scan errors"
    // straight to the later parts.
    if (!tally.first.empty())
        text += "; the first: " + tally.first;
    if (!outcome.heldRemovals.empty())
        text += "; removals held: " + visibleReportText(outcome.heldRemovals);
    return text + "; " + whereToRead(programFolder, job, outcome);
}

// A message's lines as one.
std::string oneLine(std::string_view text)
{
    std::string line(text);
    // Each line break becomes a blank, so that a message of several lines still fits the single
    // line.
    std::replace(line.begin(), line.end(), '\n', ' ');
    return visibleReportText(line);
}

} // namespace

std::optional<std::string> unattendedEndLine(const std::string& programFolder, const Job& job,
                                             const RunOutcome& outcome, std::string_view unsaidReason)
{
    const std::string& name = job.state.ConditionFileName;
    const std::string prefix = name.empty() ? std::string() : visibleReportText(name) + ": ";
    // Chosen by the same function that gives runWindowless its exit status, so the words and the
    // status cannot disagree.
    switch (exitStatusOf(outcome)) {
    case 0:
        return std::nullopt;
    case 1:
        return prefix + "the run ended with " + linesOfTheRun(programFolder, job, outcome);
    case 2:
        if (unsaidReason.empty())
            return prefix + "no run took place (the reason is above); nothing was copied or removed";
        return prefix + "no run took place: " + oneLine(unsaidReason)
               + "; nothing was copied or removed";
    case 3:
        // "Stopped before the end." has been said; what the run wrote until then has not.
        if (!outcome.ran)
            return std::nullopt;
        return prefix + "until then the run had " + linesOfTheRun(programFolder, job, outcome);
    default:
        break;
    }
    return std::nullopt;
}

void tellUnattendedEnd(const std::string& programFolder, const Job& job, const RunOutcome& outcome,
                       std::string_view unsaidReason)
{
    if (const std::optional<std::string> line =
            unattendedEndLine(programFolder, job, outcome, unsaidReason))
        noticeOnStandardError(*line);
}

} // namespace tarn
