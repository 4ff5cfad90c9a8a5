/*
 * Answers questions about the volume under a path: its space, label, time step, storable time
 * range and whether FUSE serves it. The queries first let nearestExisting() fill `st` and `at`,
 * then ask the system about `at` rather than the path given. The time step is the central answer,
 * since case handling and the FAT time range are both derived from it. Nothing is cached, so each
 * call looks at the volume afresh. Flushing stands apart: it opens the given folder itself and
 * acts on the volume through that descriptor.
 */
#include "platform/posix_file_system.h"

#include "platform/posix_file_system_parts.h"
#include "platform/mount_table.h"
#include "platform/volume_label.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace tarn {

using namespace posix_fs;
using posix::FileDescriptor;

namespace {

bool isFuseFat(const posix::MountTable& mounts, std::uint64_t device)
{
    // Looked up by device number; a device without a mount entry counts as not FAT. "fat" may
    // stand anywhere in the type, so "vfat" matches, while the source is consulted only when the
    // type is exactly "fuse".
    const std::optional<posix::MountEntry> mount = posix::findMount(mounts, device);
    if (!mount)
        return false;
    return mount->fsType.find("fat") != std::string::npos
           || (mount->fsType == "fuse" && mount->source.find("fat") != std::string::npos);
}

} // namespace

bool PosixFileSystem::isServedVolume(const std::string& path)
{
    struct stat st {};
    std::string at;
    struct statfs fs {};
    // The order matters: `at` is filled by the first call and read by the second. A failed lookup
    // answers false.
    return !nearestExisting(path, st, at).failed() && ::statfs(at.c_str(), &fs) == 0
           && setattrMayFollowLinks(static_cast<long>(fs.f_type));
}

Result<DriveSpace> PosixFileSystem::driveSpace(const std::string& path)
{
    struct stat st {};
    std::string at;
    if (const SystemError missing = nearestExisting(path, st, at); missing.failed())
        return missing;
    struct statvfs vfs {};
    if (::statvfs(at.c_str(), &vfs) != 0)
        return errorFromErrno(errno);
    DriveSpace space;
    // f_bavail leaves out blocks reserved for root. Both factors become double before multiplying,
    // so no integer product can overflow: 1000 blocks of 4096 bytes give 4096000.
    space.freeBytes = static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
    space.totalBytes = static_cast<double>(vfs.f_blocks) * static_cast<double>(vfs.f_frsize);
    return space;
}

Result<std::string> PosixFileSystem::volumeLabel(const std::string& path)
{
    struct stat st {};
    std::string at;
    if (const SystemError missing = nearestExisting(path, st, at); missing.failed())
        return missing;
    const std::optional<posix::MountEntry> mount =
        posix::findMount(posix::currentMountTable(), static_cast<std::uint64_t>(st.st_dev));
    // An unknown mount is a success with an empty label, not an error.
    if (!mount)
        return std::string();
    const std::string device = posix::deviceFileOf(mount->source, mount->device);
    if (device.empty())
        return std::string();   // tmpfs, network and other volumes without a device: no label known
    // The superblock is read only when the by-label lookup gives nothing.
    std::string label = posix::labelFromDiskByLabel(device);
    if (label.empty())
        label = posix::readSuperblockLabel(device, mount->fsType);
    return label;
}

int PosixFileSystem::timeGranularitySeconds(const std::string& path)
{
    struct stat st {};
    std::string at;
    struct statfs fs {};
    if (nearestExisting(path, st, at).failed() || ::statfs(at.c_str(), &fs) != 0)
        return 1;
    const auto type = static_cast<long>(fs.f_type);
    if (type == kMsdosMagic || type == kExfatMagic)
        return 2;
    // FUSE's magic number doesn't tell which file system is behind it, so the mount table decides;
    // it is read only for FUSE volumes.
    if (type == kFuseMagic && isFuseFat(posix::currentMountTable(), static_cast<std::uint64_t>(st.st_dev)))
        return 2;
    return 1;
}

bool PosixFileSystem::namesIgnoreCase(const std::string& path)
{
    // The volumes that keep times in two-second steps are the FAT family, which ignore case.
    return timeGranularitySeconds(path) == 2;
}

std::optional<TimeRange> PosixFileSystem::storableTimes(const std::string& path)
{
    constexpr long kExtMagic = 0xEF53;
    // ext4's 32 bits of seconds and two bits of epoch; FAT's years 1980 to 2107.
    constexpr TimeRange kExt4{-2'147'483'648LL, 15'032'385'535LL};
    // The upper end is even, the last two-second step of 2107. For ext4 it is 2^34 - 2^31 - 1.
    constexpr TimeRange kFat{315'532'800LL, 4'354'819'198LL};
    if (timeGranularitySeconds(path) == 2)
        return kFat;
    struct stat st {};
    std::string at;
    struct statfs fs {};
    if (nearestExisting(path, st, at).failed() || ::statfs(at.c_str(), &fs) != 0)
        return std::nullopt;
    if (static_cast<long>(fs.f_type) == kExtMagic)
        return kExt4;
    // No value means the range is unknown, not that every time fits.
    return std::nullopt;
}

bool PosixFileSystem::isFuseVolume(const std::string& path)
{
    struct stat st {};
    std::string at;
    struct statfs fs {};
    return !nearestExisting(path, st, at).failed() && ::statfs(at.c_str(), &fs) == 0
           && static_cast<long>(fs.f_type) == kFuseMagic;
}

Status PosixFileSystem::flushVolume(const std::string& folder)
{
    const FileDescriptor fd(openFolderAt(nullptr, folder, O_RDONLY));
    if (fd.get() < 0)
        return folderErrorFromErrno(errno);
    // syncfs() writes out the whole volume holding the folder, not just the folder.
    if (::syncfs(fd.get()) != 0)
        return errorFromErrno(errno);
    return {};
}

} // namespace tarn
