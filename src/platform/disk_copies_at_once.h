#pragma once

#include <string_view>

namespace tarn {

// How many small files are copied at once onto a disk: `device` is the disk's folder under
// /sys/devices, `rotational` the first character of its queue/rotational ('0', '1', or 0 where
// it cannot be read). Four where the disk does not seek, one where it does, on a USB stick, or
// where nothing tells.
[[nodiscard]] int copiesAtOnceOnDisk(std::string_view device, char rotational);

} // namespace tarn
