#include "engine/entry_names.h"

#include "job/path_text.h"
#include "platform/passed_over_names.h"

namespace tarn {

std::string_view NameBeforeNul(std::string_view field)
{
    const std::size_t end = field.find('\0');
    return end == std::string_view::npos ? field : field.substr(0, end);
}

bool isPassedOverName(FileSystem& fs, const std::string& folder, std::string_view name)
{
    if (isAlwaysPassedOver(name))
        return true;
    // Rare names: the folder is looked at only when one of them turns up.
    return isVolumeTopName(name) && fs.isVolumeTop(folder);
}

std::string folderOfEntry(const std::string& entryPath, std::string_view name)
{
    const std::size_t length = entryPath.size() > name.size() ? entryPath.size() - name.size() - 1 : 0;
    return length == 0 ? std::string(1, kSeparator) : entryPath.substr(0, length);
}

WalkPaths::WalkPaths(const std::string& masterFolder, const std::string& backupFolder)
    : master(masterFolder), backup(backupFolder)
{
    master.reserve(4096);
    backup.reserve(4096);
}

bool hasLostCharacter(std::string_view path, PlatformFamily platform)
{
    switch (platform) {
    case PlatformFamily::Windows95:
    case PlatformFamily::WindowsNT:
        return path.find('?') != std::string_view::npos;
    case PlatformFamily::Linux:
        return false;
    }
    return false;
}

} // namespace tarn
