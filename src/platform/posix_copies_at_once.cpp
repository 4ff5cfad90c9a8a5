#include "platform/posix_file_system.h"

#include "platform/disk_copies_at_once.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tarn {

namespace {

constexpr int kMostCopiesAtOnce = 4;
constexpr long kTmpfsMagic = 0x01021994;

// The first character of a one-line sysfs file; 0 where it cannot be read.
char firstCharacterOf(const std::string& path)
{
    std::ifstream file(path);
    char first = 0;
    file.get(first);
    return file ? first : 0;
}

} // namespace

int PosixFileSystem::copiesAtOnce(const std::string& folder)
{
    // A backup folder that is not made yet lies on the volume of its nearest parent.
    std::string probe = folder;
    struct statfs volume {};
    while (::statfs(probe.c_str(), &volume) != 0) {
        const std::size_t slash = probe.rfind('/');
        if (slash == std::string::npos || probe == "/")
            return 1;
        probe.resize(slash == 0 ? 1 : slash);
    }
    if (static_cast<long>(volume.f_type) == kTmpfsMagic)
        return kMostCopiesAtOnce;
    struct stat st {};
    if (::stat(probe.c_str(), &st) != 0)
        return 1;
    // The block device of the volume, a partition's own disk above it.
    const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":"
                               + std::to_string(minor(st.st_dev));
    char resolved[PATH_MAX];
    if (::realpath(device.c_str(), resolved) == nullptr)
        return 1;
    const std::string path(resolved);
    char rotational = firstCharacterOf(path + "/queue/rotational");
    if (rotational == 0)
        rotational = firstCharacterOf(path + "/../queue/rotational");
    return copiesAtOnceOnDisk(path, rotational);
}

int copiesAtOnceOnDisk(std::string_view device, char rotational)
{
    // A USB stick often says it does not rotate, and is slower for every file written at once.
    if (device.find("/usb") != std::string_view::npos)
        return 1;
    // A virtual machine's disk (virtio, Xen) is not told by its host what lies under it, and
    // shows the block layer's default, "rotational", whatever it is: it is not taken for a disk
    // that seeks.
    if (device.find("/virtio") != std::string_view::npos || device.find("/vbd-") != std::string_view::npos)
        return kMostCopiesAtOnce;
    return rotational == '0' ? kMostCopiesAtOnce : 1;
}

} // namespace tarn
