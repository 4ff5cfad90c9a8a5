// The bound of the bytes a tree can hold, from the volume it lies on.
#include "platform/posix_file_system.h"

#include <sys/statvfs.h>

#include <fstream>
#include <string>

#include "platform/mount_table.h"

namespace tarn {

namespace {

// True when a volume is mounted at the path or below it; also when the mounts cannot be read.
bool mountsAtOrBelow(const std::string& path)
{
    std::ifstream mounts("/proc/self/mountinfo");
    if (!mounts)
        return true;
    const std::string prefix = path == "/" ? path : path + "/";
    std::string line;
    while (std::getline(mounts, line)) {
        const std::optional<posix::MountEntry> entry = posix::parseMountInfoLine(line);
        if (entry && (entry->mountPoint == path || entry->mountPoint.rfind(prefix, 0) == 0))
            return true;
    }
    return false;
}

} // namespace

std::optional<double> PosixFileSystem::treeBytesBound(const std::string& path)
{
    const std::string resolved = resolvePath(path);
    struct statvfs volume {};
    if (::statvfs(resolved.c_str(), &volume) != 0 || mountsAtOrBelow(resolved))
        return std::nullopt;
    const double used = static_cast<double>(volume.f_blocks - volume.f_bfree)
                        * static_cast<double>(volume.f_frsize);
    return used;
}

} // namespace tarn
