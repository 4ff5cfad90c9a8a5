#pragma once

#include "core/run.h"

#include <string>
#include <string_view>

namespace tarn {

// Opens the run's two trees from its top folders, held until the run ends. A top that cannot be
// opened now is reached by its path instead (the survey then reports what it finds there).
void openRunTrees(Run& run, const std::string& masterTop, const std::string& backupTop);

// A whole path of the master (backup) tree as its tree's calls take it: the part below the top.
[[nodiscard]] inline std::string_view inMaster(const Run& run, std::string_view path)
{
    return belowTop(*run.masterTree, path);
}
[[nodiscard]] inline std::string_view inBackup(const Run& run, std::string_view path)
{
    return belowTop(*run.backupTree, path);
}

} // namespace tarn
