/*
 * Packs the running kernel's release into one number, the major version in the low byte and the
 * minor in the next, and can print it as text again.
 */
#include "platform/platform_version.h"

#include <sys/utsname.h>

namespace tarn {

namespace {

// Reads the decimal number at `at` and moves past it and one following ".".
std::uint32_t takeNumber(std::string_view text, std::size_t& at)
{
    std::uint32_t number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
        ++at;
    }
    if (at < text.size() && text[at] == '.')
        ++at;
    return number;
}

std::string kernelRelease()
{
    utsname names {};
    if (::uname(&names) != 0)
        return {};
    return names.release;
}

} // namespace

std::uint32_t versionValueOfRelease(std::string_view release)
{
    std::size_t at = 0;
    // The two calls must stay in this order, as both move the same position: "6.8.0-45" gives 6,
    // then 8, and 6 | 8 << 8 = 2054. An empty release, from a failed uname, gives 0.
    const std::uint32_t major = takeNumber(release, at) & 0xFF;
    const std::uint32_t minor = takeNumber(release, at) & 0xFF;
    return major | minor << 8;
}

PlatformVersion GetVersion()
{
    return PlatformVersion{PlatformFamily::Linux, versionValueOfRelease(kernelRelease())};
}

std::string kernelVersionText()
{
    const std::uint32_t value = versionValueOfRelease(kernelRelease());
    return std::to_string(value & 0xFF) + "." + std::to_string(value >> 8 & 0xFF);
}

} // namespace tarn
