#pragma once

#include "platform/mount_table.h"
#include "platform/result.h"

#include <ctime>
#include <optional>
#include <fcntl.h>

#include <string>
#include <string_view>

namespace tarn::posix {

// The freedesktop.org trash, written out here rather than taken from a toolkit: Qt's
// QFile::moveToTrash of Qt 6.4 can put the entry into ./files/ of the current folder when the
// data folder is missing, and a backup tool must never lose track of what it trashed.

// A path as a .trashinfo file keeps it: every byte but the unreserved ones and "/" as %XX.
[[nodiscard]] std::string percentEncodePath(std::string_view path);

// The whole .trashinfo text for the (already encoded) path, deleted at `when` in local time.
[[nodiscard]] std::string trashInfoText(std::string_view encodedPath, std::time_t when);

// The home trash: $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash. None when neither names an
// absolute folder (HOME unset, as under some schedulers): no trash is then made at "/" or in
// the working folder in its stead.
[[nodiscard]] std::optional<std::string> homeTrashFolder();

// Moves the entry into the trash of its volume: the home trash for entries on the home volume,
// else $topdir/.Trash/$uid where an administrator made a sticky $topdir/.Trash, else
// $topdir/.Trash-$uid, $topdir being the top of the mount that holds the entry. When the home
// volume is reached through another mount (a bind mount) and the move into the home trash fails
// across mounts, the trash at the top of that mount is tried. The trash folder, its files/ and
// info/ (and .Trash, $uid, .Trash-$uid) must be real folders: a link in the place of one makes
// the trash unusable, and the move then fails. Without a home trash, an entry whose mount top
// is "/" cannot be trashed. The entry is left in place on every failure.
// `mounts` gives the top of the mount (read once for all the caller asks of the mount table).
// `fromFolder` and `fromName`, when given, are where the entry is taken from (an open folder of
// the run and the entry's name in it), so that the move itself never passes through a link.
[[nodiscard]] Status moveToFreedesktopTrash(const std::string& path, MountTableOnce& mounts,
                                            int fromFolder = AT_FDCWD, const char* fromName = nullptr);

} // namespace tarn::posix
