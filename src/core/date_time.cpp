/*
 * Converts between the job's day count, civil dates and instants, and turns date-times into text.
 * Readings of a DateTime go through split(), which rounds to the nearest whole second before
 * separating day and time, so the fields of one value agree with each other. The calendar
 * arithmetic counts days from 1970-01-01, and kEpochOffsetDays shifts between that count and the
 * one DateTime uses. Formatter walks a pattern from left to right: each handler appends its text
 * and returns the position where the next field begins.
 */
#include "core/date_time.h"

#include <cctype>
#include <cmath>
#include <ctime>

namespace tarn {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's days_from_civil).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the truncating
    // division round down: year -1 gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // March is month 0 here, and (153 * m + 2) / 5 is the number of days before month m: 31 for
    // April (m = 1).
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + static_cast<std::int64_t>(dayOfEra) - 719'468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate civilFromDays(std::int64_t days)
{
    // Moves day 0 to 0000-03-01, the start of an era; daysFromCivil subtracts the same number.
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    // Takes out the leap days so that dividing by 365 gives the year. On the era's last day,
    // 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a
    // year past the era.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of daysFromCivil: day 31 of the March year gives month 1, and the
    // next line gives day 1, so 1 April.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February were counted with the year before, so they get their civil year back
    // here.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// This is -25569: subtracted from a day count since 1970 to get DateTime days, added to go back.
constexpr std::int64_t kEpochOffsetDays = daysFromCivil(1899, 12, 30);

// Rounds down where C++ division rounds towards zero; the divisor must be positive. -1 second over
// 86400 gives day -1, which leaves second 86399 of that day.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// The day fraction is never exact, so every reading of a DateTime starts from its nearest
// whole second; a value built from whole seconds then always reads back as that second.
// Values beyond any representable date (and NaN) read as the zero date-time.
std::int64_t totalSeconds(double days)
{
    constexpr double kLimitDays = 1e8;
    // The test is negated because a comparison with NaN is false, which sends NaN here too. The
    // limit also keeps the product well inside 64 bits and the resulting year inside an int.
    if (!(std::fabs(days) < kLimitDays))
        return 0;
    return std::llround(days * static_cast<double>(kSecondsPerDay));
}

struct Split {
    std::int64_t dayNumber;     // days since 1899-12-30
    std::int64_t secondOfDay;   // 0 .. 86399
};

// The second of the day counts forward from midnight for negative values too: -0.25 is -21600
// seconds, so day -1 and second 64800, 18:00 on 1899-12-29.
Split split(double days)
{
    const std::int64_t seconds = totalSeconds(days);
    const std::int64_t dayNumber = floorDiv(seconds, kSecondsPerDay);
    return {dayNumber, seconds - dayNumber * kSecondsPerDay};
}

std::string twoDigits(std::int64_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// The width covers the digits only, the sign comes on top: -5 at width 4 gives "-0005".
std::string padded(std::int64_t value, std::size_t width)
{
    std::string text = std::to_string(value < 0 ? -value : value);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

std::size_t runLength(const std::string& pattern, std::size_t at)
{
    std::size_t end = at;
    while (end < pattern.size() && pattern[end] == pattern[at])
        ++end;
    return end - at;
}

// True when the pattern holds an AM/PM marker outside quoted text: the hours are then 12-hour.
bool hasAmPm(const std::string& pattern)
{
    // A doubled quote flips this twice and so leaves it unchanged, which agrees with how quoted()
    // reads it.
    bool quoted = false;
    for (const char c : pattern) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == 'a' || c == 'A'))
            return true;
    }
    return false;
}

std::string caseAs(std::string text, bool upper)
{
    // The cast to unsigned char is needed because toupper and tolower are undefined for negative
    // char values.
    for (char& c : text)
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keeps references to the pattern and the formats, so both must outlive it. The output is never
// cleared, so run() is for one call per object.
class Formatter {
public:
    Formatter(DateTime value, const std::string& pattern, const LocaleFormats& formats)
        : m_civil(civilFromDateTime(value)), m_pattern(pattern), m_formats(formats),
          m_twelveHour(hasAmPm(pattern)), m_dayOfWeek(dayOfWeek(value))
    {
    }

    std::string run()
    {
        std::size_t at = 0;
        // Ends because each handler moves at least one character forward.
        while (at < m_pattern.size())
            at = field(at);
        return m_out;
    }

private:
    static int dayOfWeek(DateTime value)
    {
        // 1899-12-30 was a Saturday.
        const std::int64_t weekday = (split(value.days).dayNumber + 6) % 7;
        // A negative day number leaves a negative remainder: day -7 gives -1, and adding 7 gives
        // 6, Saturday.
        return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
    }

    // Formats the field that begins at `at`; returns where the next one begins.
    std::size_t field(std::size_t at)
    {
        const char c = m_pattern[at];
        const std::size_t run = runLength(m_pattern, at);
        switch (c) {
        case '\'':
            return quoted(at);
        case 'y':
            return year(at, run);
        case 'M':
            return month(at, run);
        case 'd':
            return day(at, run);
        case 'H':
            return number(at, run, m_civil.hour);
        case 'h':
            // Without an AM/PM marker in the pattern "h" counts to 23 as "H" does; the marker may
            // stand after the hours, so the whole pattern was searched beforehand.
            return number(at, run, m_twelveHour ? twelveHour() : m_civil.hour);
        case 'm':
            return number(at, run, m_civil.minute);
        case 's':
            return number(at, run, m_civil.second);
        case 'z':
            // A value is read to the whole second, so its fraction is zero.
            m_out += run >= 3 ? "000" : "0";
            return at + (run >= 3 ? 3 : 1);
        case 'a':
        case 'A':
            return amPm(at);
        default:
            m_out += c;
            return at + 1;
        }
    }

    std::size_t quoted(std::size_t at)
    {
        // A doubled quote outside quoted text stands for one quote mark and opens nothing.
        if (at + 1 < m_pattern.size() && m_pattern[at + 1] == '\'') {
            m_out += '\'';
            return at + 2;
        }
        std::size_t end = at + 1;
        while (end < m_pattern.size()) {
            if (m_pattern[end] == '\'') {
                if (end + 1 < m_pattern.size() && m_pattern[end + 1] == '\'') {
                    m_out += '\'';
                    end += 2;
                    continue;
                }
                return end + 1;
            }
            m_out += m_pattern[end++];
        }
        // Quoted text that is not closed runs to the end of the pattern.
        return end;
    }

    // Takes four or two letters at a time and copies a single "y" as it is: for 2024 "yyy" gives
    // "24y".
    std::size_t year(std::size_t at, std::size_t run)
    {
        if (run >= 4) {
            m_out += padded(m_civil.year, 4);
            return at + 4;
        }
        if (run >= 2) {
            m_out += twoDigits(((m_civil.year % 100) + 100) % 100);
            return at + 2;
        }
        m_out += 'y';
        return at + 1;
    }

    // M and d: the number with one or two digits, or with three and four letters the name.
    std::size_t nameOrNumber(std::size_t at, std::size_t run, std::string_view name, int number)
    {
        // Only four letters are used up, so "MMMMM" gives the name followed by the number.
        if (run >= 4) {
            m_out += name;
            return at + 4;
        }
        if (run == 3)
            m_out += name.substr(0, 3);
        else
            m_out += run == 2 ? twoDigits(number) : std::to_string(number);
        return at + run;
    }

    std::size_t month(std::size_t at, std::size_t run)
    {
        return nameOrNumber(at, run, kMonthNames[m_civil.month - 1], m_civil.month);
    }

    std::size_t day(std::size_t at, std::size_t run)
    {
        return nameOrNumber(at, run, kDayNames[m_dayOfWeek], m_civil.day);
    }

    // Uses up two letters at most, so a longer run starts another field: "HHH" at nine o'clock
    // gives "099".
    std::size_t number(std::size_t at, std::size_t run, int value)
    {
        if (run >= 2) {
            m_out += twoDigits(value);
            return at + 2;
        }
        m_out += std::to_string(value);
        return at + 1;
    }

    [[nodiscard]] int twelveHour() const
    {
        const int hour = m_civil.hour % 12;
        // Midnight and noon both leave 0 and are shown as 12.
        return hour == 0 ? 12 : hour;
    }

    // "AP"/"A" give the marker in capitals, "ap"/"a" in small letters, "Ap"/"aP" as the
    // locale writes it.
    std::size_t amPm(std::size_t at)
    {
        const std::string& text = m_civil.hour < 12 ? m_formats.amText : m_formats.pmText;
        const char first = m_pattern[at];
        const bool pair = at + 1 < m_pattern.size()
                          && (m_pattern[at + 1] == 'p' || m_pattern[at + 1] == 'P');
        if (!pair) {
            m_out += caseAs(text, first == 'A');
            return at + 1;
        }
        const char second = m_pattern[at + 1];
        if (first == 'A' && second == 'P')
            m_out += caseAs(text, true);
        else if (first == 'a' && second == 'p')
            m_out += caseAs(text, false);
        else
            m_out += text;
        return at + 2;
    }

    CivilTime m_civil;
    const std::string& m_pattern;
    const LocaleFormats& m_formats;
    bool m_twelveHour;
    int m_dayOfWeek;
    std::string m_out;
};

} // namespace

DateTime dateTimeFromCivil(const CivilTime& civil)
{
    // Months outside 1..12 carry into the year; days, hours, minutes and seconds outside their
    // ranges carry through the linear count.
    const std::int64_t monthIndex = static_cast<std::int64_t>(civil.month) - 1;
    // Month 14 of 2023 has index 13, giving February 2024; month 0 has index -1, giving December
    // of the year before.
    const std::int64_t year = civil.year + floorDiv(monthIndex, 12);
    const auto month = static_cast<unsigned>(monthIndex - floorDiv(monthIndex, 12) * 12 + 1);
    const std::int64_t dayNumber = daysFromCivil(year, month, 1) + civil.day - 1 - kEpochOffsetDays;
    const std::int64_t seconds = dayNumber * kSecondsPerDay + std::int64_t{civil.hour} * 3600
                                 + std::int64_t{civil.minute} * 60 + civil.second;
    return DateTime{static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay)};
}

CivilTime civilFromDateTime(DateTime value)
{
    const Split parts = split(value.days);
    const CivilDate date = civilFromDays(parts.dayNumber + kEpochOffsetDays);
    CivilTime civil;
    civil.year = static_cast<int>(date.year);
    civil.month = static_cast<int>(date.month);
    civil.day = static_cast<int>(date.day);
    civil.hour = static_cast<int>(parts.secondOfDay / 3600);
    civil.minute = static_cast<int>(parts.secondOfDay / 60 % 60);
    civil.second = static_cast<int>(parts.secondOfDay % 60);
    return civil;
}

std::optional<DateTime> localDateTimeFromSeconds(std::int64_t secondsSinceEpoch)
{
    const auto instant = static_cast<std::time_t>(secondsSinceEpoch);
    // Where time_t is narrower than 64 bits, an instant that does not fit would otherwise turn
    // into another one.
    if (static_cast<std::int64_t>(instant) != secondsSinceEpoch)
        return std::nullopt;
    std::tm local{};
    if (::localtime_r(&instant, &local) == nullptr)
        return std::nullopt;
    // Widened before 1900 is added, so that a tm_year near the int limit cannot overflow.
    const std::int64_t year = std::int64_t{local.tm_year} + 1900;
    if (year < 100 || year > 9999)
        return std::nullopt;
    CivilTime civil;
    civil.year = static_cast<int>(year);
    civil.month = local.tm_mon + 1;
    civil.day = local.tm_mday;
    civil.hour = local.tm_hour;
    civil.minute = local.tm_min;
    // A leap second (tm_sec 60) is shown as the last second of its minute.
    civil.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return dateTimeFromCivil(civil);
}

std::string formatDateTime(DateTime value, const std::string& pattern, const LocaleFormats& formats)
{
    return Formatter(value, pattern, formats).run();
}

std::string generalDateTimeText(DateTime value, const LocaleFormats& formats)
{
    const Split parts = split(value.days);
    // Tested before midnight, so the zero date-time gives its time and not its date.
    if (parts.dayNumber == 0)
        return formatDateTime(value, formats.longTime, formats);
    if (parts.secondOfDay == 0)
        return formatDateTime(value, formats.shortDate, formats);
    return formatDateTime(value, formats.shortDate, formats) + " "
           + formatDateTime(value, formats.longTime, formats);
}

std::string spanText(double days)
{
    // 1.0625 days are 91800 seconds, second 5400 of day 1, giving "1:30:00".
    const std::int64_t secondOfDay = split(days).secondOfDay;
    return std::to_string(secondOfDay / 3600) + ":" + twoDigits(secondOfDay / 60 % 60) + ":"
           + twoDigits(secondOfDay % 60);
}

std::string yymmddText(DateTime value)
{
    const CivilTime civil = civilFromDateTime(value);
    return twoDigits(((civil.year % 100) + 100) % 100) + twoDigits(civil.month)
           + twoDigits(civil.day);
}

} // namespace tarn
