#include "core/run.h"

namespace tarn {

Run::Run(Job& runJob, RunKind kind)
    : program(runJob.program), job(runJob), Kind(kind), outer(runJob.program.runInProgress)
{
    program.runInProgress = this;
}

Run::~Run()
{
    program.runInProgress = outer;
    // A report or listing still open at the run's end gets its last bytes out.
    if (ReportFileNo)
        (void)ReportFileNo->close();
}

void Run::beginBackupWrite()
{
    ++backupWrites;
    if (beforeBackupWrite)
        beforeBackupWrite();
}

} // namespace tarn
