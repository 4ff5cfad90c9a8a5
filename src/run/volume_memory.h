#pragma once

#include <string>
#include <vector>

namespace tarn {

struct Job;
struct Program;
struct Run;

// What the last run of a condition file that reached its end found of its folders' volumes, kept
// in the settings store (section "LastCompleteRun", keys named after the condition file's full
// path). A
// master volume, or a volume mounted below the master, that was there then and is not there now
// most often means an unplugged or unmounted drive whose empty mount point now stands for it;
// a backup that then lay on a volume of its own and now lies on the system's or the master's
// volume, a backup drive that is not mounted.
struct VolumeMemory {
    std::string masterFolder;
    std::string masterVolume;
    std::vector<std::string> masterMounts;   // on and below the master, relative to it ("." itself)
    std::string backupFolder;
    std::string backupVolume;
};

// The memory of the job's condition file (kept by its full path); empty folders when there is
// none. `now` is what the folders are on now.
[[nodiscard]] VolumeMemory recallVolumes(Program& program, const Job& job, const VolumeMemory& now);

// What the folders are on now.
[[nodiscard]] VolumeMemory currentVolumes(Run& run, const std::string& master,
                                          const std::string& backup);

void rememberVolumes(Program& program, const Job& job, const VolumeMemory& memory);

// Whether the last run of the condition file that began to write the backup ended in order: a
// power cut, a kill or a crash leaves its mark, "NAME.twc.unended" beside the condition file. Its
// copies may then have the master's time without its contents on the disk.
[[nodiscard]] bool lastRunLeftUnended(Program& program, const Job& job);

// Leaves the mark of a run begun, on the disk at once; false when it could not be saved.
[[nodiscard]] bool markRunBegun(Program& program, const Job& job);

// Takes the mark away: the run ended in order.
void markRunEnded(Program& program, const Job& job);

// The master folders below which nothing may be removed: the master itself when its volume is
// another than remembered, and each remembered mount point below it that is now a plain folder.
[[nodiscard]] std::vector<std::string> mastersNotAsRemembered(const VolumeMemory& then, const VolumeMemory& now);

// True when the backup folder was on another volume than now and now lies on the volume of the
// system's root or of the master.
[[nodiscard]] bool backupNotAsRemembered(const VolumeMemory& then, const VolumeMemory& now,
                                         const std::string& rootVolume);

} // namespace tarn
