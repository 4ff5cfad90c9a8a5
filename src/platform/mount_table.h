#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::posix {

// One mounted volume as the kernel lists it.
struct MountEntry {
    std::uint64_t id = 0;       // the mount's own number, as statx() tells it (STATX_MNT_ID)
    std::uint64_t device = 0;   // st_dev of the entries on it
    std::string mountPoint;
    std::string fsType;         // "ext4", "vfat", "fuse.fusefat", ...
    std::string source;         // "/dev/sda1", an image file, or a word such as "tmpfs"
    std::string root;           // the folder of the volume mounted there: "/" for its top
    std::string superOptions;   // the file system's own options: "rw,noauto_da_alloc", ...
};

// The mounts in the order the kernel lists them (a later mount on a point covers an earlier one).
using MountTable = std::vector<MountEntry>;

// True where the file system itself puts the contents of a file renamed over another on the disk
// before the rename: ext4 in its default ordering (data=ordered, auto_da_alloc), which allocates
// and writes the new file's blocks ahead of the journal commit that holds the rename.
[[nodiscard]] bool renameOverPutsDataFirst(const MountEntry& mount);

// The mounts of a table in either of the kernel's forms, /proc/self/mountinfo or the shorter
// /proc/self/mounts (whose lines carry no device number nor root), with the escapes of their
// fields ("\040" for a blank) undone. Lines of neither form are passed over.
[[nodiscard]] MountTable parseMountTable(std::string_view text);

// Reads one line of /proc/self/mountinfo; nothing when the line is not of that form.
[[nodiscard]] std::optional<MountEntry> parseMountInfoLine(std::string_view line);

// The mount table of this process as it is now; nothing when it cannot be read.
[[nodiscard]] std::optional<MountTable> readMountTable();

// The first mount of the device's own top folder (not a bind mount of a folder inside it): the
// place that names the volume whatever else of it is mounted elsewhere.
[[nodiscard]] std::optional<MountEntry> findVolumeTopMount(const MountTable& table, std::uint64_t device);

// The mount that carries the device; the last one listed when several do (the one on top).
[[nodiscard]] std::optional<MountEntry> findMount(const MountTable& table, std::uint64_t device);

// The mount point of the mount of that number (statx's STATX_MNT_ID) through which the absolute,
// resolved folder is reached; nothing when the table lists no such mount at or above the folder.
[[nodiscard]] std::optional<std::string> mountPointOf(const MountTable& table, std::uint64_t mountId,
                                                      const std::string& folder);

// The mounts on the absolute, resolved folder or on folders below it, in the order the table
// lists them; of several on one point only the last, which covers the others.
[[nodiscard]] MountTable mountsAtOrBelow(const MountTable& table, const std::string& folder);

// The mount table of this process as it is now; empty when it cannot be read.
[[nodiscard]] MountTable currentMountTable();

// The mount table read at the first ask and kept for the asks after it: one reading for all that
// one call wants to know (a move to the trash: the mounts below the entry, the top of its mount),
// and none where it asks nothing.
class MountTableOnce {
public:
    [[nodiscard]] const MountTable& table();

private:
    std::optional<MountTable> m_table;
};

} // namespace tarn::posix
