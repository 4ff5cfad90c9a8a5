#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// A mounted volume that a user could pick as a "drive".
struct MountedVolume {
    std::string mountPoint;
    std::string device;   // the mount's source: "/dev/sdb1", "server:/export", "tmpfs", ...
    std::string fsType;

    friend bool operator==(const MountedVolume&, const MountedVolume&) = default;
};

// The volumes of a mount list in the form of /proc/self/mounts (or of mountinfo): "/" and the file systems that hold
// a user's files (disks, sticks, optical discs, network shares, FUSE mounts, and memory file
// systems mounted under /media, /mnt or /run/media), not the kernel's own (/proc, /sys, /dev,
// /run), squashfs images, overlays or control file systems. Where several mounts share a mount
// point the last one, the one on top, decides. Sorted by mount point.
[[nodiscard]] std::vector<MountedVolume> parseMountedVolumes(std::string_view mountsText);

// The volumes of the running system, less mounts of single files (a container's /etc/hosts).
// Empty when the mount list cannot be read.
[[nodiscard]] std::vector<MountedVolume> mountedVolumes();

// The mount point of the volume that holds the absolute path: the longest mount point that is the
// path itself or one of its parent folders. Empty when none is.
[[nodiscard]] std::string volumeOfPath(const std::vector<MountedVolume>& volumes,
                                       const std::string& path);

} // namespace tarn
