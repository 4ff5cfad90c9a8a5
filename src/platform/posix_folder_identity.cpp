/*
 * Identifies folders and volumes from what the kernel reports: stat and statx give device, inode
 * and mount, while /dev/disk/by-uuid and the mount table turn a device number into a name. These
 * stat and statx calls follow links, so a link to a folder is answered for the folder it names.
 * The code itself reads and writes no field of the object.
 */
#include "platform/posix_file_system.h"

#include "platform/mount_table.h"
#include "platform/posix_calls.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarn {

bool PosixFileSystem::isVolumeTop(const std::string& folder)
{
    // The top of a mount, a bind mount of a folder of the same volume too: its mount differs
    // from its parent's.
    struct statx self {};
    struct statx parent {};
    const unsigned int wanted = STATX_TYPE | STATX_INO | STATX_MNT_ID;
    if (::statx(AT_FDCWD, folder.c_str(), 0, wanted, &self) != 0 || !S_ISDIR(self.stx_mode))
        return false;
    if (::statx(AT_FDCWD, (folder + "/..").c_str(), 0, wanted, &parent) != 0)
        return false;
    const bool sameNode = self.stx_dev_major == parent.stx_dev_major && self.stx_dev_minor == parent.stx_dev_minor
                          && self.stx_ino == parent.stx_ino;
    // At "/" the ".." entry leads back to "/", so both records match. They also match where a
    // folder is bind-mounted on its own child, which is a mount top too.
    if (sameNode)
        return true;   // the root
    // A kernel that doesn't report mount IDs leaves the bit clear, and the field then means
    // nothing. The device comparison below misses a bind mount within one volume: both sides may
    // be 8:1 while their mount IDs would differ.
    if ((self.stx_mask & parent.stx_mask & STATX_MNT_ID) != 0)
        return self.stx_mnt_id != parent.stx_mnt_id;
    return self.stx_dev_major != parent.stx_dev_major || self.stx_dev_minor != parent.stx_dev_minor;
}

Result<FolderIdentity> PosixFileSystem::folderIdentity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errorFromCode(ErrorPathNotFound);
    if (!S_ISDIR(st.st_mode))
        return errorFromCode(ErrorPathNotFound);
    // Inode numbers are unique only within a device, so the identity needs both.
    return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

// The UUID under which udev (or the system's set-up) lists the block device; empty without one.
std::string uuidOfDevice(dev_t device)
{
    DIR* dir = ::opendir("/dev/disk/by-uuid");
    if (dir == nullptr)
        return {};
    std::string uuid;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        const std::string path = std::string("/dev/disk/by-uuid/") + entry->d_name;
        // The entries are links that stat follows to the device node. st_rdev is the device that
        // node stands for; st_dev would be the volume holding the node.
        if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
            uuid = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return uuid;
}

} // namespace

std::string PosixFileSystem::volumeKey(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return {};
    if (const std::string uuid = uuidOfDevice(st.st_dev); !uuid.empty())
        return "uuid:" + uuid;
    // Not whichever bind mount of a folder of the volume came last: the volume's own top.
    const posix::MountTable mounts = posix::currentMountTable();
    std::optional<posix::MountEntry> mount = posix::findVolumeTopMount(mounts, static_cast<std::uint64_t>(st.st_dev));
    if (!mount)
        mount = posix::findMount(mounts, static_cast<std::uint64_t>(st.st_dev));
    // Without a UUID, as on tmpfs, device 0:45 mounted at /mnt/x gives "dev:0:45 /mnt/x".
    return "dev:" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + " "
           + (mount ? mount->mountPoint : std::string("?"));
}

std::vector<MountedFolder> PosixFileSystem::mountsAtOrBelow(const std::string& path)
{
    std::vector<MountedFolder> mounts;
    // The qualifier is needed: the bare name would find this member instead.
    for (const posix::MountEntry& entry : posix::mountsAtOrBelow(posix::currentMountTable(), resolvePath(path)))
        mounts.push_back(MountedFolder{entry.mountPoint, entry.device});
    return mounts;
}

} // namespace tarn
