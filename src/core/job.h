#pragma once

#include "core/job_state.h"
#include "core/mirror_conditions.h"

namespace tarn {

// One condition file's conditions, a value of its own: the program it is run in is handed to
// whatever needs the program's services beside it, and each run's own working state is a Run
// (core/run.h).
struct Job {
    MirrorConditions conditions;
    JobState state;
};

} // namespace tarn
