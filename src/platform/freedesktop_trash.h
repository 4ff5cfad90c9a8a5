#pragma once

#include "platform/result.h"

#include <ctime>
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

// Moves the entry into the trash of its volume: the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) for entries on the home volume, else $topdir/.Trash/$uid where an
// administrator made a sticky $topdir/.Trash, else $topdir/.Trash-$uid. The entry is left in
// place on every failure.
[[nodiscard]] Status moveToFreedesktopTrash(const std::string& path);

} // namespace tarn::posix
