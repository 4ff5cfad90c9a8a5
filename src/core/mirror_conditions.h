#pragma once

#include "core/date_time.h"
#include "platform/platform_version.h"

#include <cstdint>
#include <string>

namespace tarn {

// The settings of a run. Flags are on when nonzero unless a reader tests an exact value:
// option buttons and condition files store -1, check boxes 1.
struct MirrorConditions {
    std::int16_t ExitAfterRun = 0;     // exactly 1 with "/X"
    std::int16_t CommandLineFile = 0;
    std::int16_t TimerOn = 0;
    std::int16_t DateMode = 0;
    std::string Time;                  // "hh:mm"
    DateTime NextRun{};
    std::int64_t NextRunSteady = 0;    // NextRun on the steady clock: the interval is counted on it
    std::int16_t MirrorMode = 0;       // -1 Mirroring, 0 Back Up
    std::int16_t AllFiles = 0;         // only 1 selects All Files
    std::int16_t WriteReport = -1;     // the report is written only when exactly -1
    std::int16_t ChildDir = -1;        // folders are created only when exactly -1
    std::int16_t CheckSize = 0;
    std::int16_t OnceForAll = 0;
    std::int16_t IsWindows95 = 0;
    float OsVersion = 0;
    std::int16_t UseTrashBox = 0;
    std::int16_t LegacyCopy = 0;
    std::int16_t MatchCase = 0;
};

// Puts the fields a condition file can set back to their defaults; leaves the others alone.
void ResetConditions(MirrorConditions& conditions);

// Gives OsVersion (major + minor / 100) and returns the value for IsWindows95 (-1 or 0).
[[nodiscard]] std::int16_t ReadOsVersion(std::uint32_t versionValue, float& osVersion);

// Fills IsWindows95, OsVersion and LegacyCopy from the platform's version.
void applyPlatformVersion(MirrorConditions& conditions, const PlatformVersion& version);

} // namespace tarn
