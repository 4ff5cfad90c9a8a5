#include "core/run.h"

namespace tarn {

Run::Run(Program& runProgram, Job& runJob, RunKind kind) : program(runProgram), job(runJob), Kind(kind)
{
}

Run::~Run()
{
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
