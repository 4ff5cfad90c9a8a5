#include "engine/report_text.h"

#include "job/job.h"
#include "report/report_writer.h"

namespace tarn {

std::string failureText(std::string_view path, const SystemError& error)
{
    std::string text(path);
    text += "(Code:";
    text += std::to_string(error.code);
    text += ' ';
    text += describeError(error);
    text += ')';
    return text;
}

int reportFailure(Job& job, std::int16_t kind, const std::string& text)
{
    return WriteReportEntry(job, kind, text, job.conditions.WriteReport) == 0 ? 1 : 0;
}

} // namespace tarn
