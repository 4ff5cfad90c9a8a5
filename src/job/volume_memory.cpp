/*
 * Keeps in the settings store, for each condition file, the volumes and mounts its folders had at
 * the last complete run, and compares them with the present ones. RunMirrorJob recalls the old
 * record before the survey and writes the new one only after a run that reached its end with
 * nothing held back. Without a store the recalled record is empty, and both comparisons then find
 * no difference. A separate mark under the same section tells whether the last run was ended.
 */
#include "job/volume_memory.h"

#include "job/job.h"
#include "platform/settings_store.h"

#include <algorithm>

namespace tarn {

namespace {

constexpr std::string_view kSection = "LastCompleteRun";

// Runs without a condition file share one memory.
std::string keyOf(const Job& job, const char* field)
{
    const std::string& name = job.state.ConditionFileName;
    return (name.empty() ? std::string("(no file)") : name) + "." + field;
}

// Empty lines are dropped: "a\n\nb" gives "a" and "b". An entry that must survive storing
// therefore cannot be an empty string.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

VolumeMemory recallVolumes(Job& job)
{
    VolumeMemory memory;
    if (job.settings == nullptr)
        return memory;
    SettingsStore& store = *job.settings;
    memory.masterFolder = store.read(kSection, keyOf(job, "MasterFolder"), "");
    memory.masterVolume = store.read(kSection, keyOf(job, "MasterVolume"), "");
    memory.masterMounts = splitLines(store.read(kSection, keyOf(job, "MasterMounts"), ""));
    memory.backupFolder = store.read(kSection, keyOf(job, "BackupFolder"), "");
    memory.backupVolume = store.read(kSection, keyOf(job, "BackupVolume"), "");
    return memory;
}

// Reads job.guard.masterMounts, which must be filled before the call.
VolumeMemory currentVolumes(Job& job, const std::string& master, const std::string& backup)
{
    VolumeMemory now;
    now.masterFolder = master;
    now.masterVolume = job.fs.volumeKey(master);
    for (const MountedFolder& mount : job.guard.masterMounts) {
        // Mounts are kept relative to the master: below "/data", "/data/usb" becomes "/usb". The
        // master itself being a mount point leaves nothing, and is stored as "." because
        // splitLines would lose an empty line. The min keeps substr from throwing on a shorter
        // mount point.
        const std::string below = mount.mountPoint.substr(std::min(master.size(), mount.mountPoint.size()));
        now.masterMounts.push_back(below.empty() ? "." : below);
    }
    now.backupFolder = backup;
    now.backupVolume = job.fs.volumeKey(backup);
    return now;
}

void rememberVolumes(Job& job, const VolumeMemory& memory)
{
    // With the master's volume unknown, the earlier record is kept instead of being overwritten.
    if (job.settings == nullptr || memory.masterVolume.empty())
        return;
    SettingsStore& store = *job.settings;
    store.write(kSection, keyOf(job, "MasterFolder"), memory.masterFolder);
    store.write(kSection, keyOf(job, "MasterVolume"), memory.masterVolume);
    store.write(kSection, keyOf(job, "MasterMounts"), joinLines(memory.masterMounts));
    store.write(kSection, keyOf(job, "BackupFolder"), memory.backupFolder);
    store.write(kSection, keyOf(job, "BackupVolume"), memory.backupVolume);
}

namespace {

constexpr std::string_view kBegun = "begun, not ended";
constexpr std::string_view kEnded = "ended";

} // namespace

bool lastRunLeftUnended(Job& job)
{
    // A missing mark reads as ended, so a first run is not taken for a broken one.
    return job.settings != nullptr && job.settings->read(kSection, keyOf(job, "LastRun"), kEnded) == kBegun;
}

// False means the mark could not be synced to the store; having no store counts as success.
bool markRunBegun(Job& job)
{
    if (job.settings == nullptr)
        return true;
    job.settings->write(kSection, keyOf(job, "LastRun"), kBegun);
    return job.settings->sync();
}

void markRunEnded(Job& job)
{
    if (job.settings != nullptr)
        job.settings->write(kSection, keyOf(job, "LastRun"), kEnded);
}

// Gives the master folders below which removals are to be held. A first run or a changed master
// folder has nothing to compare and holds nothing; a different volume holds the whole master.
// Otherwise each remembered mount now absent is held: "/usb" missing below "/data" gives
// "/data/usb". New mounts are ignored.
std::vector<std::string> mastersNotAsRemembered(const VolumeMemory& then, const VolumeMemory& now)
{
    if (then.masterFolder.empty() || then.masterFolder != now.masterFolder)
        return {};
    if (then.masterVolume != now.masterVolume)
        return {now.masterFolder};
    std::vector<std::string> held;
    for (const std::string& mount : then.masterMounts) {
        if (std::find(now.masterMounts.begin(), now.masterMounts.end(), mount) == now.masterMounts.end())
            held.push_back(mount == "." ? now.masterFolder : now.masterFolder + mount);
    }
    return held;
}

// A changed volume alone is not enough: a backup now on another separate drive passes. It is true
// only when the folder has moved to the root volume or to the master's, as an empty mount point
// would show. An unknown present volume gives false.
bool backupNotAsRemembered(const VolumeMemory& then, const VolumeMemory& now, const std::string& rootVolume)
{
    if (then.backupFolder.empty() || then.backupFolder != now.backupFolder || now.backupVolume.empty()
        || then.backupVolume == now.backupVolume)
        return false;
    return now.backupVolume == rootVolume || now.backupVolume == now.masterVolume;
}

} // namespace tarn
