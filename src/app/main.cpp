// The program users start. A run without a display that names a plain condition file is done
// here, without loading Qt (its libraries take longer to load than a short run takes, above all
// from a cold disk); everything else is handed to the program with the windows beside this one,
// which takes this process over with the same arguments.
#include "app/changes_only_settings.h"
#include "app/install_layout.h"
#include "app/places_kept_settings.h"
#include "app/program_start.h"
#include "app/run_without_windows.h"
#include "app/settings_hand_over.h"
#include "app/standard_error_console.h"
#include "job/job.h"
#include "platform/child_program.h"
#include "platform/clock.h"
#include "platform/locale_formats.h"
#include "platform/plain_settings_file.h"
#include "platform/posix_file_system.h"
#include "platform/program_folder.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int)
{
    interrupted = 1;
}

// Hands the start-up to the program with the windows; returns only when it cannot be started.
int startWindows(char** argv)
{
    // Only from the program's own folder: a name looked up anywhere else (the working folder,
    // the PATH) could start another program in its place.
    const std::string folder = tarn::programFileFolder();
    if (folder.empty()) {
        std::cerr << tarn::kProgramTitle << ": the windows cannot be started: the folder of this "
                  << "program cannot be read from /proc/self/exe. Nothing was run.\n";
        return 2;
    }
    const std::string path = folder + '/' + tarn::kWindowsProgramName;
    ::execv(path.c_str(), argv);
    const int error = errno;
    std::cerr << tarn::kProgramTitle << ": the windows cannot be started: " << path << ": "
              << std::strerror(error) << ". The file " << tarn::kWindowsProgramName
              << " belongs in the same folder as this program. Nothing was run.\n";
    return 2;
}

// Settings saved by the windows program's store (see settings_hand_over.h).
tarn::ChildOutcome saveByWindows(const std::vector<tarn::SettingWrite>& writes, const std::string& folder)
{
    if (folder.empty())
        return {false, 0, "the folder of this program cannot be read from /proc/self/exe"};
    return tarn::runChildProgram(folder + '/' + tarn::kWindowsProgramName, {tarn::kSaveSettingsOption},
                                 tarn::settingWritesText(writes));
}

// The settings the run changed; what keeps them from the file is told, and the run's status
// stays what it was.
void saveThroughWindows(const std::vector<tarn::SettingWrite>& writes)
{
    const std::string folder = tarn::programFileFolder();
    const std::string path = folder + '/' + tarn::kWindowsProgramName;
    const tarn::ChildOutcome saved = saveByWindows(writes, folder);
    if (saved.exited && saved.status == 0)
        return;
    std::cerr << tarn::kProgramTitle << ": the settings this run changed (the folders and volumes it "
              << "remembers) could not be saved: " << path << ": "
              << (saved.exited ? "the settings file could not be written" : saved.failure) << ".\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<std::string> information = tarn::informationAskedFor(argc, argv)) {
        std::cout << *information;
        return 0;
    }
    // Until this program or the windows can stop a run in order, an interrupt waits.
    tarn::holdInterrupts();
    const tarn::CommandLine command = tarn::ReadCommandLine(tarn::joinedArguments(argc, argv));
    const tarn::DisplayCheck display = tarn::checkDisplay();
    if (display.available)
        return startWindows(argv);
    tarn::runWithoutTheSilentDisplay(display, command.ExitAfterRun == 1);
    // The C library takes the user's locale, as Qt's application object makes it do in the
    // windows: the system's error texts in the report then read the same from either program.
    std::setlocale(LC_ALL, "");
    // A file-size limit must fail the one copy, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // A run done here reads the settings file and the locale's formats without Qt; one that
    // cannot (a file QSettings alone reads right, a locale not known here) is the windows' to do.
    const std::optional<tarn::LocaleFormats> formats = tarn::readLocaleFormats();
    std::optional<tarn::PlainSettingsFile> settingsFile;
    if (formats)
        settingsFile = tarn::PlainSettingsFile::open();
    if (!settingsFile)
        return startWindows(argv);

    tarn::PosixFileSystem fileSystem;
    tarn::SystemClock clock;
    tarn::StandardErrorConsole console;
    tarn::Job job(fileSystem, console, clock);
    // An installed program keeps its files in the per-user data folder; a portable copy, beside
    // itself.
    if (const std::string bin = tarn::programFileFolder(); !bin.empty() && tarn::isInstalledLayout(bin))
        job.state.AppFolder = tarn::installedDataFolder();
    tarn::loadProgramState(job, command);
    // The name is part of the keys the run reads from the settings file.
    if (!tarn::isWellFormedUtf8(job.state.ConditionFileName))
        return startWindows(argv);
    const std::optional<tarn::WindowlessRun> run = tarn::planWindowlessRun(job, command);
    if (!run)
        return startWindows(argv);

    // From here on this process does the run: an interrupt is a Stop, seen at the next entry.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt);   // the terminal or the session went away
    tarn::letInterruptsThrough();
    console.onInterruptCheck = [&job] {
        if (interrupted != 0)
            job.state.StopRequested = -1;
    };
    // What the run must have on the disk before it goes on (the mark of a run under way) is
    // saved at once; the run tells when it cannot be.
    settingsFile->saver = [](const std::vector<tarn::SettingWrite>& writes) {
        const tarn::ChildOutcome saved = saveByWindows(writes, tarn::programFileFolder());
        return saved.exited && saved.status == 0;
    };
    // Window places are none of a run without windows.
    tarn::ChangesOnlySettings changesOnly(*settingsFile);
    tarn::PlacesKeptSettings settings(changesOnly);
    tarn::readEditorSettings(job.state, settings);
    tarn::applyRunSettings(job, settings);
    job.formats = *formats;
    const int status = tarn::runWindowless(job, *run);
    if (!settingsFile->writes().empty())
        saveThroughWindows(settingsFile->writes());
    return status;
}
