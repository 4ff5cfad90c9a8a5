/*
 * Reads the local time and unpacks the platform version, which decides on legacy copying.
 */
#include "core/program.h"

#include <cmath>

namespace tarn {

DateTime Program::now() const
{
    return localDateTimeFromSeconds(clock.nowSeconds()).value_or(DateTime{});
}

bool ReadOsVersion(std::uint32_t versionValue, float& osVersion)
{
    // The low byte is the major number, the next one the minor: 0x0A04 gives 4 and 10, so 4.1.
    const std::uint32_t major = versionValue & 0xFFu;
    const std::uint32_t minor = (versionValue >> 8) & 0xFFu;
    osVersion = static_cast<float>(std::round((major + minor / 100.0) * 100.0) / 100.0);
    return (versionValue & 0x8000'0000u) != 0;
}

void applyPlatformVersion(Program& program, const PlatformVersion& version)
{
    // Must come first: LegacyCopy below reads the OsVersion set here.
    program.IsWindows95 = ReadOsVersion(version.value, program.OsVersion);
    // Only Windows NT before 4.0 copies and removes the legacy way.
    program.LegacyCopy = version.family == PlatformFamily::WindowsNT && program.OsVersion < 4
                         && !program.IsWindows95;
}

} // namespace tarn
