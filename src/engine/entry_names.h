#pragma once

#include "platform/file_system.h"
#include "platform/platform_version.h"

#include <string>
#include <string_view>

namespace tarn {

// The text of a fixed-length name field up to its first NUL.
[[nodiscard]] std::string_view NameBeforeNul(std::string_view field);

// True when no walk or count takes the entry of this name in this folder: the names of
// passed_over_names.h, those of a volume's top only where the folder is one.
[[nodiscard]] bool isPassedOverName(FileSystem& fs, const std::string& folder, std::string_view name);

// True where a "?" in a name marks a character that the Windows code page lost. On Linux "?" is
// an ordinary character of a name and nothing is skipped for it.
[[nodiscard]] bool hasLostCharacter(std::string_view path, PlatformFamily platform);

// The folder of an entry path that ends with "/" and the name; "/" for an entry of the root.
[[nodiscard]] std::string folderOfEntry(const std::string& entryPath, std::string_view name);

// The two paths a walk starts from, in buffers with room for deep trees: each level appends its
// entry's name and cuts it off again, so that no entry allocates a path of its own.
struct WalkPaths {
    WalkPaths(const std::string& masterFolder, const std::string& backupFolder);
    std::string master;
    std::string backup;
};

} // namespace tarn
