/*
 * Offers each line to the copy queue first; a line the queue declines goes straight to the report
 * writer.
 */
#include "engine/entry_line.h"

#include "core/run.h"
#include "report/report_writer.h"

namespace tarn {

void writeEntryLine(Run& run, ReportKind kind, const std::string& text, bool reportOn)
{
    if (run.copies != nullptr && run.copies->queueLine(run, kind, text, reportOn))
        return;
    WriteReportEntry(run, kind, text, reportOn);
}

} // namespace tarn
