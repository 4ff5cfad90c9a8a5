#include "ui/tarnwk_window.h"

#include "app/run_summary.h"
#include "core/job.h"
#include "core/path_text.h"
#include "core/program.h"
#include "platform/settings_store.h"
#include "run/run_mirror_job.h"
#include "ui/drive_list_widget.h"
#include "ui/folder_list_widget.h"
#include "ui/qt_path_text.h"
#include "ui/qt_run_host.h"
#include "ui/qt_twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <QWindow>

namespace tarn {

namespace {

constexpr const char* kCaption = "Tarnwick 32";

template <class T>
T* placed(T* widget, int left, int top, int width, int height)
{
    placeInTwips(widget, left, top, width, height);
    return widget;
}

// Labels, check boxes and options keep their designed place but grow to their text where this
// desktop's fonts are wider than the designed ones, so that no caption is cut.
void widenToText(QWidget* form)
{
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(child) == nullptr && qobject_cast<QAbstractButton*>(child) == nullptr)
            continue;
        if (qobject_cast<QPushButton*>(child) != nullptr)
            continue;
        const int wanted = child->sizeHint().width();
        if (wanted > child->width())
            child->resize(wanted, child->height());
    }
}

// A check box whose caption, in this desktop's face, would run past the right edge it must keep
// to takes the condensed face of its family, and then a smaller size down to a readable floor.
void fitCaption(QAbstractButton* button, int right)
{
    QFont font = button->font();
    if (button->x() + button->sizeHint().width() <= right)
        return;
    font.setStretch(QFont::Condensed);
    button->setFont(font);
    while (button->x() + button->sizeHint().width() > right && font.pointSizeF() > 7.5) {
        font.setPointSizeF(std::max(7.5, font.pointSizeF() - 0.25));
        button->setFont(font);
    }
    button->resize(std::min(button->sizeHint().width(), right - button->x()), button->height());
}

QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    return placed(new QLabel(text, parent), left, top, width, height);
}

void colour(QWidget* widget, const char* name)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(QString::fromLatin1(name)));
    palette.setColor(QPalette::Text, QColor(QString::fromLatin1(name)));
    widget->setPalette(palette);
}

} // namespace

TarnWk::TarnWk(Program& program, Job& job, QtRunHost& host, SettingsStore& settings,
               std::function<std::int64_t()> now)
    : m_program(program), m_job(job), m_host(host), m_settings(settings), m_now(std::move(now))
{
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon));
    buildControls();
    buildMenus();
    connectHandlers();
    m_host.onMainWindowEnabled = [this](bool enabled) { setEnabled(enabled); };
    m_host.onRefreshAfterRun = [this] {
        if (!isMinimized()) {
            show();
            activateWindow();
        }
        Dir1->refresh();
        Dir2->refresh();
        showDriveUsage(0);
        showDriveUsage(1);
    };
}

TarnWk::~TarnWk()
{
    m_host.onMainWindowEnabled = nullptr;
    m_host.onRefreshAfterRun = nullptr;
    m_host.onEndProgram = nullptr;
}

void TarnWk::buildControls()
{
    auto* form = new QWidget(this);
    setCentralWidget(form);
    // Controls without a font of their own use the small dialog face they were designed with.
    form->setFont(systemFont(8.25, false));
    form->setFixedSize(twipsToPixels(6700), twipsToPixels(6100));
    const QFont systemBold = systemFont(13.2, true);
    const QFont gothicBold = gothicFont(10.2, true);

    Label1 = label(form, QStringLiteral("From"), 120, 0, 528, 264);
    Label1->setFont(systemBold);
    colour(Label1, "red");
    Label10 = label(form, QStringLiteral("Label10"), 730, 48, 588, 180);
    colour(Label10, "red");
    Text1 = placed(new QLineEdit(QStringLiteral("Text1"), form), 240, 360, 2772, 408);
    Text1->setFont(systemBold);
    colour(Text1, "red");
    Drive1 = placed(new DriveListWidget(form), 240, 850, 2772, 276);
    Dir1 = placed(new FolderListWidget(m_program.fs, form), 240, 1200, 2772, 1656);
    Command4 = placed(new QPushButton(QStringLiteral("↑Swap↓"), form), 2136, 3000, 920, 400);
    Label2 = label(form, QStringLiteral("To"), 120, 3120, 264, 264);
    Label2->setFont(systemBold);
    colour(Label2, "blue");
    Label11 = label(form, QStringLiteral("Label11"), 480, 3168, 588, 180);
    colour(Label11, "blue");
    Text2 = placed(new QLineEdit(QStringLiteral("Text2"), form), 240, 3480, 2772, 408);
    Text2->setFont(systemBold);
    colour(Text2, "blue");
    Drive2 = placed(new DriveListWidget(form), 240, 3960, 2772, 276);
    Dir2 = placed(new FolderListWidget(m_program.fs, form), 240, 4320, 2772, 1656);

    Label4 = label(form, QStringLiteral("twc File"), 3120, 0, 780, 204);
    Label4->setFont(gothicBold);
    Combo1 = placed(new QComboBox(form), 3120, 240, 3492, 276);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setEditText(QStringLiteral("Combo1"));
    Command1 = placed(new QPushButton(QStringLiteral("Copy"), form), 3216, 840, 1095, 495);
    Command1->setFont(systemBold);
    Command2 = placed(new QPushButton(QStringLiteral("Quit"), form), 3216, 1440, 1095, 495);
    Command2->setFont(systemBold);
    Label8 = label(form, QStringLiteral("Timer is working!!"), 4440, 720, 2172, 276);
    Label8->setFont(systemBold);
    colour(Label8, "magenta");
    Label8->hide();
    Check2 = placed(new QCheckBox(QStringLiteral("Timer"), form), 4800, 1080, 855, 450);

    Frame7 = placed(new QGroupBox(QStringLiteral(" "), form), 4680, 1200, 1932, 2052);
    // The timer box sits on the frame's top edge; made first, it would lie under the frame.
    Check2->raise();
    Option7[0] = placed(new QRadioButton(QStringLiteral("Every Day"), Frame7), 120, 300, 1455, 270);
    Option7[1] = placed(new QRadioButton(QStringLiteral("Every Time"), Frame7), 120, 600, 1455, 270);
    Option7[0]->setChecked(true);
    Check4 = placed(new QCheckBox(QStringLiteral("Once for all"), Frame7), 360, 840, 1452, 348);
    Check4->setChecked(true);
    Label7 = label(Frame7, QStringLiteral("*Time(hh:mm)*"), 120, 1200, 1620, 276);
    Text4[0] = placed(new QLineEdit(QStringLiteral("12"), Frame7), 480, 1560, 300, 276);
    Label9 = label(Frame7, QStringLiteral(":"), 780, 1560, 120, 276);
    Label9->setAlignment(Qt::AlignCenter);
    Text4[1] = placed(new QLineEdit(QStringLiteral("12"), Frame7), 900, 1560, 300, 276);
    for (QLineEdit* box : Text4) {
        box->setFrame(false);
        box->setMaxLength(2);
        box->setAlignment(Qt::AlignCenter);
    }
    VScroll2 = placed(new QScrollBar(Qt::Vertical, Frame7), 1320, 1500, 300, 350);
    VScroll2->setRange(-32767, 32767);
    VScroll2->setValue(0);

    Label3 = label(form, QStringLiteral("Options"), 3120, 2040, 1008, 372);
    Label3->setFont(systemBold);
    Frame1 = placed(new QGroupBox(QStringLiteral("Mode"), form), 3120, 2400, 1452, 1452);
    Option1[0] = placed(new QRadioButton(QStringLiteral("Mirroring"), Frame1), 120, 240, 1215, 375);
    Option1[1] = placed(new QRadioButton(QStringLiteral("Back Up"), Frame1), 120, 960, 1215, 375);
    Option1[0]->setChecked(true);
    Check5 = placed(new QCheckBox(QStringLiteral("Use Trash Box"), form), 3396, 3000, 1092, 350);
    Check5->setChecked(true);
    Check5->raise();   // it lies on the Mode frame, made before it
    Frame2 = placed(new QGroupBox(QStringLiteral("Check"), form), 3120, 3936, 1452, 1596);
    Option2[0] = placed(new QRadioButton(QStringLiteral("Up Date"), Frame2), 120, 240, 1215, 276);
    Option2[1] = placed(new QRadioButton(QStringLiteral("All Files"), Frame2), 120, 528, 1215, 276);
    Option2[0]->setChecked(true);
    Check3 = placed(new QCheckBox(QStringLiteral("File Size"), Frame2), 120, 816, 972, 276);
    Check1 = placed(new QCheckBox(QStringLiteral("Match case"), Frame2), 120, 1152, 1300, 276);
    Frame6 = placed(new QGroupBox(QStringLiteral("Child Directory"), form), 4680, 3360, 1932, 972);
    Option5[0] = placed(new QRadioButton(QStringLiteral("Include"), Frame6), 240, 240, 1600, 300);
    Option5[1] = placed(new QRadioButton(QStringLiteral("Not Include"), Frame6), 240, 600, 1600, 300);
    Option5[0]->setChecked(true);
    Frame3 = placed(new QGroupBox(QStringLiteral("Report File"), form), 4680, 4440, 1932, 972);
    Option3[0] = placed(new QRadioButton(QStringLiteral("Write"), Frame3), 240, 240, 1600, 300);
    Option3[1] = placed(new QRadioButton(QStringLiteral("None"), Frame3), 240, 600, 1600, 300);
    Option3[0]->setChecked(true);
    Command3 = placed(new QPushButton(QStringLiteral("Simulation"), form), 3120, 5640, 1644, 372);
    Command3->setFont(gothicBold);
    Command5 = placed(new QPushButton(QStringLiteral("Report File"), form), 4896, 5640, 1692, 372);
    Command5->setFont(gothicBold);
    Timer1 = new QTimer(this);
    widenToText(form);
    keepInside(form);
    // A caption grown to its text pushes the space label beside it along.
    for (auto [caption, usage] : {std::pair{Label1, Label10}, std::pair{Label2, Label11}}) {
        const int after = caption->x() + caption->width() + twipsToPixels(60);
        if (usage->x() < after)
            usage->move(after, usage->y());
    }
}

void TarnWk::keepInside(QWidget* form)
{
    // "Use Trash Box" lies inside the Mode frame: its caption stops before the frame's border,
    // from where the options begin if it must.
    const int frameRight = Frame1->x() + Frame1->width() - twipsToPixels(60);
    if (Check5->x() + Check5->sizeHint().width() > frameRight)
        Check5->move(std::min(Check5->x(), Frame1->x() + Option1[0]->x()), Check5->y());
    fitCaption(Check5, frameRight);
    // "Timer is working!!" grown to its text would run past the window's edge: it moves left,
    // and up into the room between the list and "Copy" where it would otherwise cover "Copy".
    const int margin = twipsToPixels(60);
    const int left = std::min(Label8->x(), form->width() - margin - Label8->width());
    const QRect copy = Command1->geometry();
    int top = Label8->y();
    if (left < copy.right() + margin && top + Label8->height() > copy.top())
        top = std::max(Combo1->geometry().bottom() + 2, copy.top() - 2 - Label8->height());
    Label8->move(std::max(copy.left(), left), top);
}

void TarnWk::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    mnuOpen = file->addAction(QStringLiteral("Open"));
    mnuSaveAs = file->addAction(QStringLiteral("Save as ...."));
    mnuSave = file->addAction(QStringLiteral("Save"));
    file->addSeparator();
    mnuEditorSettings = file->addAction(QStringLiteral("Editor Settings"));
    file->addSeparator();
    mnuMakeBatFile = file->addAction(QStringLiteral("Make BAT File"));
    file->addSeparator();
    mnuQuit = file->addAction(QStringLiteral("Quit"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    mnuTopics = help->addAction(QStringLiteral("Topics"));
    mnuAbout = help->addAction(QStringLiteral("About..."));
}

void TarnWk::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void TarnWk::Form_Resize()
{
    if (!isMinimized()) {
        setWindowTitle(QString::fromLatin1(kCaption));
        return;
    }
    setWindowTitle(QString::fromStdString(m_job.state.ConditionFileName));
    if (m_job.conditions.TimerOn && !m_program.LegacyCopy
        && QSystemTrayIcon::isSystemTrayAvailable()) {
        if (m_tray == nullptr) {
            m_tray = new QSystemTrayIcon(windowIcon(), this);
            connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                    trayActivated();
            });
        }
        m_tray->setToolTip(windowTitle().left(63));
        m_tray->show();
        QTimer::singleShot(0, this, [this] { hide(); });
    }
}

void TarnWk::trayActivated()
{
    if (m_tray != nullptr)
        m_tray->hide();
    showNormal();
    activateWindow();
}

namespace {

constexpr const char* kStopRunAndEnd = "実行中です。中断して終了しますか？";

} // namespace

bool TarnWk::closeDuringRun()
{
    if (!m_runInProgress)
        return false;
    // The run is a call under this one: it ends in order first (its walk stops at the next
    // entry, the report or listing gets its last line), and the program then ends from where the
    // run was started.
    if (!m_endWhenRunEnds) {
        Message question;
        question.text = kStopRunAndEnd;
        question.icon = MessageIcon::Exclamation;
        question.buttons = MessageButtons::OkCancel;
        question.defaultAnswer = MessageAnswer::Cancel;
        if (m_host.showMessage(question) == MessageAnswer::Ok) {
            m_endWhenRunEnds = true;
            m_program.StopRequested = true;
        }
    }
    return true;
}

void TarnWk::closeEvent(QCloseEvent* event)
{
    if (closeDuringRun()) {
        event->ignore();
        return;
    }
    // The program does not end when its last window hides (the window hides itself into the
    // notification area); closing the main window is what ends it.
    Timer1->stop();
    Form_Unload();
    event->accept();
    QCoreApplication::exit(m_exitStatus);
}

void TarnWk::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_host.unloadProgressWindow();
    if (m_tray != nullptr)
        m_tray->hide();
    // The frame's place, as "Top" and "Left" are, asked of the window system. The frame's own
    // widths go beside it: before the window manager has framed the window again, only they
    // tell where to put the inner window so that the frame lands on the same place.
    const QWindow* shown = isVisible() ? windowHandle() : nullptr;
    const QPoint place = shown != nullptr ? shown->framePosition() : pos();
    if (!isMinimized() && place.y() >= 0 && place.x() >= 0) {
        m_settings.write("MainForm", "Top", std::to_string(pixelsToTwips(place.y())));
        m_settings.write("MainForm", "Left", std::to_string(pixelsToTwips(place.x())));
        const QWindow* handle = windowHandle();
        const QMargins frame = handle != nullptr && isVisible() ? handle->frameMargins() : QMargins();
        m_settings.write("MainForm", "FrameMarginTop", std::to_string(pixelsToTwips(frame.top())));
        m_settings.write("MainForm", "FrameMarginLeft", std::to_string(pixelsToTwips(frame.left())));
    }
}

void TarnWk::endInOrder()
{
    Timer1->stop();
    Form_Unload();
    hide();
    QCoreApplication::exit(m_exitStatus);
}

void TarnWk::Quit()
{
    Timer1->stop();
    m_host.unloadProgressWindow();
    endInOrder();
}

void TarnWk::mnuAbout_Click()
{
    Message about;
    about.text = std::string("Tarnwick 32") + "  Ver." + m_program.VersionText;
    about.icon = MessageIcon::Question;
    m_host.showMessage(about);
}

void TarnWk::mnuTopics_Click()
{
    if (showHelp)
        showHelp(QString::fromStdString(joinPath(m_program.AppFolder, "TarnWk32.hlp")));
}

std::optional<std::array<std::string, 2>> TarnWk::folderTextBytes(std::string& problem) const
{
    std::array<std::string, 2> folders;
    for (int picker = 0; picker < 2; ++picker) {
        const QString text = textOf(picker)->text();
        std::optional<std::string> folder = textToPath(text);
        if (!folder) {
            problem = std::string(picker == 0 ? "From" : "To") + " のフォルダ名 ' " + visiblePathText(text)
                      + " ' に、フォルダ名に使えない文字が含まれています。";
            return std::nullopt;
        }
        folders[static_cast<std::size_t>(picker)] = std::move(*folder);
    }
    return folders;
}

std::optional<std::pair<std::string, std::string>> TarnWk::preparedFolders()
{
    std::string problem;
    const std::optional<std::array<std::string, 2>> folders = folderTextBytes(problem);
    if (!folders) {
        showMessageText(problem + "中止します。", static_cast<int>(MessageIcon::Critical));
        return std::nullopt;
    }
    return std::pair{preparePathText((*folders)[0]), preparePathText((*folders)[1])};
}

void TarnWk::Command1_Click()
{
    if (m_runInProgress)
        return;
    const std::optional<std::pair<std::string, std::string>> folders = preparedFolders();
    if (!folders)
        return;
    m_runInProgress = true;
    (void)runJob(folders->first, folders->second);
    m_host.unloadProgressWindow();
    m_runInProgress = false;
    if (m_host.endRequested() || m_endWhenRunEnds)
        endInOrder();
}

RunOutcome TarnWk::runJob(const std::string& master, const std::string& backup)
{
    m_host.markMessages();
    const RunOutcome outcome = RunMirrorJob(m_program, m_job, master, backup, m_job.conditions.TimerOn);
    if (m_headless || m_program.ExitAfterRun || m_job.conditions.TimerOn)
        tellUnattendedEnd(m_program.AppFolder, m_job, outcome,
                          outcome.end == RunEnd::NotRun ? m_host.lastUnsaidMessage() : "");
    return outcome;
}

void TarnWk::showMessageText(const std::string& text, int icon)
{
    Message message;
    message.text = text;
    message.icon = static_cast<MessageIcon>(icon);
    m_host.showMessage(message);
}

void TarnWk::showDriveUsage(int picker)
{
    // Both space labels follow one rule: the designed face, a little smaller where the text is
    // longer than the room before the control beside it, and no smaller than a readable floor;
    // past that the middle of the text gives way, and the tip holds it whole.
    constexpr double kDesigned = 8.25;
    constexpr double kFloor = 7.5;
    QLabel* label = usageLabelOf(picker);
    const int room = (picker == 0 ? Label4->x() : Command4->x()) - twipsToPixels(60) - label->x();
    const QString text = QString::fromStdString(DriveUsageText(picker));
    QFont font = label->font();
    font.setPointSizeF(kDesigned);
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > kFloor)
        font.setPointSizeF(std::max(kFloor, font.pointSizeF() - 0.25));
    label->setFont(font);
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideMiddle, room));
    label->setToolTip(label->text() == text ? QString() : text);
    label->adjustSize();
}

FolderListWidget* TarnWk::dirOf(int picker) const
{
    return picker == 0 ? Dir1 : Dir2;
}

DriveListWidget* TarnWk::driveOf(int picker) const
{
    return picker == 0 ? Drive1 : Drive2;
}

QLineEdit* TarnWk::textOf(int picker) const
{
    return picker == 0 ? Text1 : Text2;
}

QLabel* TarnWk::usageLabelOf(int picker) const
{
    return picker == 0 ? Label10 : Label11;
}

} // namespace tarn
