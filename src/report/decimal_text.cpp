#include "report/decimal_text.h"

#include <charconv>

namespace tarn {

std::string shortestDecimal(float value, char decimalPoint)
{
    // Wide enough for every single-precision value written out without an exponent: the largest
    // has 39 digits, the smallest 45 places after the point and a sign.
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, written.ec == std::errc{} ? written.ptr : buffer);
    for (char& c : text) {
        if (c == '.')
            c = decimalPoint;
    }
    return text;
}

} // namespace tarn
