#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The kernel's "major.minor" ("6.1"), as the report header shows the platform's version.
[[nodiscard]] std::string kernelVersionText();

// The version value of a kernel release text such as "6.1.0-18-amd64": major | minor << 8.
[[nodiscard]] std::uint32_t versionValueOfRelease(std::string_view release);

} // namespace tarn
