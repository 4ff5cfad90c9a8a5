#pragma once

#include "app/command_line.h"

#include <optional>
#include <string>

namespace tarn {

struct Job;
struct Program;
class SettingsStore;

// The file of the program with the windows, beside the one users start.
inline constexpr const char* kWindowsProgramName = "tarnwick32-windows";

// What every start of the program sets up before a condition file is read, whether a window
// is shown or a run is done without one.

// The program's arguments joined with blanks into the one command line the start-up reads.
[[nodiscard]] std::string joinedArguments(int argc, char** argv);

// What "--help" or "--version" prints when either is among the arguments; nothing otherwise.
[[nodiscard]] std::optional<std::string> informationAskedFor(int argc, char** argv);

// SIGINT, SIGTERM and SIGHUP held back from the start of the program until it can act on them:
// one that comes meanwhile waits, across the handing over to the windows too, and arrives once
// they are let through again, after the program's own handlers are in place.
void holdInterrupts();
void letInterruptsThrough();

// Whether a display can be drawn on, asked before any display library is loaded.
struct DisplayCheck {
    bool available = false;
    // A display that is named but does not answer, as named ("DISPLAY=:99"): left in the
    // environment of cron or a service, it would end the windows at their start.
    std::string silent;
};

// The display: none where QT_QPA_PLATFORM names one of the two platforms that draw nothing
// ("offscreen", "minimal"); where it names xcb or wayland, or names none, the display that
// DISPLAY or WAYLAND_DISPLAY names, when it takes a connection; any other platform is taken
// as it is named.
[[nodiscard]] DisplayCheck checkDisplay();

// Without a display that answers, the program runs as without one; a start that wanted the
// windows (no "/X") is told why. Sets QT_QPA_PLATFORM to "minimal" when a display was named but
// did not answer, so that the windows program, started after, draws nowhere and needs not ask
// again.
void runWithoutTheSilentDisplay(const DisplayCheck& display, bool unattended);

// The version, the program and Windows folders (a program folder already set is kept), what
// the command line asks for ("/X" of the program, the condition file's name of the job) and the
// platform's version values.
void loadProgramState(Program& program, Job& job, const CommandLine& command);

// The editor that opens the report and the report's size limit.
void readEditorSettings(Program& program, SettingsStore& settings);

// The settings a run reads from the store: the removal limit, the folders read at once and the
// files copied at once.
void applyRunSettings(Program& program, SettingsStore& settings);

} // namespace tarn
