/*
 * Converts a typed number in two passes: the text is trimmed and copied with "." as its decimal
 * point, then from_chars reads the copy. The first pass decides which characters are accepted, the
 * second adds the range check.
 */
#include "report/report_size_limit.h"

#include <charconv>
#include <cmath>

namespace tarn {

namespace {

std::string_view trimmedBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<float> parseReportSizeText(std::string_view text, char decimalPoint)
{
    text = trimmedBlanks(text);
    // from_chars takes no leading plus, so one is dropped; a second one fails in the loop.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Digits with at most one decimal point and at least one digit; from_chars alone would also
    // take "inf", "nan", exponents and hexadecimal floats.
    std::string plain;
    bool seenPoint = false;
    bool seenDigit = false;
    for (const char c : text) {
        if (isDigit(c)) {
            seenDigit = true;
            plain += c;
        } else if (c == decimalPoint && !seenPoint) {
            seenPoint = true;
            plain += '.';
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty or blank input and a lone decimal point, which pass the loop.
    if (!seenDigit)
        return std::nullopt;
    float value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace tarn
