#include "ui/qt_run_host.h"

#include "app/standard_error_console.h"
#include "platform/child_program.h"
#include "ui/process_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <climits>

namespace tarn {

namespace {

// Without a display (the platforms "offscreen" and "minimal") nothing shown is seen and no box
// can be answered.
bool drawnNowhere()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton buttonOf(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons buttonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

MessageAnswer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Cancel;
    }
}

const char* phaseColour(PhaseColour colour)
{
    switch (colour) {
    case PhaseColour::Blue:
        return "color: #0000ff;";
    case PhaseColour::Red:
        return "color: #ff0000;";
    case PhaseColour::Plain:
        break;
    }
    return "";
}

} // namespace

MessageAnswer DialogPresenter::present(const Message& message)
{
    QMessageBox box(iconOf(message.icon), qText(message.title), qText(message.text),
                    buttonsOf(message.buttons), QApplication::activeWindow());
    box.setDefaultButton(buttonOf(message.buttons == MessageButtons::Ok ? MessageAnswer::Ok
                                                                        : message.defaultAnswer));
    if (message.buttons == MessageButtons::OkCancel && message.defaultAnswer == MessageAnswer::Ok)
        box.setDefaultButton(QMessageBox::Ok);
    return answerOf(box.exec());
}

MessageAnswer StandardErrorPresenter::present(const Message& message)
{
    return tellOnStandardError(message);
}

UnattendedPresenter::UnattendedPresenter() = default;

UnattendedPresenter::~UnattendedPresenter()
{
    for (const QPointer<QMessageBox>& box : m_boxes)
        delete box.data();
}

MessageAnswer UnattendedPresenter::present(const Message& message)
{
    const MessageAnswer answer = StandardErrorPresenter().present(message);
    if (drawnNowhere())
        return answer;
    auto* box = new QMessageBox(iconOf(message.icon), qText(message.title), qText(message.text),
                                QMessageBox::Ok, nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    std::erase_if(m_boxes, [](const QPointer<QMessageBox>& shown) { return shown.isNull(); });
    m_boxes.emplace_back(box);
    return answer;
}

QtRunHost::QtRunHost(SettingsStore& settings, MessagePresenter& presenter)
    : m_settings(settings), m_stopRequested(&m_unusedStop), m_presenter(&presenter)
{
}

QtRunHost::~QtRunHost()
{
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

MessageAnswer QtRunHost::showMessage(const Message& message)
{
    if (!m_presenter->saysOnStandardError())
        m_lastUnsaid = message.text;
    return m_presenter->present(message);
}

void QtRunHost::showProgressWindow()
{
    if (!m_process) {
        m_process = std::make_unique<Process>(m_settings, *m_stopRequested);
        // Where nothing is drawn the window is shown only to itself: no surface is made, so
        // the walk's turns of the event loop paint no bar and start none of Qt's painting
        // threads.
        if (drawnNowhere()) {
            m_process->setAttribute(Qt::WA_DontShowOnScreen);
            m_process->setUpdatesEnabled(false);
        }
        m_process->load();
    }
    m_process->show();
    if (!drawnNowhere())
        m_process->raise();
}

void QtRunHost::setStopButtonVisible(bool visible)
{
    if (m_process)
        m_process->Command1->setVisible(visible);
}

void QtRunHost::setProgressPaths(const std::string& text)
{
    if (!m_process)
        return;
    m_process->setPathsText(qText(text));
}

void QtRunHost::setPhase(const std::string& text, PhaseColour colour)
{
    if (!m_process)
        return;
    m_process->Label7->setStyleSheet(QString::fromLatin1(phaseColour(colour)));
    Process::setSizedText(m_process->Label7, qText(text));
}

void QtRunHost::setProgressBarVisible(bool visible)
{
    if (m_process)
        m_process->ProgressBar1->setVisible(visible);
}

void QtRunHost::setProgressBar(std::int64_t value, std::int64_t maximum)
{
    if (!m_process)
        return;
    // A bar counts in int; a larger run is shown to scale.
    const std::int64_t scale = maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    const auto shownMaximum = static_cast<int>(maximum / scale);
    const auto shownValue = static_cast<int>(value / scale);
    QProgressBar* bar = m_process->ProgressBar1;
    // A value set again costs nothing; a changed one may repaint the bar at once.
    if (bar->maximum() == shownMaximum && bar->value() == shownValue)
        return;
    bar->setMaximum(shownMaximum);
    bar->setValue(shownValue);
}

void QtRunHost::setEstimateCaptionVisible(bool visible)
{
    if (m_process)
        m_process->Label5->setVisible(visible);
}

void QtRunHost::setEstimate(const std::string& text)
{
    if (!m_process)
        return;
    const QString shown = qText(text);
    if (m_process->Label6->text() != shown)
        Process::setSizedText(m_process->Label6, shown);
}

void QtRunHost::setMainWindowEnabled(bool enabled)
{
    if (onMainWindowEnabled)
        onMainWindowEnabled(enabled);
}

void QtRunHost::setBusyPointer(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtRunHost::refreshAfterRun()
{
    if (onRefreshAfterRun)
        onRefreshAfterRun();
}

void QtRunHost::processEvents()
{
    // The walk yields at every entry; the window gets its turn about every 15 ms, since a turn
    // costs a poll of the display connection and the timers. The Stop button's flag is read by
    // the walk itself at every entry, and so is an interrupt, checked here at every yield.
    if (m_eventPace.due())
        QCoreApplication::processEvents();
    if (onInterruptCheck)
        onInterruptCheck();
}

void QtRunHost::pauseOneSecond()
{
    // The windows repaint and the timers tick meanwhile; an interrupt is seen at the end.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (onInterruptCheck)
        onInterruptCheck();
}

void QtRunHost::notice(const std::string& text)
{
    noticeOnStandardError(text);
}

void QtRunHost::endProgram()
{
    m_endRequested = true;
    if (onEndProgram)
        onEndProgram();
}

bool QtRunHost::openWithAssociatedProgram(const std::string& path)
{
    // The desktop's opener; it is started with the path as its one argument.
    return startProgram("xdg-open", {path}, {});
}

bool QtRunHost::startProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& workingFolder)
{
    if (launcher)
        return launcher(program, arguments, workingFolder);
    // The opener's own failure ("no program for this file") is known only by its exit status.
    // The windows repaint meanwhile; what the user does waits the few seconds, so that nothing
    // is started twice.
    return handOverToProgram(program, arguments, workingFolder, m_handOverWaitMs,
                             [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

void QtRunHost::unloadProgressWindow()
{
    if (m_process) {
        m_process->unload();
        m_process.reset();
    }
}

} // namespace tarn
