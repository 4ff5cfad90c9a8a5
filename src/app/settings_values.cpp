/*
 * Turns texts from the settings into numbers that can be used at once, with a default in place of
 * what cannot be read. Each conversion ends in numberOf, which parses the text, and wholeNumberOf,
 * which rounds it and checks the range. The window places add a check against the screen or
 * against zero, field by field, so one bad text leaves its neighbours as they were read.
 */
#include "app/settings_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace tarn {

namespace {

std::optional<double> numberOf(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // from_chars takes no leading plus, so one is removed here. "+-5" is refused by hand, or it
    // would be read as -5.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping short of the end refuses "12abc"; from_chars also reads "inf" and "nan", which the
    // last test refuses.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The number rounded to a whole one within [lowest, highest]; empty when it is none or beyond.
std::optional<std::int64_t> wholeNumberOf(std::string_view text, std::int64_t lowest,
                                          std::int64_t highest)
{
    const std::optional<double> value = numberOf(text);
    if (!value)
        return std::nullopt;
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3. Rounding precedes the range check, so
    // 32767.4 still fits a highest value of 32767.
    const double rounded = std::round(*value);
    if (rounded < static_cast<double>(lowest) || rounded > static_cast<double>(highest))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

int coordinate(std::string_view text, int fallback, int screenExtent)
{
    const int value = settingNumber(text, fallback);
    // With an extent of 12000, 11999 is kept and 12000 takes the fallback.
    return value < 0 || value >= screenExtent ? fallback : value;
}

int extent(std::string_view text, int fallback)
{
    const int value = settingNumber(text, fallback);
    return value > 0 ? value : fallback;
}

} // namespace

int settingNumber(std::string_view text, int fallback)
{
    const std::optional<std::int64_t> value = wholeNumberOf(
        text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return value ? static_cast<int>(*value) : fallback;
}

float reportSizeLimitFromSetting(std::string_view text)
{
    constexpr float kDefaultLimit = 512;
    const std::optional<std::int64_t> value = wholeNumberOf(
        text, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
    // A limit of 0 or below would rotate the report at every run.
    return value && *value > 0 ? static_cast<float>(*value) : kDefaultLimit;
}

WindowPosition mainWindowPosition(std::string_view topText, std::string_view leftText,
                                  int screenHeightTwips, int screenWidthTwips)
{
    return {coordinate(topText, kMainWindowDefault.top, screenHeightTwips),
            coordinate(leftText, kMainWindowDefault.left, screenWidthTwips)};
}

WindowPlace progressWindowPlace(std::string_view topText, std::string_view leftText,
                                std::string_view heightText, std::string_view widthText,
                                int screenHeightTwips, int screenWidthTwips)
{
    return {coordinate(topText, kProgressWindowDefault.top, screenHeightTwips),
            coordinate(leftText, kProgressWindowDefault.left, screenWidthTwips),
            extent(heightText, kProgressWindowDefault.height),
            extent(widthText, kProgressWindowDefault.width)};
}

} // namespace tarn
