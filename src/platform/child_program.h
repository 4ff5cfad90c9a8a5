#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// How a program this one started and waited for ended.
struct ChildOutcome {
    bool exited = false;   // it ran and ended with `status`
    int status = 0;
    std::string failure;   // otherwise, why not: it could not be started, or a signal ended it
};

// Starts the program at `path` (no lookup in the PATH) with the arguments, gives it `input` on
// its standard input, and waits for its end. It inherits the environment and the other standard
// streams, and starts with SIGINT, SIGTERM and SIGHUP held back, so that an interrupt to the
// whole group leaves it to finish.
[[nodiscard]] ChildOutcome runChildProgram(const std::string& path, const std::vector<std::string>& arguments,
                                           std::string_view input);

// The program at `program`, or found in the PATH when the name holds no "/", that a file is
// handed to (the desktop's opener, an editor): started with the arguments, never through a
// shell, in `workingFolder` when one is given and in a session of its own, and watched for at
// most `waitMs` while `whileWaiting` runs every few milliseconds. False when it could not be
// started, or ended within the wait with a status other than 0 or by a signal: the opener's own
// "no program for this file". A program still running at the end of the wait has taken the file
// (an editor stays open) and runs on; it is never this process's child, so nothing is left for
// this process to wait for.
[[nodiscard]] bool handOverToProgram(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& workingFolder, int waitMs,
                                     const std::function<void()>& whileWaiting);

// The program's file: `program` itself when it holds a "/", else the first executable file of
// that name in the PATH; empty when there is none.
[[nodiscard]] std::string programInPath(const std::string& program);

} // namespace tarn
