#pragma once

#include "platform/folder_identity.h"
#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

struct TimeRange {
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
};

struct DriveSpace {
    double freeBytes = 0;   // bytes available to an unprivileged user
    double totalBytes = 0;
};

// The questions about the volume that holds a path: its space, label and mounts, how it compares
// names and keeps times, how it is served, and the flush of what was written to it. Every failure
// is reported as its error number (system_error.h); nothing is thrown.
class VolumeQueries {
public:
    virtual ~VolumeQueries() = default;

    // Free and total space of the volume that holds the path.
    [[nodiscard]] virtual Result<DriveSpace> driveSpace(const std::string& path) = 0;

    // The label of the volume that holds the path (or its nearest existing parent); empty when
    // the volume has none or none can be known. Fails only when the volume cannot be read.
    [[nodiscard]] virtual Result<std::string> volumeLabel(const std::string& path) = 0;

    // The coarsest step, in seconds, in which the volume that holds the path keeps modification
    // times: 2 on FAT, 1 elsewhere.
    [[nodiscard]] virtual int timeGranularitySeconds(const std::string& path) = 0;

    // The earliest and the latest modification time, in seconds since the epoch, that the volume
    // holding the path can keep, where its kind is known to hold fewer than any file carries (ext4
    // up to 2446, FAT from 1980 to 2107, the latter in local time); empty where no limit is known.
    [[nodiscard]] virtual std::optional<TimeRange> storableTimes(const std::string& path) = 0;

    // True when the volume that holds the path takes names that differ only in letter case for
    // one (FAT, exFAT, also through FUSE).
    [[nodiscard]] virtual bool namesIgnoreCase(const std::string& path) = 0;

    // True when the volume that holds the path is served through FUSE, where a lookup may leave
    // state behind in the serving program.
    [[nodiscard]] virtual bool isFuseVolume(const std::string& path) = 0;

    // True when the volume that holds the path is served by a program or over the network (FUSE,
    // NFS, SMB, 9p and the like). Such a server sets a link's owner or time by its path and may
    // follow it there, so a link copied onto it keeps the owner and time the volume gives it; and
    // the identities of its folders tell nothing of the folders it serves.
    [[nodiscard]] virtual bool isServedVolume(const std::string& path) = 0;

    // The volumes mounted on the folder or on folders below it (compared after resolving links),
    // each with its device, in the order the mount table lists them.
    [[nodiscard]] virtual std::vector<MountedFolder> mountsAtOrBelow(const std::string& folder) = 0;

    // A text that names the volume holding the folder across restarts: its file-system UUID
    // where the system has one, otherwise its device number and mount point. Empty when the
    // folder cannot be looked up.
    [[nodiscard]] virtual std::string volumeKey(const std::string& folder) = 0;

    // True when the folder is the top folder of a mounted volume (its parent lies on another
    // volume, or it is the root). Every failure of the lookup answers false.
    [[nodiscard]] virtual bool isVolumeTop(const std::string& folder) = 0;

    // Puts everything written so far to the volume that holds the folder on the disk (one call
    // for the whole volume, not one per file). Until then a power cut may take what a run wrote:
    // files linked in or renamed into place whose contents are not on the disk yet. Fails with the
    // folder's error (3 when it is missing) or with the error of the write-back that failed.
    // Where copiesFromThreads() is true it may be called from another thread beside the copies.
    [[nodiscard]] virtual Status flushVolume(const std::string& folder) = 0;

    // How many small files are best copied into the folder's tree at once: more than one only
    // where the volume is served without a seek (a solid-state disk, memory, a virtual
    // machine's disk), never on a rotational disk or a USB stick. At most 4.
    [[nodiscard]] virtual int copiesAtOnce(const std::string& folder) = 0;
};

} // namespace tarn
