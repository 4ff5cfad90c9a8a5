/*
 * Pins down how calendar fields become a count of days with the time as a fraction, how that count
 * is read back, and how it is turned into text. The cases build their values through one helper,
 * so an error in the conversion from civil fields shows up in the formatting tests too; the day
 * count tests come first and check it against fixed numbers. Text is checked against two
 * hand-built locales, and local time against a pinned zone, so that the results do not hang on the
 * machine's settings.
 */
#include "core/date_time.h"
#include "support/pinned_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tarn {
namespace {

using test::PinnedZone;

// Passes the fields on unchecked, so a test can give month 13 or hour 24 on purpose to see them
// carried over.
DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return dateTimeFromCivil({year, month, day, hour, minute, second});
}

// The time pattern has no AP marker, so hours run from 0 to 23 and the two marker texts do not
// show up in the output.
LocaleFormats japanese()
{
    return LocaleFormats{"yyyy/MM/dd", "H:mm:ss", '.', "午前", "午後"};
}

// The AP in the time pattern switches h to the twelve-hour clock: 13:45:10 reads "1:45:10 PM" here
// and "13:45:10" in the Japanese form.
LocaleFormats usEnglish()
{
    return LocaleFormats{"M/d/yy", "h:mm:ss AP", '.', "AM", "PM"};
}

// --- the day count -------------------------------------------------------------------------

TEST(DateTime, DayCountAnchors)
{
    // Day zero is 1899-12-30. Exact comparison is right here, as whole days and the half day below
    // have exact binary values.
    EXPECT_EQ(at(1899, 12, 30).days, 0.0);
    EXPECT_EQ(at(1899, 12, 31, 12).days, 1.5);
    EXPECT_EQ(at(1900, 1, 1).days, 2.0);
    EXPECT_EQ(at(1997, 5, 12).days, 35562.0);
    EXPECT_EQ(at(1899, 12, 29).days, -1.0);
    // Out-of-range fields carry over.
    EXPECT_EQ(at(1997, 13, 1), at(1998, 1, 1));
    // Day 0 is the day before the first, so March 0 is the last day of February, the 28th in 1997.
    EXPECT_EQ(at(1997, 3, 0), at(1997, 2, 28));
    EXPECT_EQ(at(1997, 5, 12, 24), at(1997, 5, 13));
}

TEST(DateTime, EverySecondOfADayReadsBackExactly)
{
    // Day fractions are inexact; each whole second must still come back as itself.
    for (int second = 0; second < 86'400; ++second) {
        // Second 3661, for example, splits into 1:01:01.
        const CivilTime civil{2024, 2, 29, second / 3600, second / 60 % 60, second % 60};
        const CivilTime back = civilFromDateTime(dateTimeFromCivil(civil));
        // ASSERT ends the test at the first bad second, where EXPECT could print tens of thousands
        // of failures.
        ASSERT_EQ(back.hour * 3600 + back.minute * 60 + back.second, second);
        // The last seconds of the day must not round up into March 1.
        ASSERT_EQ(back.day, 29);
    }
}

TEST(DateTime, CivilRoundTripAcrossTheYears)
{
    // The years 100 and 9999 are the ends of the range that local time accepts below. The 1899
    // entry has a negative day count together with a time of day, where splitting the day from the
    // fraction is easiest to get wrong.
    for (const CivilTime civil : {CivilTime{100, 1, 1, 0, 0, 0}, CivilTime{1899, 12, 29, 23, 59, 59},
                                  CivilTime{1900, 2, 28, 6, 0, 1}, CivilTime{2000, 2, 29, 12, 30, 0},
                                  CivilTime{9999, 12, 31, 23, 59, 59}}) {
        const CivilTime back = civilFromDateTime(dateTimeFromCivil(civil));
        EXPECT_EQ(back.year, civil.year);
        EXPECT_EQ(back.month, civil.month);
        EXPECT_EQ(back.day, civil.day);
        EXPECT_EQ(back.hour, civil.hour);
        EXPECT_EQ(back.minute, civil.minute);
        EXPECT_EQ(back.second, civil.second);
    }
}

TEST(DateTime, LocalTimeFollowsTheZone)
{
    {
        const PinnedZone zone("UTC0");
        EXPECT_EQ(localDateTimeFromSeconds(0), at(1970, 1, 1));
        EXPECT_EQ(localDateTimeFromSeconds(863'444'710), at(1997, 5, 12, 13, 45, 10));
        // 1970-01-01 is day 25569, and 25569 * 86400 = 2,209,161,600, so this many seconds before
        // 1970 is day zero.
        EXPECT_EQ(localDateTimeFromSeconds(-2'209'161'600), at(1899, 12, 30));
    }
    {
        // POSIX zone strings count hours west of UTC as positive, so JST-9 is nine hours ahead:
        // 13:45:10 becomes 22:45:10. The separate blocks end the first zone's lifetime before this
        // one starts.
        const PinnedZone zone("JST-9");
        EXPECT_EQ(localDateTimeFromSeconds(863'444'710), at(1997, 5, 12, 22, 45, 10));
    }
}

TEST(DateTime, LocalTimeOutsideTheYearsIsEmpty)
{
    const PinnedZone zone("UTC0");
    EXPECT_TRUE(localDateTimeFromSeconds(253'402'300'799).has_value());   // 9999-12-31 23:59:59
    EXPECT_FALSE(localDateTimeFromSeconds(253'402'300'800).has_value());  // 10000-01-01
    EXPECT_TRUE(localDateTimeFromSeconds(-59'011'459'200).has_value());   // 0100-01-01
    EXPECT_FALSE(localDateTimeFromSeconds(-59'011'459'201).has_value());  // 0099-12-31 23:59:59
    // The largest count must also come back empty, not wrap round into a valid year.
    EXPECT_FALSE(localDateTimeFromSeconds(INT64_MAX).has_value());
}

// --- formatting ----------------------------------------------------------------------------

struct FormatCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters and
    // digits.
    const char* name;
    DateTime value;
    const char* pattern;
    const char* expected;
};

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, Formats)
{
    const FormatCase& c = GetParam();
    // The pattern comes from the case; of the locale, the AM and PM texts are what these results
    // show.
    EXPECT_EQ(formatDateTime(c.value, c.pattern, usEnglish()), c.expected);
}

// An unquoted A or AP anywhere in the pattern makes h count to twelve, and its letter case sets
// that of the marker. A quoted one is plain text, so "h 'AP'" at 13:00 gives "13 AP". The last
// case is 23:59:59.6: rounding to whole seconds has to come before the split into fields, or the
// date would stay on the 12th.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatDateTimeTest,
    testing::Values(
        FormatCase{"JapaneseDate", at(1997, 5, 2), "yyyy/MM/dd", "1997/05/02"},
        FormatCase{"ShortYear", at(2005, 1, 9), "yy/M/d", "05/1/9"},
        FormatCase{"TwentyFourHour", at(1997, 5, 12, 8, 5, 3), "H:mm:ss", "8:05:03"},
        FormatCase{"TwentyFourHourPadded", at(1997, 5, 12, 8, 5, 3), "HH:m:s", "08:5:3"},
        FormatCase{"TwelveHourAfternoon", at(1997, 5, 12, 13, 45, 10), "h:mm:ss AP", "1:45:10 PM"},
        FormatCase{"TwelveHourMidnight", at(1997, 5, 12, 0, 7, 0), "hh:mm ap", "12:07 am"},
        FormatCase{"TwelveHourNoon", at(1997, 5, 12, 12, 0, 0), "h:mm A", "12:00 PM"},
        FormatCase{"LowerHWithoutMarkerIs24Hour", at(1997, 5, 12, 13, 45, 10), "h:mm", "13:45"},
        FormatCase{"QuotedTextCopied", at(1997, 5, 12, 13, 45, 10), "H'h'mm 'at' d", "13h45 at 12"},
        FormatCase{"QuotedMarkerIsNotAMarker", at(1997, 5, 12, 13, 0, 0), "h 'AP'", "13 AP"},
        FormatCase{"DoubledQuote", at(1997, 5, 12), "d''M", "12'5"},
        FormatCase{"OtherCharactersCopied", at(1997, 5, 12), "dd.MM.yyyy", "12.05.1997"},
        FormatCase{"MonthAndDayNames", at(1997, 5, 12), "ddd d MMM yyyy", "Mon 12 May 1997"},
        FormatCase{"HalfSecondRoundsUp", DateTime{at(1997, 5, 12, 23, 59, 59).days + 0.6 / 86'400},
                   "yyyy/MM/dd H:mm:ss", "1997/05/13 0:00:00"}),
    [](const testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

struct GeneralCase {
    const char* name;
    DateTime value;
    const char* japanese;
    const char* english;
};

class GeneralDateTimeTest : public testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralDateTimeTest, Formats)
{
    const GeneralCase& c = GetParam();
    EXPECT_EQ(generalDateTimeText(c.value, japanese()), c.japanese);
    EXPECT_EQ(generalDateTimeText(c.value, usEnglish()), c.english);
}

// Midnight drops the time and a zero day drops the date; when both hold, the time is shown, so the
// text is not empty. 0.25 of a day is 6:00:00. A tenth of a second before May 12 is rounded first
// and only then found to be midnight, hence the date alone.
INSTANTIATE_TEST_SUITE_P(
    Forms, GeneralDateTimeTest,
    testing::Values(
        GeneralCase{"DateAndTime", at(1997, 5, 12, 13, 45, 10), "1997/05/12 13:45:10",
                    "5/12/97 1:45:10 PM"},
        GeneralCase{"MidnightIsDateAlone", at(1997, 5, 12), "1997/05/12", "5/12/97"},
        GeneralCase{"OneSecondPastMidnight", at(1997, 5, 12, 0, 0, 1), "1997/05/12 0:00:01",
                    "5/12/97 12:00:01 AM"},
        GeneralCase{"ZeroDatePartIsTimeAlone", DateTime{0.25}, "6:00:00", "6:00:00 AM"},
        GeneralCase{"ZeroIsTimeAlone", DateTime{0}, "0:00:00", "12:00:00 AM"},
        GeneralCase{"AlmostMidnightRoundsToTheNextDay",
                    DateTime{at(1997, 5, 12).days - 0.1 / 86'400}, "1997/05/12", "5/12/97"}),
    [](const testing::TestParamInfo<GeneralCase>& param) { return std::string(param.param.name); });

TEST(DateTime, SpanShowsTheTimeOfDayPart)
{
    // Dividing by a double keeps the fraction; whole days are dropped by spanText, so 25 hours
    // reads "1:00:00".
    const auto span = [](int hours, int minutes, int seconds) {
        return (hours * 3600.0 + minutes * 60.0 + seconds) / 86'400.0;
    };
    EXPECT_EQ(spanText(0), "0:00:00");
    EXPECT_EQ(spanText(span(0, 6, 49)), "0:06:49");
    EXPECT_EQ(spanText(span(23, 59, 59)), "23:59:59");
    EXPECT_EQ(spanText(span(25, 0, 0)), "1:00:00");
    // A span taken as the difference of two stamps reads as the whole seconds between them.
    EXPECT_EQ(spanText(at(1997, 5, 12, 13, 51, 59).days - at(1997, 5, 12, 13, 45, 10).days),
              "0:06:49");
    // Subtracting two large day counts leaves a slightly inexact second; cutting it off instead of
    // rounding could show 0:00:00.
    EXPECT_EQ(spanText(at(2030, 1, 1, 0, 0, 0).days - at(2029, 12, 31, 23, 59, 59).days), "0:00:01");
}

// Each part keeps its leading zero, so the text is six digits long even for 2000, and the time of
// day has no part in it.
TEST(DateTime, YymmddText)
{
    EXPECT_EQ(yymmddText(at(1997, 5, 12, 13, 45, 10)), "970512");
    EXPECT_EQ(yymmddText(at(2007, 11, 3)), "071103");
    EXPECT_EQ(yymmddText(at(2000, 1, 1)), "000101");
}

} // namespace
} // namespace tarn
