#include "core/mirror_conditions.h"

#include <cmath>

namespace tarn {

void ResetConditions(MirrorConditions& conditions)
{
    conditions.TimerOn = false;
    conditions.DateMode = Schedule::EveryDay;
    conditions.MirrorMode = JobMode::BackUp;
    conditions.AllFiles = Selection::NewerOnly;
    conditions.WriteReport = true;
    conditions.ChildDir = true;
    conditions.CheckSize = false;
    conditions.OnceForAll = false;
    conditions.UseTrashBox = false;
    conditions.MatchCase = false;
}

bool ReadOsVersion(std::uint32_t versionValue, float& osVersion)
{
    const std::uint32_t major = versionValue & 0xFFu;
    const std::uint32_t minor = (versionValue >> 8) & 0xFFu;
    osVersion = static_cast<float>(std::round((major + minor / 100.0) * 100.0) / 100.0);
    return (versionValue & 0x8000'0000u) != 0;
}

void applyPlatformVersion(MirrorConditions& conditions, const PlatformVersion& version)
{
    conditions.IsWindows95 = ReadOsVersion(version.value, conditions.OsVersion);
    // Only Windows NT before 4.0 copies and removes the legacy way.
    const bool legacy = version.family == PlatformFamily::WindowsNT && conditions.OsVersion < 4
                        && !conditions.IsWindows95;
    conditions.LegacyCopy = legacy;
}

} // namespace tarn
