#include "engine/attributes_not_stored.h"

#include "core/job.h"
#include "engine/report_text.h"
#include "report/report_writer.h"

namespace tarn {

bool noteAttributesNotStored(Job& job, const std::string& backupPath, const SystemError& result)
{
    if (result.code != ErrorAttributesNotStored)
        return false;
    if (job.withoutAttributes++ == 0)
        job.firstWithoutAttributes = backupPath;
    return true;
}

int reportAttributesNotStored(Job& job)
{
    const int count = job.withoutAttributes;
    const std::string first = std::move(job.firstWithoutAttributes);
    job.withoutAttributes = 0;
    job.firstWithoutAttributes.clear();
    if (count == 0)
        return 0;
    return reportFailure(job, ReportKind::Error,
                         failureText(first, errorFromCode(ErrorAttributesNotStored),
                                     std::to_string(count) + (count == 1 ? " entry" : " entries")
                                         + " copied without them, the first this one"));
}

} // namespace tarn
