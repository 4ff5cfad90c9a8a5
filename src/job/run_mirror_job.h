#pragma once

#include <cstdint>
#include <string>

namespace tarn {

struct Job;

// How a run ended, for callers that report it (the exit status of an unattended run).
struct RunOutcome {
    bool ran = false;   // false: refused, declined, or given up in the survey
    int errors = 0;
};

// One real run, Mirroring or Back Up as MirrorMode says, from the master folder to the backup
// folder (both prepared with preparePathText). `unattended` is the caller's TimerOn: when it is
// set, or ExitAfterRun is 1, nothing is asked that would wait on a user.
RunOutcome RunMirrorJob(Job& job, const std::string& masterPath, const std::string& backupPath,
                        std::int16_t unattended);

// 0 when "report.twr" can be opened for writing; -1 after telling the user it cannot.
[[nodiscard]] std::int16_t CheckReportFileFree(Job& job);

// The end-of-run step on the progress and main windows; sets FinishTime.
void FinishRun(Job& job);

} // namespace tarn
