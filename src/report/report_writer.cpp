#include "report/report_writer.h"

#include "job/date_time.h"
#include "job/job.h"
#include "job/path_text.h"
#include "report/report_lines.h"

#include <utility>

namespace tarn {

namespace {

constexpr int kRotationNames = 100;

bool reportOpen(const Job& job)
{
    return job.state.ReportFileNo != nullptr;
}

std::string errorText(const SystemError& error)
{
    return std::to_string(error.code) + "  " + describeError(error);
}

// Ends the program in order: the run takes no further step and writes nothing more.
void endRun(Job& job)
{
    if (reportOpen(job)) {
        // The program is ending; a failure to close can no longer be reported anywhere.
        (void)job.state.ReportFileNo->close();
        job.state.ReportFileNo.reset();
    }
    job.state.EndRequested = true;
    job.host.endProgram();
}

// One step of the report failed. While the report is open the failure goes into it as a line of
// its own; otherwise the user decides whether the run goes on without it.
void reportFailure(Job& job, const SystemError& error)
{
    if (job.state.EndRequested)
        return;
    if (reportOpen(job)) {
        // When even this line cannot be written (the disk is full) it is dropped: asking again
        // for every later line would only repeat the same failure.
        const std::string line =
            "Report File Error Code : " + errorText(error) + std::string(kReportLineEnd);
        (void)job.state.ReportFileNo->write(line);
        return;
    }
    Message question;
    question.text = "継続しますか？  Error Code : " + errorText(error);
    question.icon = MessageIcon::Critical;
    question.buttons = MessageButtons::YesNo;
    question.title = kErrorTitle;
    question.defaultAnswer = MessageAnswer::Yes;
    if (job.host.showMessage(question) != MessageAnswer::Yes)
        endRun(job);
}

// Writes one whole line with a single write, so that a line is never torn. With no report open
// (the user chose to go on without one) the line has nowhere to go and is dropped.
void writeLine(Job& job, std::string line)
{
    if (job.state.EndRequested || !reportOpen(job))
        return;
    line += kReportLineEnd;
    const Status written = job.state.ReportFileNo->write(line);
    if (!written.ok())
        reportFailure(job, written.error());
}

// Appends "[label]" and the folder. An empty folder (an error entry that opened the report) has
// no volume to ask. False when the label could not be read: the program is then ending.
bool appendFolder(Job& job, const std::string& folder, std::string& line)
{
    if (!folder.empty()) {
        Result<std::string> label = job.fs.volumeLabel(folder);
        if (!label.ok()) {
            Message message;
            message.text = folder + " Error (Code : " + errorText(label.error()) + " )";
            message.icon = MessageIcon::Critical;
            message.buttons = MessageButtons::Ok;
            message.title = kErrorTitle;
            (void)job.host.showMessage(message);
            endRun(job);
            return false;
        }
        if (!label.value().empty())
            line += "[" + label.value() + "]";
    }
    line += folder;
    return true;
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
    // The driver asks for the header once per run; should it come again, the header goes into
    // the report already open rather than into a second opening of it.
    if (!reportOpen(job))
        openReport(job);
    if (!reportOpen(job))
        return;

    writeLine(job, reportTitleLine(job));

    std::string folders = "Mirroring from ";
    if (!appendFolder(job, masterFolder, folders))
        return;
    folders += " to ";
    if (!appendFolder(job, backupFolder, folders))
        return;
    folders += " on " + formatDateTime(job.now(), job.formats.shortDate, job.formats);
    writeLine(job, std::move(folders));

    for (std::string& line : conditionLines(job.conditions))
        writeLine(job, std::move(line));
    writeLine(job, "Start Time : " + generalDateTimeText(job.state.StartTime, job.formats));
    writeLine(job, reportRule());
}

void footerSteps(Job& job)
{
    writeLine(job, reportRule());
    writeLine(job, footerLine(job.state, job.formats));
    writeLine(job, "");
    writeLine(job, "");
    if (job.state.EndRequested || !reportOpen(job))
        return;
    // The report counts as closed from here on, so a failed close (a delayed write that did not
    // fit on the disk) is put to the user rather than into the file it concerns.
    const std::unique_ptr<OutputFile> file = std::move(job.state.ReportFileNo);
    const Status closed = file->close();
    if (!closed.ok())
        reportFailure(job, closed.error());
}

void eventLine(Job& job, std::int16_t kind, const std::string& text)
{
    if (kind == ReportError && !reportOpen(job))
        openingSteps(job, {}, {});
    std::string line(eventLabel(kind).value_or(std::string_view{}));
    line += text;
    writeLine(job, std::move(line));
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

} // namespace

std::int16_t WriteReportEntry(Job& job, std::int16_t kind, const std::string& text,
                              std::int16_t writeFlag, const std::string& masterFolder,
                              const std::string& backupFolder)
{
    if (job.state.WalkMode != 0 || writeFlag != -1 || job.state.EndRequested)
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
