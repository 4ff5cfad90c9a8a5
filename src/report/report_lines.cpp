#include "report/report_lines.h"

#include "core/date_time.h"
#include "core/job.h"
#include "report/decimal_text.h"

namespace tarn {

namespace {

const char* word(std::int16_t flag, const char* on, const char* off)
{
    return flag != 0 ? on : off;
}

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The length of the line break that begins the text, or 0: a C0 control or DEL (one byte), or
// U+0085, U+2028, U+2029 in UTF-8, which text viewers also start a line at.
std::size_t lineBreakingBytes(std::string_view text)
{
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x20 || byte == 0x7F)
        return 1;
    if (text.substr(0, 2) == "\xC2\x85")
        return 2;
    if (text.substr(0, 3) == "\xE2\x80\xA8" || text.substr(0, 3) == "\xE2\x80\xA9")
        return 3;
    return 0;
}

bool looksLikeAnEscape(std::string_view text)
{
    return text.size() >= 4 && text[0] == '<' && isUpperHex(text[1]) && isUpperHex(text[2]) && text[3] == '>';
}

void appendEscape(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '<';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
    out += '>';
}

} // namespace

std::string visibleReportText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t escaped = lineBreakingBytes(text);
        if (escaped == 0 && looksLikeAnEscape(text))
            escaped = 1;
        if (escaped == 0) {
            out += text[0];
            text.remove_prefix(1);
            continue;
        }
        for (std::size_t i = 0; i < escaped; ++i)
            appendEscape(out, static_cast<unsigned char>(text[i]));
        text.remove_prefix(escaped);
    }
    return out;
}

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
