#include "conditions/condition_file.h"

#include <algorithm>

namespace tarn {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The fixed lines 11 to 15: a reminder of the timer keys for whoever edits the file by hand.
constexpr std::string_view kTimerComments[] = {
    "** Timer ** (example)",
    "*  毎日の場合は、指定時間に実行する場合は、DateMode=0 とする",
    "*    exp. 毎日14:20に実行する場合  DateMode=0  Time=14:20",
    "*  指定時間毎に実行する場合は、DateMode=1 とする",
    "*    exp. 3時間15分毎に実行する場合  DateMode=1  Time=03:15",
};

// Strips the blank character only, so a tab stays part of the text. The result is a view into the
// caller's text and must not outlive it.
std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Changes A to Z by their codes, independent of the locale; the bytes of other UTF-8 characters
// pass through unchanged.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view yesNo(bool flag)
{
    return flag ? "yes" : "no";
}

// A switch is on for "yes" (in any case) alone.
bool switchValue(std::string_view value)
{
    return value == "yes";
}

// The "UpDate" number of the file: only 1 selects All Files.
std::int16_t upDateNumber(Selection selection)
{
    return selection == Selection::AllFiles ? std::int16_t{1} : std::int16_t{0};
}

// The number as this system prints numbers into text files: a blank in the place of a plus
// sign, the digits, one blank after them.
std::string printedNumber(int value)
{
    // Widened to long before the sign is changed, because the negative of the lowest int does not
    // fit an int. 1 becomes " 1 " and -1 becomes "-1 "; the reader trims those blanks again.
    const std::string digits = std::to_string(value < 0 ? -static_cast<long>(value) : static_cast<long>(value));
    return (value < 0 ? "-" : " ") + digits + " ";
}

// The leading decimal number of the text (blanks before it skipped), as "UpDate" is read:
// 0 when the text does not begin with one. Rounded to a whole number with halves going to the
// even neighbour, as the system's conversion does; empty when that leaves the 16-bit range.
std::optional<std::int16_t> leadingNumber(std::string_view text)
{
    // Examples: "2.5" gives 2, "3.5" gives 4, "2.51" gives 3, and "1x" gives 1, since reading ends
    // at the first character that does not fit.
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // Holding the sum at this cap keeps a long row of digits from overflowing; 32769 is beyond the
    // range with either sign.
    constexpr long kBeyond = 32769;   // any magnitude from here on is out of range, however rounded
    long whole = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        whole = std::min(kBeyond, whole * 10 + (text[at] - '0'));
    // The fraction decides by its digits alone: above a half, a half exactly, or below.
    int firstDecimal = 0;
    bool moreDecimals = false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (at < text.size() && isDigit(text[at]))
            firstDecimal = text[at++] - '0';
        for (; at < text.size() && isDigit(text[at]); ++at)
            moreDecimals = moreDecimals || text[at] != '0';
    }
    // An odd whole part goes up on an exact half, an even one stays. So "32767.5" becomes 32768
    // and is refused, while "-32768.5" stays -32768 and fits.
    const bool up = firstDecimal > 5 || (firstDecimal == 5 && (moreDecimals || whole % 2 != 0));
    const long magnitude = std::min(kBeyond, whole + (up ? 1 : 0));
    const long value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// One or two digits; empty otherwise.
std::optional<int> timePart(std::string_view part)
{
    if (part.empty() || part.size() > 2 || !isDigit(part[0]) || (part.size() == 2 && !isDigit(part[1])))
        return std::nullopt;
    return part.size() == 1 ? part[0] - '0' : (part[0] - '0') * 10 + (part[1] - '0');
}

// Needs a value from 0 to 99; a larger one would give characters that are no digits. The callers
// pass hours and minutes that parseTimeOfDay has checked.
std::string twoDigits(int value)
{
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// An empty line and the end of the text both have an empty `text`; `found` tells them apart. The
// view points into the text being read.
struct Line {
    std::string_view text;
    bool found = false;
};

// The next line of the text from `at`, without its line end (LF, or CR LF; a CR just before
// the end of the text counts as one too).
Line nextLine(std::string_view text, std::size_t& at)
{
    if (at >= text.size())
        return {};
    // Without a further LF, find gives npos and the minimum turns it into the end of the text.
    // `at` then lands beyond the end, and the next call reports no line.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return Line{line, true};
}

bool isComment(std::string_view line)
{
    // A line of blanks is no comment: it goes on to the search for "=" and is refused there.
    const std::string_view trimmed = trimBlanks(line);
    return !trimmed.empty() && (trimmed.front() == '*' || trimmed.front() == ';');
}

bool isFolderKey(std::string_view key)
{
    return key == "DriveA" || key == "DriveB";
}

bool namesPicker(const ConditionFileParse& parse, FolderPicker picker)
{
    return std::any_of(parse.selections.begin(), parse.selections.end(),
                       [picker](const FolderSelection& selection) { return selection.picker == picker; });
}

// Applies one key; false when its value is invalid (errorNumber says why).
bool applyKey(std::string_view key, std::string_view rawValue, MirrorConditions& conditions,
              ConditionFileParse& parse)
{
    if (isFolderKey(key)) {
        parse.selections.push_back(FolderSelection{key == "DriveA" ? FolderPicker::From : FolderPicker::To,
                                                   std::string(rawValue)});
        return true;
    }
    const std::string value = lowerAscii(rawValue);
    if (key == "NomalMode") {
        conditions.MirrorMode = switchValue(value) ? JobMode::Mirroring : JobMode::BackUp;
    } else if (key == "UpDate") {
        const std::optional<std::int16_t> number = leadingNumber(value);
        if (!number) {
            parse.errorNumber = kReadErrorOverflow;
            return false;
        }
        conditions.AllFiles = *number == 1 ? Selection::AllFiles : Selection::NewerOnly;
        parse.upDate = *number;
    } else if (key == "Report") {
        conditions.WriteReport = switchValue(value);
    } else if (key == "Size") {
        conditions.CheckSize = switchValue(value);
    } else if (key == "MatchCase") {
        conditions.MatchCase = switchValue(value);
    } else if (key == "Once") {
        conditions.OnceForAll = switchValue(value);
    } else if (key == "TrashBox") {
        conditions.UseTrashBox = switchValue(value);
    } else if (key == "ChildDir") {
        conditions.ChildDir = switchValue(value);
    } else if (key == "Timer") {
        conditions.TimerOn = switchValue(value);
    } else if (key == "DateMode") {
        conditions.DateMode = value == "0" ? Schedule::EveryDay : Schedule::Interval;
    } else if (key == "Time") {
        const std::optional<HourMinute> time = parseTimeOfDay(value);
        if (!time) {
            parse.errorNumber = kReadErrorInvalidTime;
            return false;
        }
        conditions.Time = twoDigits(time->hour) + ":" + twoDigits(time->minute);
        parse.timeRead = true;
    }
    return true;
}

} // namespace

// Splits at the first two colons: "7:05:09" gives the parts 7, 05 and 09, and the result 7 and 5.
// A third colon stays in the last part, which timePart refuses, as it does blanks next to a colon.
std::optional<HourMinute> parseTimeOfDay(std::string_view text)
{
    text = trimBlanks(text);
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find(':');
    const std::optional<int> hour = timePart(text.substr(0, first));
    // With no second colon the count is npos, and the whole rest is the minute.
    const std::optional<int> minute = timePart(rest.substr(0, second));
    const std::optional<int> seconds = second == std::string_view::npos ? std::optional<int>(0)
                                                                        : timePart(rest.substr(second + 1));
    if (!hour || !minute || !seconds || *hour > 23 || *minute > 59 || *seconds > 59)
        return std::nullopt;
    return HourMinute{*hour, *minute};
}

std::string conditionTimeText(std::string_view time)
{
    // An unset time must still be written as a valid one, because the reader stops with an error
    // at an empty "Time".
    const std::optional<HourMinute> parsed = parseTimeOfDay(time);
    if (!parsed)
        return "00:00";
    return twoDigits(parsed->hour) + ":" + twoDigits(parsed->minute);
}

std::string conditionFileText(const MirrorConditions& conditions, std::string_view fromText,
                              std::string_view toText)
{
    std::string text;
    const auto line = [&text](std::string_view a, std::string_view b = {}) {
        text.append(a);
        text.append(b);
        text.append(kLineEnd);
    };
    line("** File Mirroring Conditions **");
    line("NomalMode=", yesNo(conditions.MirrorMode == JobMode::Mirroring));
    line("UpDate=", printedNumber(upDateNumber(conditions.AllFiles)));
    line("TrashBox=", yesNo(conditions.UseTrashBox));
    line("Size=", yesNo(conditions.CheckSize));
    line("MatchCase=", yesNo(conditions.MatchCase));
    line("Report=", yesNo(conditions.WriteReport));
    line("ChildDir=", yesNo(conditions.ChildDir));
    line("DriveA=", trimBlanks(fromText));
    line("DriveB=", trimBlanks(toText));
    for (const std::string_view comment : kTimerComments)
        line(comment);
    line("Timer=", yesNo(conditions.TimerOn));
    line("DateMode=", conditions.DateMode == Schedule::EveryDay ? "0" : "1");
    line("Once=", yesNo(conditions.OnceForAll));
    line("Time=", conditionTimeText(conditions.Time));
    return text;
}

ConditionFileParse parseConditionFile(std::string_view text, MirrorConditions& conditions)
{
    ConditionFileParse parse;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    std::size_t at = 0;
    // Comment lines count as well, so the number matches what an editor shows.
    for (int number = 1;; ++number) {
        const Line line = nextLine(text, at);
        if (!line.found) {
            // Without both folders a run would take whatever folder the pickers happen to show.
            if (!namesPicker(parse, FolderPicker::From) || !namesPicker(parse, FolderPicker::To)) {
                parse.status = ConditionFileStatus::MalformedLine;
                parse.lineNumber = number;
            }
            return parse;
        }
        if (isComment(line.text))
            continue;
        // Only the first "=" divides the line, so a folder name may contain more: "DriveA=/a=b"
        // gives "/a=b".
        const std::size_t equals = line.text.find('=');
        if (equals == std::string_view::npos) {
            parse.status = ConditionFileStatus::MalformedLine;
            parse.lineNumber = number;
            return parse;
        }
        const std::string_view key = trimBlanks(line.text.substr(0, equals));
        const std::string_view value = trimBlanks(line.text.substr(equals + 1));
        // Checked before applyKey, so no selection ever holds an empty folder.
        if (value.empty() && isFolderKey(key)) {
            parse.status = ConditionFileStatus::MalformedLine;
            parse.lineNumber = number;
            return parse;
        }
        if (!applyKey(key, value, conditions, parse)) {
            parse.status = ConditionFileStatus::ReadError;
            parse.lineNumber = number;
            return parse;
        }
    }
}

bool allFilesShowable(const ConditionFileParse& parse)
{
    return !parse.upDate || *parse.upDate == 0 || *parse.upDate == 1;
}

std::string malformedLineMessage(std::string_view conditionFileName)
{
    return std::string(conditionFileName) + "の記述内容に誤りがあります。";
}

std::string readErrorMessage(int number)
{
    // The number stands without the blanks that printedNumber adds: 13 gives "(Error Code=13)".
    return "twc File Read Error (Error Code=" + std::to_string(number) + ")";
}

} // namespace tarn
