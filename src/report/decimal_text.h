#pragma once

#include <string>

namespace tarn {

// The shortest decimal text that reads back as the same single-precision value, without an
// exponent, with the given character for the decimal point: 512 as "512", 1.5 as "1.5" (or "1,5"),
// a version of 3.51 as "3.51". The one way a decimal is written, for the report and its size limit
// alike.
[[nodiscard]] std::string shortestDecimal(float value, char decimalPoint);

} // namespace tarn
