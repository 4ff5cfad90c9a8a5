// The main window's side of the condition files: reading and applying one, saving it, and the
// list Combo1 with the File menu.
#include "ui/tarnwk_window.h"

#include "app/schedule_rules.h"
#include "conditions/condition_file.h"
#include "conditions/condition_list.h"
#include "core/job.h"
#include "core/path_text.h"
#include "core/program.h"
#include "report/report_lines.h"
#include "ui/drive_list_widget.h"
#include "ui/folder_list_widget.h"
#include "ui/qt_path_text.h"
#include "ui/qt_run_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <ctime>

namespace tarn {

namespace {

constexpr const char* kConditionFilter = "twc File(*.twc);;All Files(*)";

std::string presentTimeText(std::int64_t nowSeconds)
{
    const std::time_t now = static_cast<std::time_t>(nowSeconds);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

} // namespace

void TarnWk::ReadConditionFile()
{
    const bool outer = !m_readingConditions;
    m_readingConditions = true;
    readAndApplyConditionFile();
    if (outer)
        m_readingConditions = false;
}

void TarnWk::readAndApplyConditionFile()
{
    const ConditionFileRead read =
        readJob(m_program.fs, m_program.AppFolder, m_job.state.ConditionFileName);
    // The window shows the job read: its controls take it from here and give it back to m_job.
    const std::string shownTime = m_job.conditions.Time;
    m_job = read.job;
    if (!read.timeRead)
        m_job.conditions.Time = shownTime;
    switch (read.status) {
    case ConditionFileStatus::NoFile:
        ApplyConditionsToWindow(false, true);
        return;
    case ConditionFileStatus::MalformedLine:
    case ConditionFileStatus::ReadError: {
        Message message;
        // The message names the file: its control characters are shown as the report shows them.
        message.text = visibleReportText(read.message);
        message.icon = MessageIcon::Critical;
        m_host.showMessage(message);
        m_exitStatus = 2;
        endInOrder();
        return;
    }
    case ConditionFileStatus::Read:
        break;
    }
    for (const FolderSelection& selection : read.selections)
        selectFolder(selection.picker == FolderPicker::From ? 0 : 1, selection.value);
    ApplyConditionsToWindow(m_job.conditions.TimerOn, read.allFilesShowable);
    if (!m_unloaded)
        m_job.state.ConditionsLoaded = true;
}

void TarnWk::selectFolder(int picker, const std::string& value)
{
    // The text is the folder the file names, byte for byte, even one that cannot be opened: the
    // picker then shows the temporary folder and the run is refused until the user picks a
    // folder, so nothing else can ever stand in for it.
    movePicker(picker, folderForSelection(m_program.fs, m_job, value));
    setFolderText(picker, value);
}

void TarnWk::ApplyConditionsToWindow(bool timerOn, bool allFilesShowable)
{
    MirrorConditions& conditions = m_job.conditions;
    if (!timerOn) {
        Check2->setChecked(false);
        Timer1->stop();
        Label8->hide();
        Command1->setEnabled(true);
        Option7[0]->setChecked(true);
        conditions.DateMode = Schedule::EveryDay;
        conditions.Time = presentTimeText(m_now());
    } else {
        Check2->setChecked(true);
        markNextRun(m_schedule, scheduleNow(m_program.clock));
        Timer1->start(58000);
        Label8->show();
        Command1->setEnabled(false);
        Option7[conditions.DateMode == Schedule::EveryDay ? 0 : 1]->setChecked(true);
    }
    for (int picker = 0; picker < 2; ++picker) {
        showDriveUsage(picker);
    }
    const std::string time = conditionTimeText(conditions.Time);
    Text4[0]->setText(QString::fromStdString(time.substr(0, 2)));
    Text4[1]->setText(QString::fromStdString(time.substr(3, 2)));
    VScroll2->setValue(spinValueOfTime(Text4[0]->text().toInt(), Text4[1]->text().toInt()));
    Option1[conditions.MirrorMode == JobMode::Mirroring ? 0 : 1]->setChecked(true);
    if (!allFilesShowable) {
        Message message;
        message.text = readErrorMessage(kReadErrorNoSuchOption);
        message.icon = MessageIcon::Critical;
        m_host.showMessage(message);
        m_exitStatus = 2;
        endInOrder();
        return;
    }
    Option2[conditions.AllFiles == Selection::AllFiles ? 1 : 0]->setChecked(true);
    Check3->setChecked(conditions.CheckSize);
    Check1->setChecked(conditions.MatchCase);
    Check4->setChecked(conditions.OnceForAll);
    Check5->setChecked(conditions.UseTrashBox);
    Option3[conditions.WriteReport ? 0 : 1]->setChecked(true);
    Option5[conditions.ChildDir ? 0 : 1]->setChecked(true);
    if (m_program.LegacyCopy) {
        Check5->setChecked(false);
        Check5->setEnabled(false);
        Check5->hide();
        conditions.UseTrashBox = false;
    }
}

bool TarnWk::WriteConditionFile()
{
    const std::string path = conditionFilePath(m_program.AppFolder, m_job);
    std::string problem;
    const std::optional<std::array<std::string, 2>> folders = folderTextBytes(problem);
    if (!folders) {
        showSaveRefused(path + "\nを保存できませんでした。\n" + problem);
        return false;
    }
    const auto& [from, to] = *folders;
    if (const std::string reason = unsavableFoldersReason(from, to); !reason.empty()) {
        showSaveRefused(path + "\nを保存できませんでした。\n" + reason);
        return false;
    }
    const Status saved = writeConditionFile(m_program.fs, m_program.AppFolder, m_job, from, to);
    if (saved.ok())
        return true;
    showSaveRefused(saveFailedMessage(path, saved.error()));
    return false;
}

void TarnWk::showSaveRefused(const std::string& text)
{
    Message message;
    message.text = text;
    message.icon = MessageIcon::Critical;
    message.title = kErrorTitle;
    m_host.showMessage(message);
}

void TarnWk::BuildConditionList(std::string& wanted)
{
    const ConditionListBuild built = tarn::BuildConditionList(m_program, wanted);
    {
        const QSignalBlocker quiet(Combo1);
        Combo1->clear();
        for (const std::string& name : built.entries)
            Combo1->addItem(QString::fromStdString(name));
        // With no condition file, the field shows none (not the control's design-time name).
        if (Combo1->count() == 0)
            Combo1->setEditText(QString());
    }
    if (Combo1->count() > 0) {
        Combo1->setCurrentIndex(0);
        Combo1_Click();
        if (m_unloaded)
            return;
        if (!Combo1->itemText(0).isEmpty())
            wanted = Combo1->itemText(0).toStdString();
    }
    ReadConditionFile();
}

void TarnWk::WriteConditionList()
{
    const int selected = Combo1->currentIndex();
    if (selected < 0)
        return;
    std::vector<std::string> entries;
    for (int index = 0; index < Combo1->count(); ++index)
        entries.push_back(Combo1->itemText(index).toStdString());
    // A list file that cannot be written changes nothing but the file; the list goes on.
    (void)tarn::WriteConditionList(m_program, entries, selected);
    {
        const QSignalBlocker quiet(Combo1);
        Combo1->clear();
        for (const std::string& name : entries)
            Combo1->addItem(QString::fromStdString(name));
        Combo1->setCurrentIndex(0);
    }
    Combo1_Click();
}

void TarnWk::Combo1_Click()
{
    const int selected = Combo1->currentIndex();
    const QString name = selected >= 0 ? Combo1->itemText(selected) : QString();
    if (!name.isEmpty()) {
        m_job.state.ConditionFileName = name.toStdString();
        ReadConditionFile();
    }
    SuppressTimerMinimize = true;
}

void TarnWk::Combo1_Change()
{
    // The field shows the current file; it cannot be edited.
    Combo1->setEditText(Combo1->count() > 0 ? Combo1->itemText(0) : QString());
}

void TarnWk::Combo1_LostFocus()
{
    // A file is put first only once it has been read: a read that failed ends the program and
    // must not leave that file first for the next start.
    if (m_unloaded || m_readingConditions)
        return;
    const int selected = Combo1->currentIndex();
    if (selected <= 0)
        return;
    WriteConditionList();
    if (m_unloaded)
        return;
    if (!Combo1->itemText(0).isEmpty()) {
        m_job.state.ConditionFileName = Combo1->itemText(0).toStdString();
        ReadConditionFile();
    }
    SuppressTimerMinimize = true;
}

void TarnWk::mnuOpen_Click()
{
    if (!chooseFile)
        return;
    const QString chosen = chooseFile(
        QStringLiteral("Open"), QString::fromStdString(joinPath(m_program.AppFolder, "*.twc")),
        QString::fromLatin1(kConditionFilter), false);
    const QString name = QFileInfo(chosen).fileName();
    if (chosen.isEmpty() || name.isEmpty())
        return;
    WriteConditionList();
    if (m_unloaded)
        return;
    m_job.state.ConditionFileName = name.toStdString();
    BuildConditionList(m_job.state.ConditionFileName);
}

void TarnWk::mnuSaveAs_Click()
{
    if (!chooseFile)
        return;
    const QString chosen =
        chooseFile(QStringLiteral("Save as"),
                   QString::fromStdString(joinPath(m_program.AppFolder, "*.twc")),
                   QString::fromLatin1(kConditionFilter), true);
    const QString name = QFileInfo(chosen).fileName();
    if (chosen.isEmpty() || name.isEmpty())
        return;
    // Only the name counts: condition files always live in the program folder.
    const std::string previous = m_job.state.ConditionFileName;
    m_job.state.ConditionFileName = name.toStdString();
    // A file that was not saved joins no list and is not read back over the window.
    if (!WriteConditionFile()) {
        m_job.state.ConditionFileName = previous;
        return;
    }
    for (int index = 0; index < Combo1->count(); ++index) {
        if (sameConditionFileName(Combo1->itemText(index).toStdString(), name.toStdString()))
            return;
    }
    {
        const QSignalBlocker quiet(Combo1);
        Combo1->insertItem(0, name);
        Combo1->setCurrentIndex(0);
    }
    Combo1_Click();
    if (!m_unloaded)
        WriteConditionList();
}

void TarnWk::mnuSave_Click()
{
    if (!m_job.state.ConditionFileName.empty())
        (void)WriteConditionFile();
    else
        mnuSaveAs_Click();
}

} // namespace tarn
