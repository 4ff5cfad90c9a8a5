// The start-up sequence of the main window and the run a command line asks for.
#include "ui/tarnwk_window.h"

#include "app/command_line.h"
#include "app/program_start.h"
#include "app/settings_values.h"
#include "core/job.h"
#include "core/path_text.h"
#include "core/program.h"
#include "platform/settings_store.h"
#include "run/run_mirror_job.h"
#include "ui/drive_list_widget.h"
#include "ui/folder_list_widget.h"
#include "ui/qt_run_host.h"
#include "ui/qt_twips.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace tarn {

void TarnWk::Form_Load(const std::string& commandLine)
{
    m_loading = true;
    Program& program = m_program;
    JobState& state = m_job.state;
    m_command = ReadCommandLine(commandLine);
    const CommandLine& command = m_command;
    loadProgramState(program, m_job, command);

    placeWindow();
    readEditorSettings(program, m_settings);

    // Unattended, a typing error in the condition file's name must not run another job.
    if (command.ExitAfterRun && command.CommandLineFile &&
        !m_program.fs.isOrdinaryFile(joinPath(program.AppFolder, state.ConditionFileName))) {
        showMessageText(
            missingConditionFileText(joinPath(program.AppFolder, state.ConditionFileName)),
            static_cast<int>(MessageIcon::Critical));
        m_exitStatus = 2;
        endInOrder();
        return;
    }

    const std::string working = m_program.fs.resolvePath(".");
    for (int picker = 0; picker < 2; ++picker) {
        driveOf(picker)->setDrive(working);
        if (!dirOf(picker)->setPath(working))
            dirOf(picker)->setPath(driveOf(picker)->drive());
        setFolderText(picker, dirOf(picker)->path());
    }

    BuildConditionList(state.ConditionFileName);
    m_loading = false;
    if (m_unloaded)
        return;
    if (!m_job.conditions.TimerOn && command.CommandLineFile)
        runAtStartUp();
    else if (!m_job.conditions.TimerOn)
        m_exitStatus = 2;
    if (m_headless && !m_job.conditions.TimerOn && !command.CommandLineFile)
        showMessageText(noConditionFileNamedText(command), static_cast<int>(MessageIcon::Critical));
    if (!m_unloaded && m_headless && !m_job.conditions.TimerOn)
        endInOrder();
}

void TarnWk::placeWindow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen != nullptr ? screen->size() : QSize(1024, 768);
    WindowPosition place = mainWindowPosition(
        m_settings.read("MainForm", "Top", "300"), m_settings.read("MainForm", "Left", "1000"),
        pixelsToTwips(screenSize.height()), pixelsToTwips(screenSize.width()));
    // A place that lies on no screen (one unplugged since, or a gap between two) would show the
    // window where nobody sees it.
    QPoint frame(twipsToPixels(place.left), twipsToPixels(place.top));
    if (QGuiApplication::screenAt(frame) == nullptr) {
        place = kMainWindowDefault;
        frame = QPoint(twipsToPixels(place.left), twipsToPixels(place.top));
    }
    // The saved place is that of the frame. Until the window manager frames the window, Qt puts
    // the inner window there, and the frame would stand higher by its title bar at every start:
    // the inner window goes below and right of the place by the frame's widths last seen.
    const int marginTop = std::max(0, settingNumber(m_settings.read("MainForm", "FrameMarginTop", "0"), 0));
    const int marginLeft = std::max(0, settingNumber(m_settings.read("MainForm", "FrameMarginLeft", "0"), 0));
    move(frame + QPoint(twipsToPixels(std::min(marginLeft, 1440)), twipsToPixels(std::min(marginTop, 1440))));
}

void TarnWk::runAtStartUp()
{
    const std::optional<std::pair<std::string, std::string>> folders = preparedFolders();
    if (!folders) {
        m_exitStatus = 2;
        return;
    }
    const auto& [master, backup] = *folders;
    if (master == backup) {
        showMessageText("Can't do it.  Check your setting file!", static_cast<int>(MessageIcon::Critical));
        m_exitStatus = 2;
        return;
    }
    m_runInProgress = true;
    const RunOutcome outcome = runJob(master, backup);
    m_runInProgress = false;
    m_host.unloadProgressWindow();
    m_exitStatus = exitStatusOf(outcome);
    if (m_host.endRequested() || m_program.ExitAfterRun || m_endWhenRunEnds)
        Quit();
}

} // namespace tarn
