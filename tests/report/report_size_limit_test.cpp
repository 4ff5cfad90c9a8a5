/*
 * Checks that the size limit's text and its float value convert both ways without loss, using
 * whichever decimal point the locale has. The parser yields a number or nothing, and the formatter
 * writes plain digits with no exponent, which matters because the parser refuses exponents. The
 * last loop ties the two together by feeding the formatter's output back in.
 */
#include "report/report_size_limit.h"

#include "report/decimal_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace tarn {
namespace {

struct ParseCase {
    const char* name;
    const char* text;
    char decimalPoint;
    // Empty means the text is refused; that differs from 0, which is a valid limit.
    std::optional<float> limit;
};

// Signs, separators and point are judged strictly: "1,5" is 1.5 under a comma locale, yet "1,024"
// under a point locale is refused instead of being read as 1 or 1024.
const ParseCase kParseCases[] = {
    {"Whole", "512", '.', 512.0f},
    {"Zero", "0", '.', 0.0f},
    {"BlanksAround", "  64 ", '.', 64.0f},
    {"PlusSign", "+8", '.', 8.0f},
    {"Fraction", "1.5", '.', 1.5f},
    {"FractionWithLocaleComma", "1,5", ',', 1.5f},
    {"LeadingPoint", ".25", '.', 0.25f},
    {"TrailingPoint", "3.", '.', 3.0f},
    {"LargeButSinglePrecision", "1000000", '.', 1000000.0f},
    // Not numbers: the old limit stays.
    {"Empty", "", '.', std::nullopt},
    {"BlanksOnly", "   ", '.', std::nullopt},
    {"Letters", "abc", '.', std::nullopt},
    {"DigitsThenLetters", "512KB", '.', std::nullopt},
    {"PointOnly", ".", '.', std::nullopt},
    {"TwoPoints", "1.2.3", '.', std::nullopt},
    {"OtherLocalesPoint", "1.5", ',', std::nullopt},
    {"ThousandsSeparator", "1,024", '.', std::nullopt},
    {"Negative", "-5", '.', std::nullopt},
    {"Exponent", "1e3", '.', std::nullopt},
    {"Infinity", "inf", '.', std::nullopt},
    {"NotANumber", "nan", '.', std::nullopt},
    {"Hexadecimal", "0x10", '.', std::nullopt},
    {"BlankInside", "5 12", '.', std::nullopt},
    {"BeyondSinglePrecision", "1000000000000000000000000000000000000000000", '.', std::nullopt},
};

class ReportSizeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ReportSizeParse, ReadsTheLocalesDecimalNumberOrNothing)
{
    const ParseCase& c = GetParam();
    // The comparison is exact, as a float that is off by one bit would be a different limit.
    EXPECT_EQ(parseReportSizeText(c.text, c.decimalPoint), c.limit);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportSizeParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReportSizeText, IsTheShortestTextThatReadsBack)
{
    EXPECT_EQ(shortestDecimal(512.0f, '.'), "512");
    EXPECT_EQ(shortestDecimal(0.0f, '.'), "0");
    EXPECT_EQ(shortestDecimal(1.5f, ','), "1,5");
    EXPECT_EQ(shortestDecimal(0.1f, '.'), "0.1");
    // The extremes need more than 32 characters without an exponent.
    EXPECT_EQ(shortestDecimal(std::numeric_limits<float>::max(), '.'), "340282346638528859811704183484516925440");
    // The smallest denormal is about 1.4e-45, and the single digit 1 in the 45th decimal place is
    // enough to read it back.
    EXPECT_EQ(shortestDecimal(std::numeric_limits<float>::denorm_min(), ','),
              "0," + std::string(44, '0') + "1");
    // Each value must survive the round trip bit for bit, from the largest float to the smallest
    // denormal; a buffer or digit count that is too short shows up here.
    for (const float value : {512.0f, 0.1f, 1234.567f, 3.0e-5f, 1e20f, std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min()}) {
        for (const char point : {'.', ','})
            EXPECT_EQ(parseReportSizeText(shortestDecimal(value, point), point), value) << value;
    }
}

// The same text for a version in the report's title line.
TEST(ReportSizeText, VersionsAreWrittenByTheSameRule)
{
    EXPECT_EQ(shortestDecimal(4.0f, '.'), "4");
    EXPECT_EQ(shortestDecimal(3.51f, '.'), "3.51");
    EXPECT_EQ(shortestDecimal(4.1f, ','), "4,1");
}

} // namespace
} // namespace tarn
