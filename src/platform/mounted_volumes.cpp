/*
 * Picks out of the kernel's mount list the volumes a user could choose, and finds which of them
 * holds a path. Text or the live table becomes a MountTable, userVolumesOf reduces it to one entry
 * per mount point and then filters by place and type, and mountedVolumes goes on to check on disk
 * that each point is a folder. Path comparisons are by text alone, so links and ".." are not
 * resolved here.
 */
#include "platform/mounted_volumes.h"

#include "platform/mount_table.h"

#include <sys/stat.h>

#include <array>
#include <map>
#include <optional>

namespace tarn {

namespace {

// File systems that keep a user's files wherever they are mounted.
constexpr std::array<std::string_view, 25> kUserFileSystems{
    "ext2",  "ext3",   "ext4",    "xfs",   "btrfs", "f2fs",     "jfs",     "reiserfs", "zfs",
    "vfat",  "msdos",  "exfat",   "ntfs",  "ntfs3", "fuseblk",  "hfsplus", "iso9660",  "udf",
    "nfs",   "nfs4",   "cifs",    "smb3",  "9p",    "virtiofs", "bcachefs",
};

// FUSE file systems that serve the desktop or a container rather than a user's files.
constexpr std::array<std::string_view, 8> kServiceFuseTypes{
    "fuse.lxcfs",      "fuse.portal",       "fuse.gvfsd-fuse",         "fuse.snapfuse",
    "fuse.squashfuse", "fuse.squashfuse_ll", "fuse.xdg-document-portal", "fuse.fuse-overlayfs",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (const std::string_view known : names) {
        if (known == name)
            return true;
    }
    return false;
}

// The match must end at a "/" or at the end of the path, so "/mnt2" is not under "/mnt": the
// character after the first four is "2". The root has its own case, as the character after it in
// "/home" is "h".
bool isAtOrUnder(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    return path.size() >= folder.size() && path.substr(0, folder.size()) == folder
           && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool isUnder(std::string_view path, std::string_view folder)
{
    return path.size() > folder.size() && isAtOrUnder(path, folder);
}

// "/run/media" itself does not count, only points below it, while "/media" and "/mnt" count
// themselves too.
bool isRemovableMediaPlace(std::string_view mountPoint)
{
    return isAtOrUnder(mountPoint, "/media") || isAtOrUnder(mountPoint, "/mnt")
           || isUnder(mountPoint, "/run/media");
}

bool isSystemPlace(std::string_view mountPoint)
{
    // Must come before the test for "/run", which would otherwise take every stick mounted under
    // "/run/media" for a system place.
    if (isUnder(mountPoint, "/run/media"))
        return false;
    return isAtOrUnder(mountPoint, "/proc") || isAtOrUnder(mountPoint, "/sys")
           || isAtOrUnder(mountPoint, "/dev") || isAtOrUnder(mountPoint, "/run");
}

bool isUserVolume(const MountedVolume& volume)
{
    // The root is always offered, whatever it is (in a container it is often an overlay).
    if (volume.mountPoint == "/")
        return true;
    // The place is judged before the type, so even an ext4 volume mounted under "/run" or "/dev"
    // is left out.
    if (isSystemPlace(volume.mountPoint))
        return false;
    if (contains(kUserFileSystems, volume.fsType))
        return true;
    // "fuseblk" has no dot and was already taken by the list above; here "fuse.sshfs" passes and
    // "fuse.portal" does not.
    if (volume.fsType.starts_with("fuse."))
        return !contains(kServiceFuseTypes, volume.fsType);
    if (volume.fsType == "tmpfs")
        return isRemovableMediaPlace(volume.mountPoint);
    return false;
}

bool isFolder(const std::string& path)
{
    // Follows links; a point that cannot be examined counts as no folder and so drops out of
    // mountedVolumes.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<MountedVolume> userVolumesOf(const posix::MountTable& table)
{
    // Keyed by mount point: a later mount at the same point covers the earlier one.
    std::map<std::string, MountedVolume> byMountPoint;
    for (const posix::MountEntry& entry : table) {
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/')
            continue;
        byMountPoint.insert_or_assign(entry.mountPoint, MountedVolume{entry.mountPoint, entry.source, entry.fsType});
    }
    std::vector<MountedVolume> volumes;
    // Filtering waits until the map is complete: an ext4 volume covered by a squashfs mount must
    // vanish, not show through. The map's order gives the sorted result.
    for (auto& [mountPoint, volume] : byMountPoint) {
        if (isUserVolume(volume))
            volumes.push_back(std::move(volume));
    }
    return volumes;
}

} // namespace

std::vector<MountedVolume> parseMountedVolumes(std::string_view mountsText)
{
    return userVolumesOf(posix::parseMountTable(mountsText));
}

std::vector<MountedVolume> mountedVolumes()
{
    const std::optional<posix::MountTable> table = posix::readMountTable();
    if (!table)
        return {};
    std::vector<MountedVolume> volumes;
    for (MountedVolume& volume : userVolumesOf(*table)) {
        if (isFolder(volume.mountPoint))
            volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::string volumeOfPath(const std::vector<MountedVolume>& volumes, const std::string& path)
{
    std::string_view folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    const MountedVolume* holder = nullptr;
    // The longest match wins whatever the order of the list: for "/mnt/usb/a", "/mnt/usb" beats
    // "/mnt" and "/".
    for (const MountedVolume& volume : volumes) {
        if (isAtOrUnder(folder, volume.mountPoint)
            && (holder == nullptr || volume.mountPoint.size() > holder->mountPoint.size()))
            holder = &volume;
    }
    return holder != nullptr ? holder->mountPoint : std::string();
}

} // namespace tarn
