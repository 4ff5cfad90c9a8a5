#pragma once

#include "core/job_state.h"

#include <cstdint>
#include <string>

namespace tarn {

struct Job;
struct Program;
struct Run;

// How far a run got.
enum class RunEnd : std::uint8_t {
    NotRun,    // refused, declined, the report busy or not to be opened: nothing was walked
    Stopped,   // Stop, an interrupt, or the program ending, before both trees were walked
    Walked,    // both trees walked to the end
};

// How a run ended, for callers that report it (the exit status of an unattended run).
struct RunOutcome {
    RunEnd end = RunEnd::NotRun;
    bool ran = false;          // the walks began: false when refused, declined, or given up in
                               // the survey
    ErrorLineTally errorLines; // the Error and Scan Error lines written, from the header on
    int errors = 0;            // the Error and Scan Error lines of the walks
    bool reportLost = false;   // a write of the report failed: the record of the run is missing
                               // or incomplete
    std::string heldRemovals;  // unattended, the removals of a pass that would have removed more
                               // than its share were held: the report's line for it
};

// The exit status an outcome gives: 0 walked without an error, 1 walked with errors, without
// its whole report or with removals held that nobody could allow, 2 no run took place, 3
// stopped before the end.
[[nodiscard]] int exitStatusOf(const RunOutcome& outcome);

// How long an unattended run waits for a report that another run of the same program folder
// holds, looking again about once a second.
inline constexpr int kReportWaitSeconds = 600;

// One real run, Mirroring or Back Up as MirrorMode says, from the master folder to the backup
// folder (both prepared with preparePathText). `unattended` is the caller's TimerOn: when it is
// set, or the program's ExitAfterRun is, nothing is asked that would wait on a user, and a report that
// another run of the same program folder holds is waited for (kReportWaitSeconds) rather than
// refused at once.
RunOutcome RunMirrorJob(Program& program, Job& job, const std::string& masterPath,
                        const std::string& backupPath, bool unattended);
// The same in a real run that the caller has just made for it, and can watch while it works.
RunOutcome RunMirrorJob(Run& run, const std::string& masterPath, const std::string& backupPath,
                        bool unattended);

// The report's lock, held by a run with a report from its check of the report to its end, so
// that a second run of the same program folder cannot take the report between that check and
// the opening of the report after the survey. The program folder + "/report.lock".
[[nodiscard]] std::string reportLockPath(const std::string& programFolder);

// The end-of-run step on the progress and main windows; sets FinishTime.
void FinishRun(Run& run);

} // namespace tarn
