#include "core/mirror_conditions.h"

#include <cmath>

namespace tarn {

void ResetConditions(MirrorConditions& conditions)
{
    conditions.TimerOn = 0;
    conditions.DateMode = 0;
    conditions.MirrorMode = 0;
    conditions.AllFiles = 0;
    conditions.WriteReport = -1;
    conditions.ChildDir = -1;
    conditions.CheckSize = 0;
    conditions.OnceForAll = 0;
    conditions.UseTrashBox = 0;
    conditions.MatchCase = 0;
}

std::int16_t ReadOsVersion(std::uint32_t versionValue, float& osVersion)
{
    const std::uint32_t major = versionValue & 0xFFu;
    const std::uint32_t minor = (versionValue >> 8) & 0xFFu;
    osVersion = static_cast<float>(std::round((major + minor / 100.0) * 100.0) / 100.0);
    return (versionValue & 0x8000'0000u) != 0 ? std::int16_t{-1} : std::int16_t{0};
}

void applyPlatformVersion(MirrorConditions& conditions, const PlatformVersion& version)
{
    conditions.IsWindows95 = ReadOsVersion(version.value, conditions.OsVersion);
    // Only Windows NT before 4.0 copies and removes the legacy way.
    const bool legacy = version.family == PlatformFamily::WindowsNT && conditions.OsVersion < 4
                        && conditions.IsWindows95 == 0;
    conditions.LegacyCopy = legacy ? std::int16_t{-1} : std::int16_t{0};
}

} // namespace tarn
