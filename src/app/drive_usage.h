#pragma once

#include <string>

namespace tarn {

struct Program;

// The space text of a volume: used and total megabytes (of 1024 x 1024 bytes), each truncated to
// one decimal and written without a trailing ".0", as "812.3/1023.9MB used". Empty when the total
// is 0 (it could not be read).
[[nodiscard]] std::string driveUsageText(double totalBytes, double freeBytes);

// The space text of the volume that holds the picker's path; empty when its size cannot be read.
[[nodiscard]] std::string DriveUsageText(Program& program, const std::string& pickerPath);

} // namespace tarn
