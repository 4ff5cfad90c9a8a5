/*
 * Checks how the text of a mount table becomes the list of volumes offered to the user, and how a
 * path is matched to one of them. Most tests feed fixed text to parseMountedVolumes(), and the
 * list it returns is also what volumeOfPath() searches. The last test reads the mounts of the
 * machine it runs on, so it can check only general rules there.
 */
#include "platform/mounted_volumes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

// A desktop's mount list, with a container's bind mounts and a few stacked mounts.
constexpr const char* kMounts =
    "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "udev /dev devtmpfs rw,nosuid,relatime,size=8055740k,nr_inodes=2013935,mode=755 0 0\n"
    "devpts /dev/pts devpts rw,nosuid,noexec,relatime,gid=5,mode=620,ptmxmode=000 0 0\n"
    "tmpfs /run tmpfs rw,nosuid,nodev,noexec,relatime,size=1617016k,mode=755 0 0\n"
    "/dev/nvme0n1p2 / ext4 rw,relatime,errors=remount-ro 0 0\n"
    "securityfs /sys/kernel/security securityfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "tmpfs /dev/shm tmpfs rw,nosuid,nodev 0 0\n"
    "cgroup2 /sys/fs/cgroup cgroup2 rw,nosuid,nodev,noexec,relatime 0 0\n"
    "bpf /sys/fs/bpf bpf rw,nosuid,nodev,noexec,relatime,mode=700 0 0\n"
    "systemd-1 /proc/sys/fs/binfmt_misc autofs rw,relatime,fd=29 0 0\n"
    "/dev/loop0 /snap/core22/1122 squashfs ro,nodev,relatime,errors=continue 0 0\n"
    "/dev/nvme0n1p1 /boot/efi vfat rw,relatime,fmask=0077,dmask=0077 0 0\n"
    "/dev/nvme0n1p3 /home ext4 rw,relatime 0 0\n"
    "tmpfs /tmp tmpfs rw,nosuid,nodev 0 0\n"
    "tmpfs /run/user/1000 tmpfs rw,nosuid,nodev,relatime,size=1617012k,mode=700 0 0\n"
    "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw,nosuid,nodev,relatime 0 0\n"
    "portal /run/user/1000/doc fuse.portal rw,nosuid,nodev,relatime 0 0\n"
    "lxcfs /var/lib/lxcfs fuse.lxcfs rw,nosuid,nodev,relatime 0 0\n"
    "overlay /var/lib/docker/overlay2/3f2a/merged overlay rw,relatime,lowerdir=/l 0 0\n"
    "/dev/sdb1 /run/media/anna/MY\\040STICK vfat rw,nosuid,nodev,relatime,uid=1000 0 0\n"
    "/dev/sdc1 /media/anna/Back\\011Up exfat rw,nosuid,nodev,relatime 0 0\n"
    "/dev/sr0 /media/cdrom iso9660 ro,nosuid,nodev,relatime 0 0\n"
    "/dev/sdd1 /media/dvd udf ro,relatime 0 0\n"
    "/dev/sde1 /mnt/windows ntfs3 rw,relatime 0 0\n"
    "/dev/sde2 /mnt/data fuseblk rw,relatime,user_id=0,group_id=0 0 0\n"
    "server:/export/backup /mnt/nas nfs4 rw,relatime,vers=4.2 0 0\n"
    "//server/share /mnt/share cifs rw,relatime,vers=3.1.1 0 0\n"
    "sshfs#me@host: /mnt/remote fuse.sshfs rw,nosuid,nodev,relatime 0 0\n"
    "tmpfs /mnt/ram tmpfs rw,relatime,size=1048576k 0 0\n"
    "/dev/sdf1 /mnt/stacked ext4 rw,relatime 0 0\n"
    "/dev/sdg1 /mnt/stacked xfs rw,relatime 0 0\n"
    "/dev/sdh1 /mnt/covered btrfs rw,relatime 0 0\n"
    "overlay /mnt/covered overlay rw,relatime,lowerdir=/l 0 0\n"
    "/dev/sdi1 /srv/data xfs rw,relatime 0 0\n"
    "\n"
    "a line that is too short\n"
    "/dev/sdj1 /mnt/last btrfs rw,relatime 0 0";   // no final line end

// Whole lists are compared, so a missing volume, an extra one or another order fails. The order is
// by mount point, not that of the text: /boot/efi comes before /home, and /mnt/last, the final
// line, stands among the other /mnt entries.
TEST(MountedVolumes, TheVolumesAUserWouldPick)
{
    // The type alone does not decide: tmpfs is left out at /run and /tmp but kept at /mnt/ram. The
    // escapes \040 and \011 come out as a real space and tab. For /mnt/stacked the later line
    // wins, xfs over ext4, while /mnt/covered is missing altogether because the overlay on top is
    // not offered and hides the btrfs below. The last line counts although no newline ends it.
    const std::vector<MountedVolume> expected{
        {"/", "/dev/nvme0n1p2", "ext4"},
        {"/boot/efi", "/dev/nvme0n1p1", "vfat"},
        {"/home", "/dev/nvme0n1p3", "ext4"},
        {"/media/anna/Back\tUp", "/dev/sdc1", "exfat"},
        {"/media/cdrom", "/dev/sr0", "iso9660"},
        {"/media/dvd", "/dev/sdd1", "udf"},
        {"/mnt/data", "/dev/sde2", "fuseblk"},
        {"/mnt/last", "/dev/sdj1", "btrfs"},
        {"/mnt/nas", "server:/export/backup", "nfs4"},
        {"/mnt/ram", "tmpfs", "tmpfs"},
        {"/mnt/remote", "sshfs#me@host:", "fuse.sshfs"},
        {"/mnt/share", "//server/share", "cifs"},
        {"/mnt/stacked", "/dev/sdg1", "xfs"},   // the mount on top
        {"/mnt/windows", "/dev/sde1", "ntfs3"},
        {"/run/media/anna/MY STICK", "/dev/sdb1", "vfat"},
        {"/srv/data", "/dev/sdi1", "xfs"},
    };
    EXPECT_EQ(parseMountedVolumes(kMounts), expected);
}

// An overlay is left out at other places, such as /mnt/covered above, but at / it is kept, since a
// container's root is often one and the list would otherwise have no root.
TEST(MountedVolumes, TheRootIsOfferedWhateverItIs)
{
    const std::vector<MountedVolume> volumes =
        parseMountedVolumes("overlay / overlay rw,relatime,lowerdir=/a:/b 0 0\n"
                            "proc /proc proc rw 0 0\n");
    // Stops here on a wrong count, before volumes[0] could be read from an empty list.
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPoint, "/");
    // An empty text gives an empty list; no root is made up for it.
    EXPECT_TRUE(parseMountedVolumes("").empty());
}

// Both / and /mnt/nas hold /mnt/nas/daily, and the longer one wins. The match must end at a slash
// or at the end of the path: /mnt/nasty begins with the same letters as /mnt/nas, yet falls to /.
TEST(MountedVolumes, VolumeOfPathTakesTheLongestHoldingMountPoint)
{
    const std::vector<MountedVolume> volumes = parseMountedVolumes(kMounts);
    struct Case {
        const char* path;
        const char* expected;
    };
    // The last two paths do not start with a slash, so not even the root holds them and the answer
    // is empty.
    const Case cases[] = {
        {"/", "/"},
        {"/etc", "/"},
        {"/home", "/home"},
        {"/home/", "/home"},
        {"/home/anna/Documents", "/home"},
        {"/homework", "/"},   // a longer name is no folder of /home
        {"/mnt/nas/daily", "/mnt/nas"},
        {"/mnt/nasty", "/"},
        {"/run/media/anna/MY STICK/photos", "/run/media/anna/MY STICK"},
        {"/mnt/covered/x", "/"},   // covered by an overlay, so not offered
        {"relative/path", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(volumeOfPath(volumes, c.path), c.expected);
    }
    // Without volumes an absolute path gets the same empty answer.
    EXPECT_EQ(volumeOfPath({}, "/home"), "");
}

TEST(MountedVolumes, OfThisSystemAreFoldersAndHoldTheRoot)
{
    const std::vector<MountedVolume> volumes = mountedVolumes();
    // front() on an empty vector is undefined, so the test must stop here if nothing was found.
    ASSERT_FALSE(volumes.empty());
    // The root comes first because the list is sorted by mount point and / is the shortest
    // absolute path.
    EXPECT_EQ(volumes.front().mountPoint, "/");
    for (const MountedVolume& volume : volumes) {
        SCOPED_TRACE(volume.mountPoint);
        struct stat status {};
        // The name must be unescaped for this to succeed: a mount point still spelled with \040
        // would not be found. The mode below means something only after stat() has succeeded.
        ASSERT_EQ(::stat(volume.mountPoint.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_FALSE(volume.mountPoint.starts_with("/proc"));
        EXPECT_FALSE(volume.mountPoint.starts_with("/sys"));
        EXPECT_FALSE(volume.mountPoint.starts_with("/dev"));
    }
    EXPECT_EQ(volumeOfPath(volumes, "/"), "/");
}

} // namespace
} // namespace tarn
