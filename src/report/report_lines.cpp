#include "report/report_lines.h"

#include "job/date_time.h"
#include "job/job.h"

#include <charconv>

namespace tarn {

namespace {

const char* word(std::int16_t flag, const char* on, const char* off)
{
    return flag != 0 ? on : off;
}

} // namespace

std::string reportRule()
{
    return std::string(63, '-');
}

std::string reportTitleLine(const Job& job)
{
    return titleLine(job, "** File Mirroring Report **");
}

std::string titleLine(const Job& job, std::string_view heading)
{
    return std::string(heading) + "   Ver." + job.state.VersionText + "    "
           + job.state.ConditionFileName + platformWords(job);
}

std::string platformWords(const Job& job)
{
    switch (job.state.Platform) {
    case PlatformFamily::Linux:
        return "   Linux Ver." + job.state.PlatformVersionText;
    case PlatformFamily::Windows95:
    case PlatformFamily::WindowsNT:
        break;
    }
    const char* family = job.conditions.IsWindows95 != 0 ? "   Windows95 Ver." : "   WindowsNT Ver.";
    return family + shortestDecimal(job.conditions.OsVersion, job.formats.decimalPoint);
}

std::string shortestDecimal(float value, char decimalPoint)
{
    char buffer[32];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, written.ec == std::errc{} ? written.ptr : buffer);
    for (char& c : text) {
        if (c == '.')
            c = decimalPoint;
    }
    return text;
}

std::array<std::string, 3> conditionLines(const MirrorConditions& c)
{
    const std::string indent(14, ' ');
    return {
        std::string("  Conditions  *Mode=") + word(c.MirrorMode, "Mirroring", "BackUp")
            + " *UpDate=" + word(c.AllFiles, "AllFiles", "UpDate")
            + " *Size=" + word(c.CheckSize, "Check", "NotCheck")
            + " *Report=" + word(c.WriteReport, "Write", "NotWrite"),
        indent + "*ChildDir=" + word(c.ChildDir, "Include", "NotInclude")
            + " *TrashBox=" + word(c.UseTrashBox, "Use", "NotUse")
            + " *XOption=" + word(c.ExitAfterRun, "Yes", "No"),
        indent + "*Timer=" + word(c.TimerOn, "Yes", "No")
            + " *OnceForAll=" + word(c.OnceForAll, "Yes", "No")
            + " *MatchCase=" + word(c.MatchCase, "Check", "NotCheck"),
    };
}

std::string startTimeLine(const JobState& state, const LocaleFormats& formats)
{
    return "Start Time : " + generalDateTimeText(state.StartTime, formats);
}

std::string footerLine(const JobState& state, const LocaleFormats& formats)
{
    std::string line = finishLine(state, formats);
    if (state.StopRequested == 0)
        line += "   所要時間 : "
                + spanText(static_cast<double>(state.FinishSeconds - state.StartSeconds) / 86400.0);
    return line;
}

std::string finishLine(const JobState& state, const LocaleFormats& formats)
{
    const std::string finished = generalDateTimeText(state.FinishTime, formats);
    return (state.StopRequested != 0 ? "Stopped in the working : " : "Finished Time : ") + finished;
}

std::optional<std::string_view> eventLabel(std::int16_t kind)
{
    static constexpr std::string_view kLabels[] = {
        "Remove Directory: ", "Delete File : ", "Make Directory : ", "New File : ",
        "UpDate File : ",     "All Files : ",   "Attribute : ",      "Skipped : ",
        "Disk Full : ",       "Error : ",       "Size : ",           "Scan Error : ",
        "Copy Directory : ",
    };
    if (kind < 0 || static_cast<std::size_t>(kind) >= std::size(kLabels))
        return std::nullopt;
    return kLabels[kind];
}

} // namespace tarn
