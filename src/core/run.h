#pragma once

#include "core/copy_queue.h"
#include "core/job.h"
#include "core/kept_trees.h"
#include "core/program.h"
#include "core/progress_meter.h"
#include "core/report_lines_waiting.h"
#include "core/run_guard.h"
#include "platform/confined_tree.h"
#include "platform/tree_read_ahead.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarn {

// One run's working state, made by the driver at the run's start and gone at its end, so that
// nothing of one run is left for the next to reset. The program gives the services and the
// program's settings, the job the conditions.
struct Run {
    Run(Program& runProgram, Job& runJob, RunKind kind = RunKind::Real);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Program& program;
    Job& job;
    RunKind Kind;
    ProgressMeter progress;

    // The step in which the backup volume keeps times.
    int backupTimeGranularity = 1;
    // The times the backup volume can keep, where it has limits.
    std::optional<TimeRange> backupTimeLimits;
    // False where the backup volume cannot set a link's own owner and time (its links are then
    // compared by their target text), and whether the report said so.
    bool backupLinksKeepTimes = true;
    bool linkTimesTold = false;
    // False where the backup volume is served, whose inode numbers and link counts need not tell
    // the names of one file from files of their own (sshfs numbers each name of its own and
    // counts one name for every file).
    bool backupIdentitiesTell = true;
    // The two trees, opened from their top folders by openRunTrees(): every call on an entry
    // below a top goes through its tree, by the path relative to the top.
    std::unique_ptr<ConfinedTree> masterTree;
    std::unique_ptr<ConfinedTree> backupTree;
    // Of a real run's master pass: the reader that runs ahead of the walk, told of each entry.
    TreeReadAhead* readAhead = nullptr;
    // Of a real run: the identities of its folders, which every removal relies on.
    RunGuard guard;
    // Of a real run's master pass: where small files are copied several at once.
    CopyQueue* copies = nullptr;
    // The lines held back while copies are under way (the copy queue, where there is one): the
    // report writer has them written before every line it writes.
    ReportLinesWaiting* linesWaiting = nullptr;
    // Of a real run's master pass: the entries copied without the extended attributes that their
    // backup volume refused (how many, and the first), told in one line at the pass's end.
    int withoutAttributes = 0;
    std::string firstWithoutAttributes;
    // How many writes into the backup the run has begun (copies, names linked, folders made,
    // leftovers removed, folder times), so that a walk can tell by the difference which backup
    // folders it changed. Counted by beginBackupWrite().
    std::uint64_t backupWrites = 0;
    // Both trees as the survey read them.
    KeptTrees kept;
    // Of a real run: sizes are compared whatever CheckSize says, as the last run of the condition
    // file did not reach its end (a copy of it may have the master's time but not its contents).
    bool sizesCompared = false;
    // Of a real run: told by beginBackupWrite().
    std::function<void()> beforeBackupWrite;

    std::unique_ptr<OutputFile> ReportFileNo; // the run's open report or listing; null when none
    std::unique_ptr<OutputFile> BatchFileNo;
    DateTime StartTime{};
    DateTime FinishTime{};
    std::int64_t StartSeconds = 0;  // StartTime as an instant, for the estimate
    std::int64_t FinishSeconds = 0; // FinishTime as an instant: the time taken is measured
                                    // on instants, so a change of the clocks cannot skew it
    FileInfo MasterInfo{};
    FileInfo BackupInfo{};
    // What the survey counted; the driver uses it to tell an empty master.
    TreeCounts SurveyMaster{};
    TreeCounts SurveyBackup{};
    // Of a real run, from its header on.
    ErrorLineTally ErrorLines{};

    [[nodiscard]] DateTime now() const { return program.now(); }
    // Said before each write into the backup: counted, and told to the run, which marks itself as
    // under way before the first one.
    void beginBackupWrite();
    // True once the run must take no further entry: Stop pressed, or the program is ending.
    [[nodiscard]] bool stopping() const { return program.stopping(); }
};

} // namespace tarn
