/*
 * Builds the text of a run's report from the run, the job's conditions and the locale's formats;
 * it returns strings and writes nothing itself. Longer lines are put together from shorter ones:
 * titleLine ends with platformWords, and footerLine extends finishLine. visibleReportText is the
 * separate step that keeps a piece of text on one line.
 */
#include "report/report_lines.h"

#include "core/date_time.h"
#include "core/run.h"
#include "report/decimal_text.h"

namespace tarn {

namespace {

const char* word(bool flag, const char* on, const char* off)
{
    return flag ? on : off;
}

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The length of the line break that begins the text, or 0: a C0 control or DEL (one byte), or
// U+0085, U+2028, U+2029 in UTF-8, which text viewers also start a line at.
std::size_t lineBreakingBytes(std::string_view text)
{
    // The first byte is read unchecked, so the text must not be empty; the caller's loop sees to
    // that. Without the cast, bytes from 0x80 up would be negative where char is signed, and would
    // pass for control characters.
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x20 || byte == 0x7F)
        return 1;
    // substr stops at the end of a shorter text, so a sequence cut off there simply does not
    // match.
    if (text.substr(0, 2) == "\xC2\x85")
        return 2;
    if (text.substr(0, 3) == "\xE2\x80\xA8" || text.substr(0, 3) == "\xE2\x80\xA9")
        return 3;
    return 0;
}

// Matches just the form appendEscape writes, upper-case digits only: <0A> does, <0a> does not.
bool looksLikeAnEscape(std::string_view text)
{
    return text.size() >= 4 && text[0] == '<' && isUpperHex(text[1]) && isUpperHex(text[2]) && text[3] == '>';
}

// The byte comes in unsigned so that both halves index the table from 0 to 15: 0x85 gives 8 and 5.
void appendEscape(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '<';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
    out += '>';
}

} // namespace

// Goes through the text from the left, escaping each byte of a line break: a newline becomes <0A>,
// U+2028 becomes <E2><80><A8>. Text that already reads <0A> has only its first character escaped
// and comes out as <3C>0A>, so a reader can tell it from a real newline.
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

std::string reportTitleLine(const Run& run)
{
    return titleLine(run, "** File Mirroring Report **");
}

std::string titleLine(const Run& run, std::string_view heading)
{
    return std::string(heading) + "   Ver." + run.program.VersionText + "    " +
           run.job.state.ConditionFileName + platformWords(run);
}

std::string platformWords(const Run& run)
{
    switch (run.program.Platform) {
    case PlatformFamily::Linux:
        return "   Linux Ver." + run.program.PlatformVersionText;
    case PlatformFamily::Windows95:
    case PlatformFamily::WindowsNT:
        break;
    }
    // Both Windows families arrive here, and the name is chosen by IsWindows95, not by the
    // Platform value.
    const char* family = run.program.IsWindows95 ? "   Windows95 Ver." : "   WindowsNT Ver.";
    return family + shortestDecimal(run.program.OsVersion, run.program.formats.decimalPoint);
}

std::array<std::string, 3> conditionLines(const MirrorConditions& c, bool exitAfterRun)
{
    // As wide as the "  Conditions  " that opens the first line, so the items of all three lines
    // start in the same column.
    const std::string indent(14, ' ');
    return {
        std::string("  Conditions  *Mode=") + word(c.MirrorMode == JobMode::Mirroring, "Mirroring", "BackUp")
            + " *UpDate=" + word(c.AllFiles == Selection::AllFiles, "AllFiles", "UpDate")
            + " *Size=" + word(c.CheckSize, "Check", "NotCheck")
            + " *Report=" + word(c.WriteReport, "Write", "NotWrite"),
        indent + "*ChildDir=" + word(c.ChildDir, "Include", "NotInclude")
            + " *TrashBox=" + word(c.UseTrashBox, "Use", "NotUse")
            + " *XOption=" + word(exitAfterRun, "Yes", "No"),
        indent + "*Timer=" + word(c.TimerOn, "Yes", "No")
            + " *OnceForAll=" + word(c.OnceForAll, "Yes", "No")
            + " *MatchCase=" + word(c.MatchCase, "Check", "NotCheck"),
    };
}

std::string startTimeLine(const Run& run)
{
    return "Start Time : " + generalDateTimeText(run.StartTime, run.program.formats);
}

std::string footerLine(const Run& run)
{
    std::string line = finishLine(run);
    // A stopped run gets no duration. The seconds are divided by 86400 to give days: 5400 seconds
    // become 0.0625.
    if (!run.program.StopRequested)
        line += "   所要時間 : " +
                spanText(static_cast<double>(run.FinishSeconds - run.StartSeconds) / 86400.0);
    return line;
}

std::string finishLine(const Run& run)
{
    const std::string finished = generalDateTimeText(run.FinishTime, run.program.formats);
    return (run.program.StopRequested ? "Stopped in the working : " : "Finished Time : ") +
           finished;
}

// The views point at string literals, so they stay valid after the return. A PlainLine has no
// label, and a kind added without a case here would get none either.
std::optional<std::string_view> eventLabel(ReportKind kind)
{
    switch (kind) {
    case ReportKind::RemoveDirectory:
        return "Remove Directory: ";
    case ReportKind::DeleteFile:
        return "Delete File : ";
    case ReportKind::MakeDirectory:
        return "Make Directory : ";
    case ReportKind::NewFile:
        return "New File : ";
    case ReportKind::UpDateFile:
        return "UpDate File : ";
    case ReportKind::AllFiles:
        return "All Files : ";
    case ReportKind::Attribute:
        return "Attribute : ";
    case ReportKind::Skipped:
        return "Skipped : ";
    case ReportKind::DiskFull:
        return "Disk Full : ";
    case ReportKind::Error:
        return "Error : ";
    case ReportKind::Size:
        return "Size : ";
    case ReportKind::ScanError:
        return "Scan Error : ";
    case ReportKind::CopyDirectory:
        return "Copy Directory : ";
    case ReportKind::PlainLine:
        break;
    }
    return std::nullopt;
}

} // namespace tarn
