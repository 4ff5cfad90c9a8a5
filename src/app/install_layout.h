#pragma once

#include <string>

namespace tarn {

// An installed program ("cmake --install", a package) stands in <prefix>/bin beside
// <prefix>/share/tarnwick32, which holds its help file. Such a program keeps its report,
// condition files and list in the per-user data folder, never in the shared bin folder, even
// where that folder can be written (~/.local/bin). A copy anywhere else is portable and keeps
// them beside itself.
[[nodiscard]] bool isInstalledLayout(const std::string& programDirectory);

// The folder an installed program keeps its files in: $XDG_DATA_HOME/TarnWk32 when
// XDG_DATA_HOME is absolute, else ~/.local/share/TarnWk32, created when missing. Empty when
// there is no home folder or it cannot be made; the program folder is then used as for a
// portable copy.
[[nodiscard]] std::string installedDataFolder();

// <prefix>/share/tarnwick32 for the program directory <prefix>/bin.
[[nodiscard]] std::string installedShareFolder(const std::string& programDirectory);

} // namespace tarn
