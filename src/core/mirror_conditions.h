#pragma once

#include "core/date_time.h"
#include "platform/platform_version.h"

#include <cstdint>
#include <string>

namespace tarn {

// What a run does to the backup: Mirroring also removes what the master no longer has.
enum class JobMode {
    BackUp,
    Mirroring,
};

// Which master files are copied over an existing backup copy.
enum class Selection {
    NewerOnly,
    AllFiles,
};

// When the scheduler starts a run: every day at Time, or every Time (hours and minutes).
enum class Schedule {
    EveryDay,
    Interval,
};

// The settings of a run. What the condition file stores ("yes" and "no", the UpDate and
// DateMode numbers) is turned into these where the file is read, and back where it is written.
struct MirrorConditions {
    bool ExitAfterRun = false;         // with "/X": unattended, end after the start-up run
    bool CommandLineFile = false;      // a condition file was named on the command line
    bool TimerOn = false;
    Schedule DateMode = Schedule::EveryDay;
    std::string Time;                  // "hh:mm"
    DateTime NextRun{};
    std::int64_t NextRunSteady = 0;    // NextRun on the steady clock: the interval is counted on it
    JobMode MirrorMode = JobMode::BackUp;
    Selection AllFiles = Selection::NewerOnly;
    bool WriteReport = true;
    bool ChildDir = true;              // child folders are walked and created
    bool CheckSize = false;
    bool OnceForAll = false;
    bool IsWindows95 = false;
    float OsVersion = 0;
    bool UseTrashBox = false;
    bool LegacyCopy = false;
    bool MatchCase = false;
};

// Puts the fields a condition file can set back to their defaults; leaves the others alone.
void ResetConditions(MirrorConditions& conditions);

// Gives OsVersion (major + minor / 100) and returns whether the version is of the Windows 95
// family.
[[nodiscard]] bool ReadOsVersion(std::uint32_t versionValue, float& osVersion);

// Fills IsWindows95, OsVersion and LegacyCopy from the platform's version.
void applyPlatformVersion(MirrorConditions& conditions, const PlatformVersion& version);

} // namespace tarn
