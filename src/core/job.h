#pragma once

#include "core/job_state.h"
#include "core/mirror_conditions.h"
#include "core/program.h"

namespace tarn {

// One condition file's conditions, for the program they are run in; each run's own working state
// is a Run (core/run.h).
struct Job {
    explicit Job(Program& jobProgram) : program(jobProgram) {}

    Program& program;
    MirrorConditions conditions;
    JobState state;
};

} // namespace tarn
