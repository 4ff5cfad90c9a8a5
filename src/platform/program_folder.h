#pragma once

#include <string>

namespace tarn {

// The folder of the program file, where the report and the condition files live, so that a
// copy of the program on a stick carries its own. When that folder cannot be written (a
// system-wide install), the per-user data folder $XDG_DATA_HOME/TarnWk32, created when missing.
[[nodiscard]] std::string programFolder();

} // namespace tarn
