// The program with its windows. The program users start, tarnwick32, starts this one for
// everything but a run it can do without a window (see main.cpp).
#include "app/changes_only_settings.h"
#include "app/command_line.h"
#include "app/install_layout.h"
#include "app/places_kept_settings.h"
#include "app/program_start.h"
#include "core/job.h"
#include "core/program.h"
#include "platform/locale_formats.h"
#include "platform/posix_file_system.h"
#include "platform/settings_store.h"
#include "ui/help_window.h"
#include "ui/qt_run_host.h"
#include "ui/tarnwk_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#ifdef TARN_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int)
{
    interrupted = 1;
}

// Without a display nothing the windows lay out is ever drawn, yet laying out their texts would
// have fontconfig read its configuration, map every font's cache and match fallbacks for each
// font: a third of the program's start-up, on every unattended run. An empty configuration,
// made the current one before Qt first asks, leaves Qt its built-in box font. Nothing outside
// this process sees it: programs a run starts read the system's configuration as before.
void useNoFonts()
{
#ifdef TARN_HAVE_FONTCONFIG
    FcConfig* empty = FcConfigCreate();
    if (empty == nullptr)
        return;
    (void)FcConfigSetCurrent(empty);   // on failure Qt loads the system's fonts, as before
    FcConfigDestroy(empty);            // the current configuration holds its own reference
#endif
}

// Qt's notices that tell the user of a run without a display nothing to act on, and would be a
// line in the mail of every cron job: the minimal platform's word, for each window it makes,
// that it cannot pass on the window's size hints, and the word that cron gave no runtime folder
// (Qt takes one of its own under /tmp). Every other message goes where it went.
QtMessageHandler qtMessages = nullptr;

bool noticeOfNoUse(const QString& text)
{
    return text.startsWith(QLatin1String("This plugin does not support "))
           || text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void dropNoticesOfNoUse(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && noticeOfNoUse(text))
        return;
    if (qtMessages != nullptr)
        qtMessages(type, context, text);
}

// Held for the life of a scheduler that no one watches, so that a second one started from the
// same program folder (a cron line run twice) ends instead of running every job twice. Gives the
// open descriptor, or -1 with errno set; EWOULDBLOCK when another holds it.
int holdSchedulerLock(const std::string& programFolder)
{
    const std::string path = programFolder + "/timer.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        error = EINVAL;   // a FIFO or a device in its place is not a lock
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    if (error == 0)
        return fd;   // never closed: the lock goes with the process
    ::close(fd);
    errno = error;
    return -1;
}

// False when another unattended scheduler of the same program folder already runs: this one is
// to end, and has said so.
bool mayStayResident(const std::string& programFolder)
{
    if (holdSchedulerLock(programFolder) >= 0)
        return true;
    const int error = errno;
    if (error == EWOULDBLOCK) {
        std::cerr << tarn::kProgramTitle << ": the timer of " << programFolder
                  << " already runs in another instance of the program; this one ends.\n";
        return false;
    }
    // A lock that cannot be made leaves the old behaviour: the scheduler runs.
    std::cerr << tarn::kProgramTitle << ": " << programFolder << "/timer.lock cannot be locked ("
              << std::strerror(error) << "); a second scheduler would not be refused.\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<std::string> information = tarn::informationAskedFor(argc, argv)) {
        std::cout << *information;
        return 0;
    }
    // A file-size limit must fail the one copy, not end the program; an interrupt is a Stop.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt);   // the terminal or the session went away
    // One that came before the windows were handed the start-up arrives now.
    tarn::letInterruptsThrough();

    // A display that is named but does not answer would end the program in Qt's start-up
    // (SIGABRT): without one that answers, the program runs as without a display.
    const std::string commandLine = tarn::joinedArguments(argc, argv);
    const tarn::CommandLine command = tarn::ReadCommandLine(commandLine);
    const tarn::DisplayCheck display = tarn::checkDisplay();
    tarn::runWithoutTheSilentDisplay(display, command.ExitAfterRun);
    const bool headless = !display.available;
    if (headless) {
        // The platform that draws nothing and loads no display libraries (offscreen loads
        // those of X11 and OpenGL): a few milliseconds of every unattended run.
        ::setenv("QT_QPA_PLATFORM", "minimal", 1);
        qtMessages = qInstallMessageHandler(dropNoticesOfNoUse);
        useNoFonts();
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnWk32"));
    QApplication::setQuitOnLastWindowClosed(false);

    tarn::PosixFileSystem fileSystem;
    tarn::SystemClock clock;
    tarn::IniSettingsStore settingsFile;
    // A run that changes no setting leaves the file as it is, and costs no rewrite of it.
    tarn::ChangesOnlySettings changesOnly(settingsFile);
    // Without a display the windows are placed on a made-up screen: their places are not kept.
    tarn::PlacesKeptSettings placesKept(changesOnly);
    tarn::SettingsStore& settings = headless ? static_cast<tarn::SettingsStore&>(placesKept) : changesOnly;
    // "/X" means that nobody answers, display or not (a cron line may run with DISPLAY set):
    // no box may wait, and a run started with a condition file ends as it would without a
    // display.
    const bool nobodyAnswers = headless || command.ExitAfterRun;
    tarn::DialogPresenter dialogs;
    tarn::StandardErrorPresenter standardError;
    tarn::UnattendedPresenter unattendedBoxes;
    tarn::MessagePresenter& presenter = headless       ? static_cast<tarn::MessagePresenter&>(standardError)
                                        : nobodyAnswers ? static_cast<tarn::MessagePresenter&>(unattendedBoxes)
                                                        : static_cast<tarn::MessagePresenter&>(dialogs);
    tarn::QtRunHost host(settings, presenter);
    tarn::Program program(fileSystem, host, clock);
    tarn::Job job;
    host.setStopFlag(&program.StopRequested);
    program.formats = tarn::readLocaleFormats();
    tarn::applyRunSettings(program, settings);

    // An installed program keeps its files in the per-user data folder; a portable copy, beside
    // itself (the window's start-up takes the program folder when none is set here).
    if (const std::string bin = QCoreApplication::applicationDirPath().toStdString(); tarn::isInstalledLayout(bin))
        program.AppFolder = tarn::installedDataFolder();

    tarn::TarnWk window(program, job, host, settings, [&clock] { return clock.nowSeconds(); });
    window.setHeadless(headless || (command.ExitAfterRun && command.CommandLineFile));
    if (headless) {
        // Nobody sees it: shown to itself only, it paints nothing at the scheduler's ticks.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setUpdatesEnabled(false);
    }
    window.showHelp = [&window](const QString& helpFile) { tarn::showHelpWindow(&window, helpFile); };
    window.chooseFile = [&window](const QString& title, const QString& startName,
                                  const QString& filter, bool save) {
        return save ? QFileDialog::getSaveFileName(&window, title, startName, filter)
                    : QFileDialog::getOpenFileName(&window, title, startName, filter);
    };
    // An interrupt stops a run at its next entry and then ends the program in order. A box or
    // dialog that waits for an answer meanwhile is closed, which gives its safe answer (Cancel,
    // No): a logout must not leave the program waiting on a question nobody will see.
    QTimer interruptWatch;
    QObject::connect(&interruptWatch, &QTimer::timeout, [&] {
        if (interrupted == 0)
            return;
        program.StopRequested = true;
        if (QWidget* waiting = QApplication::activeModalWidget()) {
            waiting->close();
            return;
        }
        if (!window.runInProgress())
            window.Quit();
    });
    interruptWatch.start(200);
    host.onInterruptCheck = [&program] {
        if (interrupted != 0)
            program.StopRequested = true;
    };

    window.Form_Load(commandLine);
    // What stays loaded with the timer on is the scheduler; unattended, it is the only one.
    const bool unattended = headless || program.ExitAfterRun;
    if (!window.unloaded() && job.conditions.TimerOn && unattended &&
        !mayStayResident(program.AppFolder))
        return 2;
    if (!window.unloaded()) {
        if (window.windowState() & Qt::WindowMinimized)
            window.showMinimized();
        else
            window.show();
        application.exec();
    }
    settingsFile.sync();
    return window.exitStatus();
}
