#include "report/report_writer.h"

#include "core/date_time.h"
#include "core/job.h"
#include "core/path_text.h"
#include "report/report_lines.h"
#include "report/run_output_file.h"

#include <utility>

namespace tarn {

namespace {

constexpr int kRotationNames = 100;

// The report in the run's open-file slot.
RunOutputFile report(Job& job)
{
    return RunOutputFile(job, "Report File Error Code : ", RunOutputFile::Names::ControlsEscaped);
}

void reportFailure(Job& job, const SystemError& error)
{
    report(job).failed(error);
}

void openReport(Job& job)
{
    (void)CheckReportSize(job);
    if (job.state.EndRequested)
        return;
    Result<std::unique_ptr<OutputFile>> opened = job.fs.openAppendExclusive(reportFilePath(job));
    if (opened.ok())
        job.state.ReportFileNo = std::move(opened.value());
    else
        reportFailure(job, opened.error());
}

void openingSteps(Job& job, const std::string& masterFolder, const std::string& backupFolder)
{
    RunOutputFile file = report(job);
    // The driver asks for the header once per run; should it come again, the header goes into
    // the report already open rather than into a second opening of it.
    if (!file.isOpen())
        openReport(job);
    if (!file.isOpen())
        return;

    file.writeLine(reportTitleLine(job));
    if (!file.writeFoldersLine(masterFolder, backupFolder))
        return;
    for (std::string& line : conditionLines(job.conditions))
        file.writeLine(std::move(line));
    file.writeLine(startTimeLine(job.state, job.formats));
    file.writeLine(reportRule());
}

void footerSteps(Job& job)
{
    RunOutputFile file = report(job);
    file.writeLine(reportRule());
    file.writeLine(footerLine(job.state, job.formats));
    file.writeLine("");
    file.writeLine("");
    file.close();
}

void eventLine(Job& job, std::int16_t kind, const std::string& text)
{
    if (kind == ReportError && !report(job).isOpen())
        openingSteps(job, {}, {});
    std::string line(eventLabel(kind).value_or(std::string_view{}));
    line += text;
    report(job).writeLine(std::move(line));
}

// Moves the report to the lowest free "report<yymmdd><nn>.twr". A name taken between the test
// and the rename is passed over, never replaced.
void rotateReport(Job& job, const std::string& reportPath)
{
    const std::string stem = joinPath(job.state.AppFolder, "report" + yymmddText(job.now()));
    for (int n = 0; n < kRotationNames; ++n) {
        const std::string sequence = std::to_string(n + 100).substr(1);
        const std::string candidate = stem + sequence + ".twr";
        const Result<EntryStat> taken = job.fs.lookup(candidate);
        if (taken.ok())
            continue;
        if (taken.error().code != ErrorFileNotFound) {
            reportFailure(job, taken.error());
            return;
        }
        const Status moved = job.fs.renameNoReplace(reportPath, candidate);
        if (moved.ok())
            return;
        if (moved.error().code != ErrorAlreadyExists && moved.error().code != ErrorFileExists) {
            reportFailure(job, moved.error());
            return;
        }
    }
    // Every name of the day is taken: the report is not rotated and keeps growing until a later
    // day frees a name, so no earlier report is ever overwritten.
}

// Counted in the order the report has them, whether or not the report is written.
void tallyErrorLine(ErrorLineTally& tally, std::int16_t kind, const std::string& text)
{
    if (kind == ReportHeader) {
        tally = ErrorLineTally{};
        return;
    }
    if (kind != ReportError && kind != ReportScanError)
        return;
    ++(kind == ReportError ? tally.errors : tally.scanErrors);
    if (tally.first.empty())
        tally.first = visibleReportText(std::string(eventLabel(kind).value_or(std::string_view{})) + text);
}

} // namespace

std::int16_t WriteReportEntry(Job& job, std::int16_t kind, const std::string& text,
                              std::int16_t writeFlag, const std::string& masterFolder,
                              const std::string& backupFolder)
{
    // The lines of copies still under way come first: the report keeps the order of the walk.
    // A line of an entry waits its turn among them; the opening and the end of a block wait
    // for them.
    if (job.copies != nullptr) {
        if (kind >= 0 && job.copies->queueLine(job, kind, text, writeFlag))
            return 0;
        job.copies->writeLinesBefore(job);
    }
    if (job.state.Kind != RunKind::Real)
        return 0;
    tallyErrorLine(job.state.ErrorLines, kind, text);
    if (writeFlag != -1 || job.state.EndRequested)
        return 0;
    if (kind == ReportFooter)
        footerSteps(job);
    else if (kind == ReportHeader)
        openingSteps(job, masterFolder, backupFolder);
    else if (kind >= 0)
        eventLine(job, kind, text);
    return 0;
}

bool CheckReportSize(Job& job)
{
    const std::string path = reportFilePath(job);
    const Result<EntryStat> report = job.fs.lookup(path);
    if (!report.ok()) {
        // A missing report has nothing to rotate; the opening creates it.
        if (report.error().code != ErrorFileNotFound)
            reportFailure(job, report.error());
        return true;
    }
    // Only the program's own file is rotated. Anything else in its place (a link above all) is
    // left where it is, and the opening refuses it with the report's failure.
    if (report.value().kind != EntryKind::File)
        return true;
    const float limit = job.state.ReportSizeLimitKB * 1024.0F;
    if (!(static_cast<double>(report.value().size) > static_cast<double>(limit)))
        return true;
    rotateReport(job, path);
    return true;
}

std::string reportFilePath(const Job& job)
{
    return joinPath(job.state.AppFolder, "report.twr");
}

} // namespace tarn
