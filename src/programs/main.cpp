// The program users start. A run without a display that names a plain condition file is done
// here, without loading Qt (its libraries take longer to load than a short run takes, above all
// from a cold disk), with the same settings store and locale formats as the windows; everything
// else is handed to the program with the windows beside this one, which takes this process over
// with the same arguments.
#include "app/changes_only_settings.h"
#include "app/install_layout.h"
#include "app/places_kept_settings.h"
#include "app/program_start.h"
#include "app/run_without_windows.h"
#include "app/standard_error_console.h"
#include "core/job.h"
#include "core/program.h"
#include "platform/clock.h"
#include "platform/locale_formats.h"
#include "platform/ini_settings_text.h"
#include "platform/posix_file_system.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"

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
    tarn::runWithoutTheSilentDisplay(display, command.ExitAfterRun);
    // The C library takes the user's locale, as Qt's application object makes it do in the
    // windows: the system's error texts in the report then read the same from either program.
    std::setlocale(LC_ALL, "");
    // A file-size limit must fail the one copy, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    tarn::PosixFileSystem fileSystem;
    tarn::SystemClock clock;
    tarn::StandardErrorConsole console;
    tarn::Program program(fileSystem, console, clock);
    tarn::Job job;
    // An installed program keeps its files in the per-user data folder; a portable copy, beside
    // itself.
    if (const std::string bin = tarn::programFileFolder(); !bin.empty() && tarn::isInstalledLayout(bin))
        program.AppFolder = tarn::installedDataFolder();
    tarn::loadProgramState(program, job, command);
    // The name is part of the keys the run reads from the settings file, which the windows
    // spell with the toolkit's replacement characters.
    if (!tarn::isWellFormedUtf8(job.state.ConditionFileName))
        return startWindows(argv);
    std::optional<tarn::WindowlessRun> run = tarn::planWindowlessRun(program, job, command);
    if (!run)
        return startWindows(argv);

    // From here on this process does the run: an interrupt is a Stop, seen at the next entry.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt);   // the terminal or the session went away
    tarn::letInterruptsThrough();
    console.onInterruptCheck = [&program] {
        if (interrupted != 0)
            program.StopRequested = true;
    };
    // The same store as the windows', made only now that the run is this program's: what it
    // tells (no home folder, a link in the file's place) is told once, by whoever does the run.
    // What the run must have on the disk before it goes on (the mark of a run under way) is
    // saved at once; the run tells when it cannot be.
    tarn::IniSettingsStore settingsFile;
    // Window places are none of a run without windows.
    tarn::ChangesOnlySettings changesOnly(settingsFile);
    tarn::PlacesKeptSettings settings(changesOnly);
    tarn::readEditorSettings(program, settings);
    tarn::applyRunSettings(program, settings);
    program.formats = tarn::readLocaleFormats();
    const int status = tarn::runWindowless(program, *run);
    // What the run remembers for the next one; the run's status stays what it was.
    if (!settingsFile.sync() && settingsFile.hasUnsavedWrites())
        std::cerr << tarn::kProgramTitle << ": the settings this run changed (the folders and volumes it "
                  << "remembers) could not be saved: " << tarn::settingsFilePath()
                  << ": the settings file could not be written.\n";
    return status;
}
