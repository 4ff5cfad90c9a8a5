#pragma once

#include "core/copy_queue.h"
#include "core/job_state.h"
#include "core/kept_trees.h"
#include "core/mirror_conditions.h"
#include "core/progress_meter.h"
#include "core/run_guard.h"
#include "core/run_host.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/locale_formats.h"
#include "platform/settings_store.h"
#include "platform/tree_read_ahead.h"

#include <functional>

namespace tarn {

// The program-wide conditions and job state with the services a run uses. The application owns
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
    ProgressMeter progress;

    // Of the run in progress: the step in which the backup volume keeps times.
    int backupTimeGranularity = 1;
    // Of the run in progress: the times the backup volume can keep, where it has limits.
    std::optional<TimeRange> backupTimeLimits;
    // Of the run in progress: false where the backup volume cannot set a link's own owner and
    // time (its links are then compared by their target text), and whether the report said so.
    bool backupLinksKeepTimes = true;
    bool linkTimesTold = false;
    // Of the run in progress: false where the backup volume is served, whose inode numbers and
    // link counts need not tell the names of one file from files of their own (sshfs numbers each
    // name of its own and counts one name for every file).
    bool backupIdentitiesTell = true;
    // Of a real run's master pass: the reader that runs ahead of the walk, told of each entry.
    TreeReadAhead* readAhead = nullptr;
    // Of a real run: the identities of its folders, which every removal relies on.
    RunGuard guard;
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
    // Of a real run's master pass: where small files are copied several at once.
    CopyQueue* copies = nullptr;
    // Of a real run's master pass: the entries copied without the extended attributes that their
    // backup volume refused (how many, and the first), told in one line at the pass's end.
    int withoutAttributes = 0;
    std::string firstWithoutAttributes;
    // How many writes into the backup the program has begun (copies, names linked, folders made,
    // leftovers removed, folder times), so that a walk can tell by the difference which backup
    // folders it changed. Counted by beginBackupWrite().
    std::uint64_t backupWrites = 0;
    // Of the run in progress: both trees as the survey read them.
    KeptTrees kept;
    // Where the memory of each condition file's last complete run is kept; none in some tests.
    SettingsStore* settings = nullptr;
    // Of a real run: sizes are compared whatever CheckSize says, as the last run of the condition
    // file did not reach its end (a copy of it may have the master's time but not its contents).
    bool sizesCompared = false;
    // Of a real run: told by beginBackupWrite().
    std::function<void()> beforeBackupWrite;

    [[nodiscard]] DateTime now() const;
    // Said before each write into the backup: counted, and told to the run, which marks itself as
    // under way before the first one.
    void beginBackupWrite();
    // True once the run must take no further entry: Stop pressed, or the program is ending.
    [[nodiscard]] bool stopping() const { return state.StopRequested != 0 || state.EndRequested; }
};

} // namespace tarn
