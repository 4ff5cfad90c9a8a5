/*
 * Checks how settings, which are stored as text, become usable numbers and window places. Each
 * table pairs raw text with the value expected, including the default taken when the text is no
 * number or lies out of range.
 */
#include "app/settings_values.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(SettingsValues, NumbersAndWhatIsNoNumber)
{
    struct Case {
        const char* text;
        // The fallback appears in no input text, so a result of -7 can only mean that the text was
        // refused.
        int expected;   // with the fallback -7
    };
    // Blanks around a number are accepted, blanks inside are not. Fractions are rounded, so 1234.5
    // gives 1235, and a value too large for an int takes the fallback instead of wrapping.
    const Case cases[] = {
        {"300", 300},    {" 1000 ", 1000},   {"-15", -15},       {"+20", 20},
        {"1234.4", 1234}, {"1234.5", 1235},  {"1e3", 1000},      {"0", 0},
        {"", -7},        {"   ", -7},         {"abc", -7},        {"12abc", -7},
        {"12 34", -7},   {"0x10", -7},        {"+-5", -7},        {"nan", -7},
        {"inf", -7},     {"99999999999", -7}, {"2147483647", 2'147'483'647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(settingNumber(c.text, -7), c.expected);
    }
}

TEST(SettingsValues, ReportSizeIsA16BitWholeNumberElse512)
{
    struct Case {
        const char* text;
        float expected;
    };
    // Rounding comes before the range check: 0.4 becomes 0 and so takes 512. 32767 is the last
    // value kept.
    const Case cases[] = {
        {"512", 512},     {"1024", 1024},   {"100.6", 101},  {"32767", 32767}, {"1", 1},
        {"0", 512},       {"0.4", 512},     {"32768", 512},  {"-5", 512},      {"", 512},
        {"big", 512},     {"12KB", 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reportSizeLimitFromSetting(c.text), c.expected);
    }
}

TEST(SettingsValues, MainWindowPositionOffTheScreenTakesTheDefault)
{
    // A screen of 1920 x 1080 pixels at 96 dpi: 28800 x 16200 twips.
    constexpr int kHeight = 16'200;
    // An inch has 1440 twips, so at 96 dpi a pixel is 15 twips: 1920 * 15 = 28,800.
    constexpr int kWidth = 28'800;
    struct Case {
        const char* name;
        const char* top;
        const char* left;
        int expectedTop;
        int expectedLeft;
    };
    // Each axis is judged alone. 0 is still on the screen, the screen's own size is not: a top of
    // 16199 stays, 16200 falls back to 300.
    const Case cases[] = {
        {"first start", "300", "1000", 300, 1000},
        {"saved place", "4500", "9000", 4500, 9000},
        {"at the origin", "0", "0", 0, 0},
        {"negative", "-4800", "-15", 300, 1000},
        {"beyond the screen", "16200", "28800", 300, 1000},
        {"one axis only", "16199", "40000", 16'199, 1000},
        {"not numbers", "top", "", 300, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Vertical values come first in both pairs; with height and width exchanged, a top of
        // 16200 would pass against 28800.
        const WindowPosition position = mainWindowPosition(c.top, c.left, kHeight, kWidth);
        EXPECT_EQ(position.top, c.expectedTop);
        EXPECT_EQ(position.left, c.expectedLeft);
    }
}

TEST(SettingsValues, ProgressWindowPlace)
{
    // The Part's own example: a screen 15360 twips wide.
    const WindowPlace outside = progressWindowPlace("-500", "20000", "3000", "7000", 11'520, 15'360);
    EXPECT_EQ(outside.top, 900);
    EXPECT_EQ(outside.left, 900);
    EXPECT_EQ(outside.height, 3000);
    EXPECT_EQ(outside.width, 7000);

    // A width of 0 is a number but no usable size, so it takes the default like the unreadable
    // height.
    const WindowPlace unreadable = progressWindowPlace("x", "", "tall", "0", 11'520, 15'360);
    EXPECT_EQ(unreadable.top, 900);
    EXPECT_EQ(unreadable.left, 900);
    EXPECT_EQ(unreadable.height, 2232);
    EXPECT_EQ(unreadable.width, 6500);

    const WindowPlace kept = progressWindowPlace("120", "45", "2232", "6500", 11'520, 15'360);
    EXPECT_EQ(kept.top, 120);
    EXPECT_EQ(kept.left, 45);
}

} // namespace
} // namespace tarn
