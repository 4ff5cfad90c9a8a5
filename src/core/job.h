#pragma once

#include "core/job_state.h"
#include "core/mirror_conditions.h"
#include "core/run_host.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/locale_formats.h"
#include "platform/settings_store.h"

namespace tarn {

struct Run;

// The program-wide conditions and job state with the services a run uses; each run's own
// working state is a Run (core/run.h). The application owns
// one and passes it by reference; nothing of it is global.
struct Job {
    Job(FileSystem& fileSystem, RunHost& runHost, Clock& runClock)
        : fs(fileSystem), host(runHost), clock(runClock) {}

    MirrorConditions conditions;
    JobState state;
    FileSystem& fs;
    RunHost& host;
    Clock& clock;
    LocaleFormats formats;
    // The largest share of the backup's entries, in percent, that a backup pass removes without
    // a user's yes (100: no limit). From the settings store.
    int removalLimitPercent = 50;
    // Folders the survey reads at once (0: as many as the cores, at most 8; 1: one after another).
    // From the settings store.
    int listingThreads = 0;
    // Small files copied at once, each into a folder of its own, on a backup volume that does
    // not rotate (1: one at a time, at most 4). From the settings store.
    int copiesAtOnce = 4;
    // What each tree's kept listings may take of memory; past it the passes read every folder
    // again as they come to it.
    std::size_t keptBytesPerTree = std::size_t{128} << 20;
    // Where the memory of each condition file's last complete run is kept; none in some tests.
    SettingsStore* settings = nullptr;
    // The run under way, while there is one (a Run marks itself here for its life), for what
    // watches it from outside.
    Run* runInProgress = nullptr;
    [[nodiscard]] DateTime now() const;
    // True once the run must take no further entry: Stop pressed, or the program is ending.
    [[nodiscard]] bool stopping() const { return state.StopRequested || state.EndRequested; }
};

} // namespace tarn
