// The handlers of the pickers, the run options and the scheduler of the main window.
#include "ui/tarnwk_window.h"

#include "app/drive_usage.h"
#include "app/schedule_rules.h"
#include "core/job.h"
#include "core/path_text.h"
#include "core/program.h"
#include "run/run_mirror_job.h"
#include "ui/drive_list_widget.h"
#include "ui/folder_list_widget.h"
#include "ui/qt_path_text.h"
#include "ui/qt_run_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace tarn {

namespace {

// Milliseconds between scheduler ticks. The interval is nominally just under a minute, so that no
// clock minute passes without a tick; now and then one minute gets two.
constexpr int kTimerInterval = 58000;

} // namespace

// Call this once: a second call would connect the signals again, and each handler would then run
// twice for one signal.
void TarnWk::connectHandlers()
{
    connect(Command1, &QPushButton::clicked, this, &TarnWk::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TarnWk::Quit);
    connect(mnuQuit, &QAction::triggered, this, &TarnWk::Quit);
    connect(Command4, &QPushButton::clicked, this, &TarnWk::Command4_Click);
    // The lambdas take the picker number by value, because the loop variable is gone when a signal
    // arrives.
    for (int picker = 0; picker < 2; ++picker) {
        connect(driveOf(picker), &DriveListWidget::driveChanged, this,
                [this, picker] { Drive_Change(picker); });
        // A change of volumes only renews the usage text; the folder list stays where it is.
        connect(driveOf(picker), &DriveListWidget::volumesChanged, this,
                [this, picker] { showDriveUsage(picker); });
        connect(dirOf(picker), &FolderListWidget::pathChanged, this,
                [this, picker] { Dir_Change(picker); });
        connect(dirOf(picker), &FolderListWidget::entryClicked, this,
                [this, picker](int row) { Dir_Click(picker, row); });
        connect(textOf(picker), &QLineEdit::textChanged, this, [this, picker] { Text_Change(picker); });
    }
    // activated and textEdited come only from the user, so code that fills the combo box runs
    // neither handler.
    connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
    connect(Combo1->lineEdit(), &QLineEdit::textEdited, this, [this] { Combo1_Change(); });
    // The focus can rest on the box or on its inner line edit, so both are watched, and
    // eventFilter decides when the pair has really been left.
    Combo1->installEventFilter(this);
    Combo1->lineEdit()->installEventFilter(this);
    connect(mnuOpen, &QAction::triggered, this, &TarnWk::mnuOpen_Click);
    connect(mnuSaveAs, &QAction::triggered, this, &TarnWk::mnuSaveAs_Click);
    connect(mnuSave, &QAction::triggered, this, &TarnWk::mnuSave_Click);
    // toggled also fires when code changes a box, so setting Check2 from code starts the scheduler
    // just as a click does. Setting the value it already has does nothing.
    connect(Check2, &QCheckBox::toggled, this, &TarnWk::Check2_Click);
    connect(Check4, &QCheckBox::toggled, this, &TarnWk::Check4_Click);
    for (int index = 0; index < 2; ++index) {
        // Choosing one radio button of a pair toggles two, the one going off and the one coming
        // on. Only the second may reach the handler: going from Option1[0] to Option1[1] calls
        // Option1_Click(1) and nothing else.
        const auto whenChosen = [this, index](void (TarnWk::*handler)(int)) {
            return [this, index, handler](bool checked) {
                if (checked)
                    (this->*handler)(index);
            };
        };
        connect(Option7[index], &QRadioButton::toggled, this, whenChosen(&TarnWk::Option7_Click));
        connect(Option1[index], &QRadioButton::toggled, this, whenChosen(&TarnWk::Option1_Click));
        connect(Option2[index], &QRadioButton::toggled, this, whenChosen(&TarnWk::Option2_Click));
        connect(Option3[index], &QRadioButton::toggled, this, whenChosen(&TarnWk::Option3_Click));
        connect(Option5[index], &QRadioButton::toggled, this, whenChosen(&TarnWk::Option5_Click));
        connect(Text4[index], &QLineEdit::textChanged, this, [this, index] { Text4_Change(index); });
        Text4[index]->installEventFilter(this);
    }
    connect(VScroll2, &QScrollBar::valueChanged, this, &TarnWk::VScroll2_Change);
    connect(Timer1, &QTimer::timeout, this, &TarnWk::Timer1_Timer);
    connect(Check1, &QCheckBox::toggled, this, &TarnWk::Check1_Click);
    connect(Check3, &QCheckBox::toggled, this, &TarnWk::Check3_Click);
    connect(Check5, &QCheckBox::toggled, this, &TarnWk::Check5_Click);
    connect(mnuTopics, &QAction::triggered, this, &TarnWk::mnuTopics_Click);
    connect(mnuAbout, &QAction::triggered, this, &TarnWk::mnuAbout_Click);
    connect(Command3, &QPushButton::clicked, this, &TarnWk::Command3_Click);
    connect(Command5, &QPushButton::clicked, this, &TarnWk::Command5_Click);
    connect(mnuEditorSettings, &QAction::triggered, this, &TarnWk::mnuEditorSettings_Click);
    connect(mnuMakeBatFile, &QAction::triggered, this, &TarnWk::mnuMakeBatFile_Click);
}

// Turns focus losses into the LostFocus handlers. The event still goes on to the base class, so
// the control sees its own loss of focus as usual.
bool TarnWk::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // The focus leaves a control only when it moves to another control of this window: a
        // message box, a menu or another program taking the active window is no such change,
        // and the control still holds the focus when the window is active again.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QMainWindow::eventFilter(watched, event);
        // A time box is corrected as soon as it is left. The combo box counts as left only when
        // neither it nor its line edit has the focus, since a move between those two is no
        // leaving.
        if (watched == Text4[0] || watched == Text4[1])
            Text4_LostFocus(watched == Text4[0] ? 0 : 1);
        else if ((watched == Combo1 || watched == Combo1->lineEdit()) && !Combo1->hasFocus()
                 && !Combo1->lineEdit()->hasFocus())
            Combo1_LostFocus();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Folder pickers -------------------------------------------------------------------------

std::string TarnWk::DriveUsageText(int picker)
{
    if (picker != 0 && picker != 1)
        return {};
    // The qualifier is needed: without it the name would find this method, not the free function.
    return tarn::DriveUsageText(m_program, driveOf(picker)->drive());
}

void TarnWk::Drive_Change(int picker)
{
    // The folder list moves to the drive's own top folder, or to the working folder when the
    // program was started on that drive.
    const std::string drive = driveOf(picker)->drive();
    const std::string working = m_program.fs.resolvePath(".");
    // The slash keeps a mere common beginning from matching: with the drive "/mnt/a", the working
    // folder "/mnt/ab" lies elsewhere. The root already ends in its slash, and "//" would match
    // nothing.
    const bool startedHere = working == drive || working.rfind(drive == "/" ? drive : drive + '/', 0) == 0;
    dirOf(picker)->setPath(startedHere ? working : drive);
    showDriveUsage(picker);
}

void TarnWk::Dir_Change(int picker)
{
    // While movePicker has this flag off, the lists can pass through other folders without
    // overwriting the text.
    if (m_textsFollowPickers)
        setFolderText(picker, dirOf(picker)->path());
}

void TarnWk::Dir_Click(int picker, int row)
{
    // Override cursors are stacked, so each one set must be restored; a return added before the
    // end of this method would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FolderListWidget* dir = dirOf(picker);
    dir->refresh();
    const std::string clicked = dir->pathAt(row);
    // A folder that vanished or cannot be opened leaves the list where it was.
    if (!clicked.empty())
        dir->setPath(clicked);
    showDriveUsage(picker);
    QApplication::restoreOverrideCursor();
}

void TarnWk::Text_Change(int picker)
{
    const QString text = textOf(picker)->text();
    // The flag is cleared only by a text that differs from the last one seen, and only once the
    // conditions are loaded. Before that, the change is just remembered.
    if (text != m_lastText[picker] && m_job.state.ConditionsLoaded)
        m_job.state.ConditionPathMissing = false;
    m_lastText[picker] = text;
}

void TarnWk::Command4_Click()
{
    // The texts change places exactly as they stand, typed or not, existing or not; each picker
    // follows its new text where it can.
    const QString to = Text2->text();
    const QString from = Text1->text();
    // A text that yields no path leaves its picker alone but still changes places below. With "/a"
    // in Text1 and "/b" in Text2, picker 0 goes to "/b" and picker 1 to "/a".
    if (const std::optional<std::string> folder = textToPath(to))
        movePicker(0, preparePathText(*folder));
    if (const std::optional<std::string> folder = textToPath(from))
        movePicker(1, preparePathText(*folder));
    // These are set from the copies, not from the pickers, because preparePathText may have given
    // the pickers a different spelling.
    Text1->setText(to);
    Text2->setText(from);
}

// Moves the folder and drive lists of a picker without touching its text. False means that the
// folder list did not take the path; the drive list is then left as it was.
bool TarnWk::movePicker(int picker, const std::string& folder)
{
    // The old value is put back at the end, not plain true, so a caller that has already switched
    // the following off keeps it off.
    const bool following = m_textsFollowPickers;
    m_textsFollowPickers = false;
    // The drive list's change handler takes the folder list to the drive's top first.
    const bool moved = dirOf(picker)->setPath(folder);
    // The first setPath decides whether the drive list is touched at all; the second undoes the
    // move that Drive_Change made.
    if (moved) {
        driveOf(picker)->setDrive(folder);
        dirOf(picker)->setPath(folder);
    }
    m_textsFollowPickers = following;
    return moved;
}

void TarnWk::setFolderText(int picker, const std::string& folder)
{
    textOf(picker)->setText(pathToText(folder));
}

// ---- Run options ----------------------------------------------------------------------------

void TarnWk::Option1_Click(int index)
{
    // An index other than 0 or 1 leaves the mode as it is.
    if (index == 0)
        m_job.conditions.MirrorMode = JobMode::Mirroring;
    else if (index == 1)
        m_job.conditions.MirrorMode = JobMode::BackUp;
}

void TarnWk::Option2_Click(int index)
{
    m_job.conditions.AllFiles = index == 1 ? Selection::AllFiles : Selection::NewerOnly;
}

void TarnWk::Option3_Click(int index)
{
    if (index == 0)
        m_job.conditions.WriteReport = true;
    else if (index == 1)
        m_job.conditions.WriteReport = false;
}

void TarnWk::Option5_Click(int index)
{
    m_job.conditions.ChildDir = index == 0;
}

void TarnWk::Check1_Click()
{
    m_job.conditions.MatchCase = Check1->isChecked();
}

void TarnWk::Check3_Click()
{
    m_job.conditions.CheckSize = Check3->isChecked();
}

void TarnWk::Check5_Click()
{
    m_job.conditions.UseTrashBox = Check5->isChecked();
}

// ---- Scheduler ------------------------------------------------------------------------------

void TarnWk::Check2_Click()
{
    if (Check2->isChecked()) {
        m_job.conditions.TimerOn = true;
        // The schedule is marked before the timer starts, so the first tick, a whole interval
        // later, finds it set.
        markNextRun(m_schedule, scheduleNow(m_program.clock));
        Timer1->start(kTimerInterval);
        Label8->show();
        // The button for a run by hand stays off as long as the scheduler is on.
        Command1->setEnabled(false);
        // The flag keeps the window up for one switching-on only and is used up by it.
        if (!SuppressTimerMinimize) {
            setMinimizedFromTimer();
            return;
        }
        SuppressTimerMinimize = false;
        return;
    }
    m_job.conditions.TimerOn = false;
    Timer1->stop();
    Label8->hide();
    Command1->setEnabled(true);
    // A flag left over here would keep the window up at the next switching-on.
    SuppressTimerMinimize = false;
}

void TarnWk::setMinimizedFromTimer()
{
    // Before the window is first shown, it is shown minimised.
    if (!isVisible())
        setWindowState(windowState() | Qt::WindowMinimized);
    else
        showMinimized();
}

void TarnWk::Check4_Click()
{
    m_job.conditions.OnceForAll = Check4->isChecked();
}

void TarnWk::Option7_Click(int index)
{
    m_job.conditions.DateMode = index == 0 ? Schedule::EveryDay : Schedule::Interval;
}

void TarnWk::Text4_Change(int)
{
    // Half-typed boxes give no time, and the last good one stays in the conditions until
    // Text4_LostFocus corrects the boxes. The index does not matter, as both boxes are read.
    if (const auto time = timeOfBoxes(Text4[0]->text().toStdString(), Text4[1]->text().toStdString()))
        m_job.conditions.Time = *time;
}

void TarnWk::Text4_LostFocus(int index)
{
    const LeftBoxes boxes = correctBoxesOnLeave(index == 0 ? TimeBox::Hour : TimeBox::Minute,
                                                Text4[0]->text().toStdString(),
                                                Text4[1]->text().toStdString());
    Text4[0]->setText(QString::fromStdString(boxes.hourText));
    Text4[1]->setText(QString::fromStdString(boxes.minuteText));
    // The time is stored after both texts are set: each setText can run Text4_Change, which may
    // store a time made of one new box and one old one.
    m_job.conditions.Time = boxes.time;
    VScroll2->setValue(boxes.spin);
}

void TarnWk::VScroll2_Change()
{
    const int value = VScroll2->value();
    const int wrapped = wrapSpin(value);
    // The second pass writes the boxes, so this one returns. That ends only because wrapSpin must
    // leave a value it has itself returned unchanged.
    if (wrapped != value) {
        VScroll2->setValue(wrapped);   // runs this handler again
        return;
    }
    const auto [hours, minutes] = boxesOfSpin(value);
    Text4[0]->setText(QString::fromStdString(hours));
    Text4[1]->setText(QString::fromStdString(minutes));
}

void TarnWk::Timer1_Timer()
{
    const TickAction action =
        decideTick(m_runInProgress, m_job.conditions, m_schedule, scheduleNow(m_program.clock));
    switch (action) {
    case TickAction::Nothing:
        return;
    case TickAction::RunDaily:
        runFromScheduler();
        // A run that could not start because its folders were not ready also counts as the one run
        // and ends the program.
        if (m_job.conditions.OnceForAll)
            endInOrder();
        return;
    case TickAction::RunInterval:
        runFromScheduler();
        // The clock is read again after the run, so the next one is marked from its end: after a
        // run from 10:00 to 10:20, from 10:20.
        markNextRun(m_schedule, scheduleNow(m_program.clock));
        if (m_job.conditions.OnceForAll)
            endInOrder();
        return;
    }
}

void TarnWk::runFromScheduler()
{
    const std::optional<std::pair<std::string, std::string>> folders = preparedFolders();
    if (!folders) {
        m_exitStatus = 2;
        return;
    }
    const auto& [master, backup] = *folders;
    // decideTick is given this flag, so a tick that arrives while the run handles events can tell
    // that one is under way.
    m_runInProgress = true;
    const RunOutcome outcome = runJob(master, backup);
    m_host.unloadProgressWindow();
    m_runInProgress = false;
    m_exitStatus = exitStatusOf(outcome);
    // A wish to end that came up during the run is acted on only here, when the exit status is
    // already stored.
    if (m_host.endRequested() || m_endWhenRunEnds)
        endInOrder();
}

} // namespace tarn
