#include "report/report_writer.h"

#include "core/date_time.h"
#include "core/path_text.h"
#include "core/run.h"
#include "report/report_lines.h"
#include "report/run_output_file.h"

#include <utility>

namespace tarn {

namespace {

constexpr int kRotationNames = 100;

// The report in the run's open-file slot.
RunOutputFile report(Run& run)
{
    return RunOutputFile(run, "Report File Error Code : ", RunOutputFile::Names::ControlsEscaped);
}

void reportFailure(Run& run, const SystemError& error)
{
    report(run).failed(error);
}

void openReport(Run& run)
{
    (void)CheckReportSize(run);
    if (run.program.EndRequested)
        return;
    Result<std::unique_ptr<OutputFile>> opened =
        run.program.fs.openAppendExclusive(reportFilePath(run.program.AppFolder));
    if (opened.ok())
        run.ReportFileNo = std::move(opened.value());
    else
        reportFailure(run, opened.error());
}

void openingSteps(Run& run, const std::string& masterFolder, const std::string& backupFolder)
{
    RunOutputFile file = report(run);
    // The driver asks for the header once per run; should it come again, the header goes into
    // the report already open rather than into a second opening of it.
    if (!file.isOpen())
        openReport(run);
    if (!file.isOpen())
        return;

    file.writeLine(reportTitleLine(run));
    if (!file.writeFoldersLine(masterFolder, backupFolder))
        return;
    for (std::string& line : conditionLines(run.job.conditions, run.program.ExitAfterRun))
        file.writeLine(std::move(line));
    file.writeLine(startTimeLine(run));
    file.writeLine(reportRule());
}

void footerSteps(Run& run)
{
    RunOutputFile file = report(run);
    file.writeLine(reportRule());
    file.writeLine(footerLine(run));
    file.writeLine("");
    file.writeLine("");
    file.close();
}

void eventLine(Run& run, ReportKind kind, const std::string& text)
{
    if (kind == ReportKind::Error && !report(run).isOpen())
        openingSteps(run, {}, {});
    std::string line(eventLabel(kind).value_or(std::string_view{}));
    line += text;
    report(run).writeLine(std::move(line));
}

// Moves the report to the lowest free "report<yymmdd><nn>.twr". A name taken between the test
// and the rename is passed over, never replaced.
void rotateReport(Run& run, const std::string& reportPath)
{
    const std::string stem = joinPath(run.program.AppFolder, "report" + yymmddText(run.now()));
    for (int n = 0; n < kRotationNames; ++n) {
        const std::string sequence = std::to_string(n + 100).substr(1);
        const std::string candidate = stem + sequence + ".twr";
        const Result<EntryStat> taken = run.program.fs.lookup(candidate);
        if (taken.ok())
            continue;
        if (taken.error().code != ErrorFileNotFound) {
            reportFailure(run, taken.error());
            return;
        }
        const Status moved = run.program.fs.renameNoReplace(reportPath, candidate);
        if (moved.ok())
            return;
        if (moved.error().code != ErrorAlreadyExists && moved.error().code != ErrorFileExists) {
            reportFailure(run, moved.error());
            return;
        }
    }
    // Every name of the day is taken: the report is not rotated and keeps growing until a later
    // day frees a name, so no earlier report is ever overwritten.
}

// Counted in the order the report has them, whether or not the report is written.
void tallyErrorLine(ErrorLineTally& tally, ReportKind kind, const std::string& text)
{
    if (kind != ReportKind::Error && kind != ReportKind::ScanError)
        return;
    ++(kind == ReportKind::Error ? tally.errors : tally.scanErrors);
    if (tally.first.empty())
        tally.first = visibleReportText(std::string(eventLabel(kind).value_or(std::string_view{})) + text);
}

// The lines held back on the run (those of copies still under way) come first: the report keeps
// the order of the walk. Every line written here waits for them.
void writeLinesWaiting(Run& run)
{
    if (run.linesWaiting != nullptr)
        run.linesWaiting->writeLinesBefore(run);
}

} // namespace

void WriteReportHeader(Run& run, bool reportOn, const std::string& masterFolder,
                       const std::string& backupFolder)
{
    writeLinesWaiting(run);
    if (run.Kind != RunKind::Real)
        return;
    run.ErrorLines = ErrorLineTally{};
    if (!reportOn || run.program.EndRequested)
        return;
    openingSteps(run, masterFolder, backupFolder);
}

void WriteReportFooter(Run& run, bool reportOn)
{
    writeLinesWaiting(run);
    if (run.Kind != RunKind::Real || !reportOn || run.program.EndRequested)
        return;
    footerSteps(run);
}

void WriteReportEntry(Run& run, ReportKind kind, const std::string& text, bool reportOn)
{
    writeLinesWaiting(run);
    if (run.Kind != RunKind::Real)
        return;
    tallyErrorLine(run.ErrorLines, kind, text);
    if (!reportOn || run.program.EndRequested)
        return;
    eventLine(run, kind, text);
}

bool CheckReportSize(Run& run)
{
    const std::string path = reportFilePath(run.program.AppFolder);
    const Result<EntryStat> report = run.program.fs.lookup(path);
    if (!report.ok()) {
        // A missing report has nothing to rotate; the opening creates it.
        if (report.error().code != ErrorFileNotFound)
            reportFailure(run, report.error());
        return true;
    }
    // Only the program's own file is rotated. Anything else in its place (a link above all) is
    // left where it is, and the opening refuses it with the report's failure.
    if (report.value().kind != EntryKind::File)
        return true;
    const float limit = run.program.ReportSizeLimitKB * 1024.0F;
    if (!(static_cast<double>(report.value().size) > static_cast<double>(limit)))
        return true;
    rotateReport(run, path);
    return true;
}

std::string reportFilePath(const std::string& programFolder)
{
    return joinPath(programFolder, "report.twr");
}

} // namespace tarn
