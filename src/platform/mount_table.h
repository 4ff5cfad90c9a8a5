#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::posix {

// One mounted volume as the kernel lists it.
struct MountEntry {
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

// The mounts on the absolute, resolved folder or on folders below it, in the order the table
// lists them; of several on one point only the last, which covers the others.
[[nodiscard]] MountTable mountsAtOrBelow(const MountTable& table, const std::string& folder);

// The mount table, read again only when a mount or an unmount came since it was last read: the
// kernel marks a change on an open mount table for poll(), so asking costs one call while
// nothing changes. Without that mark the table is read at each ask. Safe to share between threads.
class MountTableWatch {
public:
    MountTableWatch() = default;
    ~MountTableWatch();
    MountTableWatch(const MountTableWatch&) = delete;
    MountTableWatch& operator=(const MountTableWatch&) = delete;

    // The table as it is now; empty when it cannot be read.
    [[nodiscard]] std::shared_ptr<const MountTable> current();

private:
    std::mutex m_mutex;
    int m_watch = -1;   // the open table whose change marks are asked for
    std::shared_ptr<const MountTable> m_table;
};

} // namespace tarn::posix
