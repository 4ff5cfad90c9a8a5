#pragma once

#include <cstdint>

namespace tarn {

enum class PlatformFamily : std::uint8_t {
    Windows95,
    WindowsNT,
    Linux,
};

// The platform's version in the layout of the Windows version value: the low byte of the low
// word is the major version, the high byte of the low word the minor version, bit 31 set on the
// Windows 95 family. On Linux these are the kernel's major and minor numbers.
struct PlatformVersion {
    PlatformFamily family = PlatformFamily::Linux;
    std::uint32_t value = 0;
};

[[nodiscard]] PlatformVersion GetVersion();

} // namespace tarn
