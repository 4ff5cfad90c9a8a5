#pragma once

#include "app/command_line.h"
#include "core/job.h"

#include <optional>
#include <string>

namespace tarn {

struct Program;

// The job and the folders of a run that the program does without its windows.
struct WindowlessRun {
    Job job;
    std::string master;
    std::string backup;
};

// Whether the start-up the command line asks for, without a display, is a plain run that can be
// done without the windows, exactly as the main window's start-up would do it: a condition file
// named, there, first in the list as named, read without a fault, the scheduler off, both
// folders named as a text box holds them and not the same. Then the job of `named`'s condition
// file (of the program folder) is given as the window applies it, with the folders of the run.
// Nothing otherwise, and nothing has been said nor written but what the window's start-up writes
// first (the condition list, when it has to be made anew): the windows start and do all of it,
// their messages included.
[[nodiscard]] std::optional<WindowlessRun> planWindowlessRun(Program& program, const Job& named,
                                                            const CommandLine& command);

// Does the run and gives the program's exit status, as the window's start-up run does.
[[nodiscard]] int runWindowless(Program& program, WindowlessRun& run);

} // namespace tarn
