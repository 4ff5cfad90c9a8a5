#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The report size limit in kilobytes as the Editor Settings dialog reads and shows it.

// The limit typed by the user: a decimal number in the locale's own decimal point, blanks
// around it allowed ("512", " 0 ", "1,5" where the comma is the decimal point). Empty for
// anything else: no digits, letters, the other decimal point, a thousands separator, a
// negative number, or a value beyond single precision. It is shown and stored as
// shortestDecimal writes it.
[[nodiscard]] std::optional<float> parseReportSizeText(std::string_view text, char decimalPoint);

} // namespace tarn
