#pragma once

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

// The conditions a condition file holds. What it stores ("yes" and "no", the UpDate and
// DateMode numbers) is turned into these where the file is read, and back where it is written.
struct MirrorConditions {
    bool TimerOn = false;
    Schedule DateMode = Schedule::EveryDay;
    std::string Time;                  // "hh:mm"
    JobMode MirrorMode = JobMode::BackUp;
    Selection AllFiles = Selection::NewerOnly;
    bool WriteReport = true;
    bool ChildDir = true;              // child folders are walked and created
    bool CheckSize = false;
    bool OnceForAll = false;
    bool UseTrashBox = false;
    bool MatchCase = false;
};

// Puts the fields a condition file can set back to their defaults, all but Time: a file without
// a Time line leaves the time that is shown as it is.
void ResetConditions(MirrorConditions& conditions);

} // namespace tarn
