#include "report/run_output_file.h"

#include "core/date_time.h"
#include "core/run.h"
#include "report/report_lines.h"

#include <memory>
#include <utility>

namespace tarn {

namespace {

std::string errorText(const SystemError& error)
{
    return std::to_string(error.code) + "  " + describeError(error);
}

} // namespace

bool RunOutputFile::isOpen() const
{
    return m_run.ReportFileNo != nullptr;
}

void RunOutputFile::failed(const SystemError& error)
{
    if (m_run.program.EndRequested)
        return;
    if (isOpen()) {
        // When even this line cannot be written (the disk is full) it is dropped: asking for
        // every later line would only repeat the same failure, and the run must go on.
        const std::string line =
            std::string(m_errorPrefix) + errorText(error) + std::string(kReportLineEnd);
        (void)m_run.ReportFileNo->write(line);
        return;
    }
    Message question;
    question.text = "継続しますか？  Error Code : " + errorText(error);
    question.icon = MessageIcon::Critical;
    question.buttons = MessageButtons::YesNo;
    question.title = kErrorTitle;
    question.defaultAnswer = MessageAnswer::Yes;
    if (m_run.program.host.showMessage(question) != MessageAnswer::Yes)
        endRun();
}

void RunOutputFile::writeLine(std::string line)
{
    if (m_run.program.EndRequested || !isOpen())
        return;
    switch (m_names) {
    case Names::AsGiven:
        break;
    case Names::ControlsEscaped:
        line = visibleReportText(line);
        break;
        break;
    }
    line += kReportLineEnd;
    const Status written = m_run.ReportFileNo->write(line);
    if (!written.ok())
        failed(written.error());
}

bool RunOutputFile::writeFoldersLine(const std::string& folderFrom, const std::string& folderTo)
{
    std::string folders = "Mirroring from ";
    if (!appendFolder(folderFrom, folders))
        return false;
    folders += " to ";
    if (!appendFolder(folderTo, folders))
        return false;
    folders += " on " +
               formatDateTime(m_run.now(), m_run.program.formats.shortDate, m_run.program.formats);
    writeLine(std::move(folders));
    return true;
}

// Appends "[label]" and the folder. An empty folder (an error entry that opened the report) has
// no volume to ask.
bool RunOutputFile::appendFolder(const std::string& folder, std::string& line)
{
    if (!folder.empty()) {
        Result<std::string> label = m_run.program.fs.volumeLabel(folder);
        if (!label.ok()) {
            Message message;
            message.text = folder + " Error (Code : " + errorText(label.error()) + " )";
            message.icon = MessageIcon::Critical;
            message.buttons = MessageButtons::Ok;
            message.title = kErrorTitle;
            (void)m_run.program.host.showMessage(message);
            endRun();
            return false;
        }
        if (!label.value().empty())
            line += "[" + label.value() + "]";
    }
    line += folder;
    return true;
}

void RunOutputFile::close()
{
    if (m_run.program.EndRequested || !isOpen())
        return;
    const std::unique_ptr<OutputFile> file = std::move(m_run.ReportFileNo);
    const Status closed = file->close();
    if (!closed.ok())
        failed(closed.error());
}

void RunOutputFile::endRun()
{
    if (isOpen()) {
        // The program is ending; a failure to close can no longer be reported anywhere.
        (void)m_run.ReportFileNo->close();
        m_run.ReportFileNo.reset();
    }
    m_run.program.EndRequested = true;
    m_run.program.host.endProgram();
}

} // namespace tarn
