#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn::posix {

// Reads the label that a file system keeps in its superblock, from a block device or an image
// file, through libblkid (which knows the formats of Linux and Windows, exFAT and NTFS too).
// fsType is the kernel's name of the file system when known ("ext4", "vfat", ...), and only that
// format is taken; an empty or unknown name (FUSE) makes the reader try every format it knows.
// Empty when the device cannot be read, the format is unknown or the volume has no label.
[[nodiscard]] std::string readSuperblockLabel(const std::string& device, std::string_view fsType);

// The label under which /dev/disk/by-label names the device, where udev keeps that folder.
[[nodiscard]] std::string labelFromDiskByLabel(const std::string& device);

// The device file of a mount: its source when that names a block device or an image file,
// else the block device that the kernel numbers `device`. Empty when there is none.
[[nodiscard]] std::string deviceFileOf(const std::string& source, std::uint64_t device);

} // namespace tarn::posix
