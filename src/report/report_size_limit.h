#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The report size limit in kilobytes as the Editor Settings dialog reads and shows it.

// The limit typed by the user: a decimal number in the locale's own decimal point, blanks
// around it allowed ("512", " 0 ", "1,5" where the comma is the decimal point). Empty for
// anything else: no digits, letters, the other decimal point, a thousands separator, a
// negative number, or a value beyond single precision.
[[nodiscard]] std::optional<float> parseReportSizeText(std::string_view text, char decimalPoint);

// The shortest decimal text that reads back as the same single-precision value, without an
// exponent: 512 shows as "512", 1.5 as "1.5" (or "1,5" with a comma for the decimal point).
[[nodiscard]] std::string reportSizeText(float limitKB, char decimalPoint);

} // namespace tarn
