#include "simulation/simulation_listing.h"

#include "job/date_time.h"
#include "job/job.h"
#include "report/report_lines.h"
#include "simulation/simulation_class.h"

#include <utility>

namespace tarn {

namespace {

constexpr std::string_view kColumns =
    "属性,FileName,DirFrom,TimeFrom,SizeFrom,AttrFrom,DirTo,TimeTo,SizeTo,AttrTo";

bool listingOpen(const Job& job)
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
    if (listingOpen(job)) {
        // The program is ending; a failure to close can no longer be reported anywhere.
        (void)job.state.ReportFileNo->close();
        job.state.ReportFileNo.reset();
    }
    job.state.EndRequested = true;
    job.host.endProgram();
}

// One step of the writer failed. While the listing is open the failure goes into it as a line of
// its own; otherwise the user decides whether the run goes on without it.
void listingFailure(Job& job, const SystemError& error)
{
    if (job.state.EndRequested)
        return;
    if (listingOpen(job)) {
        // When even this line cannot be written (the disk is full) it is dropped: asking for
        // every later line would only repeat the same failure, and the run must go on.
        const std::string line =
            "Simulate File Error Code : " + errorText(error) + std::string(kReportLineEnd);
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

// Writes one whole line with a single write, so that a line is never torn. With no listing open
// (the user chose to go on without one) the line has nowhere to go and is dropped.
void writeLine(Job& job, std::string line)
{
    if (job.state.EndRequested || !listingOpen(job))
        return;
    line += kReportLineEnd;
    const Status written = job.state.ReportFileNo->write(line);
    if (!written.ok())
        listingFailure(job, written.error());
}

// Appends "[label]" and the folder; false when the label could not be read, and the program is
// then ending. An empty folder text has no volume to ask.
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

// Empties (or creates) the listing, then holds it open for appending, so that the listing is only
// ever appended to while the run writes it. The hold is taken first: a listing that another run is
// writing is refused (32) before anything of it is replaced.
void openListing(Job& job)
{
    const std::string& path = job.state.SimulationFile;
    Result<std::unique_ptr<OutputFile>> earlier = job.fs.openAppendExclusive(path);
    if (!earlier.ok()) {
        listingFailure(job, earlier.error());
        return;
    }
    const Status emptied = job.fs.replaceTextFile(path, {});
    Result<std::unique_ptr<OutputFile>> opened =
        emptied.ok() ? job.fs.openAppendExclusive(path) : Result<std::unique_ptr<OutputFile>>(emptied.error());
    // Only held, never written: closing the earlier file cannot lose anything.
    (void)earlier.value()->close();
    if (opened.ok())
        job.state.ReportFileNo = std::move(opened.value());
    else
        listingFailure(job, opened.error());
}

void headerSteps(Job& job, const std::string& folderFrom, const std::string& folderTo)
{
    // Should the header be asked for again, it goes into the listing already open.
    if (!listingOpen(job))
        openListing(job);
    if (!listingOpen(job))
        return;

    writeLine(job, simulationTitleLine(job));
    std::string folders = "Mirroring from ";
    if (!appendFolder(job, folderFrom, folders))
        return;
    folders += " to ";
    if (!appendFolder(job, folderTo, folders))
        return;
    folders += " on " + formatDateTime(job.now(), job.formats.shortDate, job.formats);
    writeLine(job, std::move(folders));
    for (std::string& line : conditionLines(job.conditions))
        writeLine(job, std::move(line));

    writeLine(job, "");
    writeLine(job, "＜属性説明＞");
    writeLine(job, "属性,意味");
    for (const SimulationClass value : kSimulationClasses)
        writeLine(job, std::string(legendLine(value)));
    writeLine(job, "");
    writeLine(job, "Start Time : " + generalDateTimeText(job.state.StartTime, job.formats));
    writeLine(job, reportRule());
    writeLine(job, std::string(kColumns));
}

void footerSteps(Job& job)
{
    writeLine(job, reportRule());
    const std::string finished = generalDateTimeText(job.state.FinishTime, job.formats);
    writeLine(job, (job.state.StopRequested != 0 ? "Stopped in the working : " : "Finished Time : ")
                       + finished);
    writeLine(job, "");
    writeLine(job, "");
    if (job.state.EndRequested || !listingOpen(job))
        return;
    // The listing counts as closed from here on, so a failed close (a delayed write that did not
    // fit on the disk) is put to the user rather than into the file it concerns.
    const std::unique_ptr<OutputFile> file = std::move(job.state.ReportFileNo);
    const Status closed = file->close();
    if (!closed.ok())
        listingFailure(job, closed.error());
}

bool needsQuotes(std::string_view text)
{
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

std::string csvField(std::string_view text)
{
    if (!needsQuotes(text))
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string simulationTitleLine(const Job& job)
{
    return "** File Mirroring Simulate **   Ver." + job.state.VersionText + "    "
           + job.state.ConditionFileName + platformWords(job);
}

std::string listingRow(const Job& job, std::int16_t code, std::string_view name,
                       const std::string& folderFrom, const std::string& folderTo,
                       const FileInfo& master, const FileInfo& backup)
{
    const std::optional<SimulationClass> value = classOfCode(code);
    const auto sideFields = [&job](const FileInfo& info) {
        return generalDateTimeText(info.Modified, job.formats) + "," + std::to_string(info.Size)
               + "," + std::to_string(info.Attributes);
    };
    std::string row = " " + std::to_string(value ? classNumber(*value) : 0) + ",";
    row += csvField(name) + "," + csvField(folderFrom) + ",";
    row += value == SimulationClass::BackupOnly ? std::string(",,") : sideFields(master);
    row += "," + csvField(folderTo) + ",";
    row += value == SimulationClass::SourceOnly ? std::string(",,") : sideFields(backup);
    return row;
}

void WriteSimulationListing(Job& job, std::int16_t code, const std::string& folderFrom,
                            const std::string& folderTo, std::string_view name)
{
    if (job.state.EndRequested)
        return;
    if (code == ListingHeader) {
        headerSteps(job, folderFrom, folderTo);
        return;
    }
    if (code == ListingFooter) {
        footerSteps(job);
        return;
    }
    if (!classOfCode(code))
        return;
    writeLine(job, listingRow(job, code, name, folderFrom, folderTo, job.state.MasterInfo,
                              job.state.BackupInfo));
}

} // namespace tarn
