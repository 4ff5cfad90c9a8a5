#include "app/program_start.h"

#include "app/settings_values.h"
#include "core/job.h"
#include "core/program.h"
#include "core/run_host.h"
#include "platform/display_socket.h"
#include "platform/platform_version.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace tarn {

namespace {

std::string defaultEditor()
{
    // The desktop's opener for text files, when the machine has one.
    for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

sigset_t interruptSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    return signals;
}

} // namespace

std::string joinedArguments(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

std::optional<std::string> informationAskedFor(int argc, char** argv)
{
    // The first match wins, so "--version --help" prints the version; the program's name at index
    // 0 is skipped.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            return usageText();
        if (argument == "--version")
            return versionLine(std::to_string(TARN_VERSION_MAJOR) + "." + std::to_string(TARN_VERSION_MINOR))
                   + '\n';
    }
    return std::nullopt;
}

void holdInterrupts()
{
    // The signal mask survives execv, so the windows program starts with these signals still held.
    const sigset_t signals = interruptSignals();
    (void)::sigprocmask(SIG_BLOCK, &signals, nullptr);
}

void letInterruptsThrough()
{
    const sigset_t signals = interruptSignals();
    (void)::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The display a platform plugin would connect to, asked as a cheap connect to its socket.
void askDisplays(bool x, bool wayland, DisplayCheck& check)
{
    const std::string xDisplay = variable("DISPLAY");
    const std::string waylandDisplay = variable("WAYLAND_DISPLAY");
    if (x && !xDisplay.empty()) {
        if (xDisplayAnswers(xDisplay)) {
            check.available = true;
            return;
        }
        check.silent = "DISPLAY=" + xDisplay;
    }
    if (wayland && !waylandDisplay.empty()) {
        if (waylandDisplayAnswers(waylandDisplay, variable("XDG_RUNTIME_DIR"))) {
            check.available = true;
            return;
        }
        if (check.silent.empty())
            check.silent = "WAYLAND_DISPLAY=" + waylandDisplay;
    }
}

} // namespace

DisplayCheck checkDisplay()
{
    DisplayCheck check;
    const std::string platform = variable("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal")
        return check;
    if (platform.empty()) {
        askDisplays(true, true, check);
        return check;
    }
    // A list ("wayland;xcb") is tried in its order by Qt; any one that answers will do.
    const bool x = platform.find("xcb") != std::string::npos;
    const bool wayland = platform.find("wayland") != std::string::npos;
    if (!x && !wayland) {
        check.available = true;   // a framebuffer, VNC: nothing that can be asked here
        return check;
    }
    askDisplays(x, wayland, check);
    return check;
}

void runWithoutTheSilentDisplay(const DisplayCheck& display, bool unattended)
{
    if (display.available || display.silent.empty())
        return;
    if (!unattended)
        std::cerr << kProgramTitle << ": the display " << display.silent
                  << " does not answer; the program goes on without windows.\n";
    ::setenv("QT_QPA_PLATFORM", "minimal", 1);
}

void loadProgramState(Program& program, Job& job, const CommandLine& command)
{
    program.VersionText =
        std::to_string(TARN_VERSION_MAJOR) + "." + std::to_string(TARN_VERSION_MINOR);
    const char* windir = std::getenv("windir");
    program.WindowsFolder = windir != nullptr ? windir : "";
    if (program.AppFolder.empty())
        program.AppFolder = programFolder();

    program.ExitAfterRun = command.ExitAfterRun;
    job.state.ConditionFileName = command.conditionFileName;

    const PlatformVersion version = GetVersion();
    applyPlatformVersion(program, version);
    program.Platform = version.family;
    program.PlatformVersionText = kernelVersionText();
}

void readEditorSettings(Program& program, SettingsStore& settings)
{
    const std::string editor =
        program.WindowsFolder.empty() ? defaultEditor() : program.WindowsFolder + "/Notepad.exe";
    program.EditorPath = settings.read("Editor", "FileName", editor);
    program.ReportSizeLimitKB =
        reportSizeLimitFromSetting(settings.read("Editor", "ReportSize", "512"));
}

void applyRunSettings(Program& program, SettingsStore& settings)
{
    program.settings = &settings;
    // The largest share of the backup that one pass removes without a yes; 100 turns it off.
    program.removalLimitPercent = std::clamp(
        settingNumber(settings.read("Mirroring", "RemovalLimitPercent", "50"), 50), 0, 100);
    // Folders read at once while a run surveys its trees: 0 as many as the cores, 1 one by one.
    program.listingThreads =
        std::clamp(settingNumber(settings.read("Mirroring", "ListingThreads", "0"), 0), 0, 8);
    // Files copied at once where the backup volume does not rotate: 1 one at a time.
    program.copiesAtOnce =
        std::clamp(settingNumber(settings.read("Mirroring", "CopiesAtOnce", "4"), 4), 1, 4);
}

} // namespace tarn
