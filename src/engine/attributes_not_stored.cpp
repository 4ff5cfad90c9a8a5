/*
 * Gathers the entries copied without their extended attributes during a pass, then turns them into
 * one Error line.
 */
#include "engine/attributes_not_stored.h"

#include "core/run.h"
#include "engine/report_text.h"
#include "report/report_writer.h"

namespace tarn {

bool noteAttributesNotStored(Run& run, const std::string& backupPath, const SystemError& result)
{
    if (result.code != ErrorAttributesNotStored)
        return false;
    // The count is tested before it goes up, so only the first path is kept.
    if (run.withoutAttributes++ == 0)
        run.firstWithoutAttributes = backupPath;
    return true;
}

int reportAttributesNotStored(Run& run)
{
    // Count and path are taken out and reset before reporting, so a second call finds nothing and
    // returns 0.
    const int count = run.withoutAttributes;
    const std::string first = std::move(run.firstWithoutAttributes);
    run.withoutAttributes = 0;
    run.firstWithoutAttributes.clear();
    if (count == 0)
        return 0;
    return reportFailure(run, ReportKind::Error,
                         failureText(first, errorFromCode(ErrorAttributesNotStored),
                                     std::to_string(count) + (count == 1 ? " entry" : " entries") +
                                         " copied without them, the first this one"));
}

} // namespace tarn
