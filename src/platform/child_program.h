#pragma once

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

} // namespace tarn
