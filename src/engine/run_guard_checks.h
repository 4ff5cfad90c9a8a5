#pragma once

#include "core/run_guard.h"

#include <string>

namespace tarn {

class FileSystem;
struct Run;

// True when one folder is the other, or one of the other's ancestors, compared by identity:
// a link, "..", or a bind mount of one folder inside the other are all caught. Folders whose
// identity cannot be taken are compared by their resolved texts only.
[[nodiscard]] bool foldersOverlap(FileSystem& fs, const std::string& master, const std::string& backup);

// Takes the identities of the top folders and the volumes mounted below the master.
void takeRunIdentities(Run& run, const std::string& master, const std::string& backup);

// True while removals may go on for entries below `masterFolder` (a folder of the master tree,
// spelled below the master top as the walks spell it). The first time the master top is no
// longer the folder of the start, or a volume mounted below it at the start is no longer
// mounted, it writes one Error line (counted in `errors`), holds every further removal of the
// run and gives false.
[[nodiscard]] bool masterStillHolds(Run& run, const std::string& masterFolder, int& errors);

// False, with one Error line counted in `errors`, when the backup top is no longer the folder the
// run started with (unmounted, unplugged or replaced while the run went on): what the run wrote
// since went elsewhere, and the run is no success.
[[nodiscard]] bool backupStillThere(Run& run, const std::string& backupFolder, int& errors);

// True when the master folder lies at or below one of the guard's held folders.
[[nodiscard]] bool isHeldBelow(const RunGuard& guard, const std::string& masterFolder);

// True when a folder met by a walk is the other tree's top folder (known only where the run took
// the identities at its start).
[[nodiscard]] bool isOtherTop(const RunGuard& guard, const FolderIdentity& folder, const FolderIdentity& otherTop);

// The Error line of a walk that came round to the other tree at `path`; the errors counted.
int reportOtherTreeReached(Run& run, const std::string& path);

} // namespace tarn
