// The bound of the bytes a tree can hold, from the volume it lies on.
#include "platform/posix_file_system.h"

#include <sys/statvfs.h>

#include <string>

#include "platform/mount_table.h"

namespace tarn {

std::optional<double> PosixFileSystem::treeBytesBound(const std::string& path)
{
    const std::string resolved = resolvePath(path);
    struct statvfs volume {};
    // Unknown too when the mounts cannot be read.
    const std::optional<std::vector<MountedFolder>> mounts = posix::mountsAtOrBelowResolved(resolved);
    if (::statvfs(resolved.c_str(), &volume) != 0 || !mounts || !mounts->empty())
        return std::nullopt;
    const double used = static_cast<double>(volume.f_blocks - volume.f_bfree)
                        * static_cast<double>(volume.f_frsize);
    return used;
}

} // namespace tarn
