#pragma once

#include "core/report_kind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

struct Run;
struct MirrorConditions;

// The texts of the report's lines, without their line ends. Pure: nothing here touches the file.

inline constexpr std::string_view kReportLineEnd = "\r\n";

// The rule of 63 hyphens that frames the event lines of a block.
[[nodiscard]] std::string reportRule();

// "** File Mirroring Report **   Ver.2.60    DAILY.twc   Linux Ver.6.1"
[[nodiscard]] std::string reportTitleLine(const Run& run);

// A title line under another heading: the simulation listing's title differs only in it.
[[nodiscard]] std::string titleLine(const Run& run, std::string_view heading);

// The platform's part of the title line: "   Windows95 Ver.4", "   WindowsNT Ver.3.51",
// "   Linux Ver.6.1".
[[nodiscard]] std::string platformWords(const Run& run);

// The three lines of the conditions: "  Conditions  *Mode=...", "              *ChildDir=...",
// "              *Timer=..."; `exitAfterRun` is the command line's "/X" (*XOption).
[[nodiscard]] std::array<std::string, 3> conditionLines(const MirrorConditions& conditions, bool exitAfterRun);

// "Start Time : <start>".
[[nodiscard]] std::string startTimeLine(const Run& run);

// "Finished Time : <finish>   所要時間 : h:mm:ss", or "Stopped in the working : <finish>" when
// the run was stopped.
[[nodiscard]] std::string footerLine(const Run& run);

// The footer line without the time the run took, as the simulation listing has it:
// "Finished Time : <finish>" or "Stopped in the working : <finish>".
[[nodiscard]] std::string finishLine(const Run& run);

// The line as the report holds it: every byte that could end a line or act on a terminal (the
// C0 controls 00 to 1F, DEL 7F) and the Unicode line breaks (U+0085, U+2028, U+2029) written as
// "<XX>", each byte in two upper-case hex digits, so that no name can begin a line of its own.
// A "<" that would otherwise read as such an escape (followed by two upper-case hex digits and
// ">") is itself written "<3C>"; every other byte, "<" included, stays as it is, so the line of
// an ordinary name is unchanged.
[[nodiscard]] std::string visibleReportText(std::string_view text);

// The label written before an event's text; none for a plain line.
[[nodiscard]] std::optional<std::string_view> eventLabel(ReportKind kind);

} // namespace tarn
