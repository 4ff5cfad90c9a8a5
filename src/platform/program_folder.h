#pragma once

#include <string>

namespace tarn {

// The folder of the program file, where the report and the condition files live, so that a
// copy of the program on a stick carries its own. When that folder cannot be written (a
// system-wide install), the per-user data folder $XDG_DATA_HOME/TarnWk32 (by default
// ~/.local/share/TarnWk32), created when missing; without a home folder to put that in, the
// program file's folder all the same, whose writes then fail with their own messages.
[[nodiscard]] std::string programFolder();

// The folder the program file itself is in, links resolved; empty when it cannot be read.
[[nodiscard]] std::string programFileFolder();

// $HOME when it names an absolute folder; empty when HOME is unset, empty or relative. Without
// a home folder nothing is made in its stead at "/" or in the working folder.
[[nodiscard]] std::string homeFolder();

// The settings file: $XDG_CONFIG_HOME/TarnWk32/TarnWk32.ini, else ~/.config/TarnWk32/TarnWk32.ini;
// without either (no absolute XDG_CONFIG_HOME or HOME), TarnWk32.ini in the program folder.
[[nodiscard]] std::string settingsFilePath();

// The line standard error is given once when HOME is not an absolute folder, saying where the
// settings go and whether the home trash can be used; empty when HOME is one.
[[nodiscard]] std::string missingHomeNote();

} // namespace tarn
