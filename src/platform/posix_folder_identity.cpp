#include "platform/posix_file_system.h"

#include "platform/mount_table.h"
#include "platform/posix_calls.h"
#include "platform/system_error.h"

#include <sys/stat.h>

#include <fstream>

namespace tarn {

namespace {

bool isAtOrBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0
           && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

bool PosixFileSystem::isVolumeTop(const std::string& folder)
{
    struct stat self {};
    struct stat parent {};
    if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
        return false;
    if (::stat((folder + "/..").c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

Result<FolderIdentity> PosixFileSystem::folderIdentity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errorFromCode(ErrorPathNotFound);
    if (!S_ISDIR(st.st_mode))
        return errorFromCode(ErrorPathNotFound);
    return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::vector<MountedFolder> PosixFileSystem::mountsAtOrBelow(const std::string& folder)
{
    return posix::mountsAtOrBelowResolved(resolvePath(folder)).value_or(std::vector<MountedFolder>{});
}

std::optional<std::vector<MountedFolder>> posix::mountsAtOrBelowResolved(const std::string& folder)
{
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return std::nullopt;
    std::vector<MountedFolder> mounts;
    std::string line;
    while (std::getline(table, line)) {
        const std::optional<posix::MountEntry> entry = posix::parseMountInfoLine(line);
        if (!entry || !isAtOrBelow(entry->mountPoint, folder))
            continue;
        std::erase_if(mounts, [&](const MountedFolder& m) { return m.mountPoint == entry->mountPoint; });
        mounts.push_back(MountedFolder{entry->mountPoint, entry->device});
    }
    return mounts;
}

} // namespace tarn
