#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// True where the file system itself puts the contents of a file renamed over another on the disk
// before the rename: ext4 in its default ordering (data=ordered, auto_da_alloc), which allocates
// and writes the new file's blocks ahead of the journal commit that holds the rename.
[[nodiscard]] bool renameOverPutsDataFirst(const MountEntry& mount);

// A field of the kernel's mount lists with its octal escapes ("\040" for a blank) undone.
[[nodiscard]] std::string unescapeMountField(std::string_view field);

// Reads one line of /proc/self/mountinfo; nothing when the line is not of that form.
[[nodiscard]] std::optional<MountEntry> parseMountInfoLine(std::string_view line);

// The first mount of the device's own top folder (not a bind mount of a folder inside it): the
// place that names the volume whatever else of it is mounted elsewhere.
[[nodiscard]] std::optional<MountEntry> findVolumeTopMount(std::uint64_t device);

// The mount that carries the device; the last one listed when several do (the one on top).
[[nodiscard]] std::optional<MountEntry> findMount(std::uint64_t device);

} // namespace tarn::posix
