/*
 * Decides whether a master entry must be copied over its backup twin, from existence, size and
 * modification time. changeNeeded settles missing entries and folders, then hands the rest to
 * fileChangeNeeded, which turns the result of differenceFromBackup into a ChangeClass under the
 * two copy conditions. Times pass through compareStorable, which fits the master's time to the
 * volume's range, and then compareModified, which applies the step. Nothing here keeps state, so
 * equal inputs give equal answers.
 */
#include "engine/up_to_date.h"

#include "core/job.h"

#include <algorithm>

namespace tarn {

BackupTimes backupTimesOf(const Job& job)
{
    return {job.backupTimeGranularity, job.backupTimeLimits};
}

CopyConditions copyConditionsOf(const MirrorConditions& conditions, bool sizesCompared)
{
    return {conditions.AllFiles == Selection::AllFiles, conditions.CheckSize || sizesCompared};
}

CopyConditions copyConditionsOf(const Job& job)
{
    return copyConditionsOf(job.conditions, job.sizesCompared);
}

TimeOrder compareModified(std::int64_t masterSeconds, std::int64_t backupSeconds,
                          int granularitySeconds)
{
    const std::int64_t difference = masterSeconds - backupSeconds;
    // A step below 1 is raised to 1: with 0, two identical times would pass the first test and
    // count as Later. A difference of exactly one step is already unequal: with step 2, 101
    // against 100 is Equal and 102 against 100 is Later.
    const std::int64_t step = granularitySeconds > 1 ? granularitySeconds : 1;
    if (difference >= step)
        return TimeOrder::Later;
    if (difference <= -step)
        return TimeOrder::Earlier;
    return TimeOrder::Equal;
}

TimeOrder compareStorable(std::int64_t masterSeconds, std::int64_t backupSeconds, const BackupTimes& times)
{
    // A copy made of a time the volume cannot keep carries the nearest it can, and is not
    // copied again on every run. FAT's limits are in local time, so near them a day either way
    // counts as the same.
    constexpr int kDaySeconds = 86'400;
    std::int64_t storable = masterSeconds;
    if (times.limits)
        storable = std::clamp(storable, times.limits->earliest, times.limits->latest);
    const bool clamped = storable != masterSeconds;
    // The day's tolerance needs both a clamped time and a 2-second step. With a latest of
    // 1,000,000, a master at 1,500,000 is compared as 1,000,000, so a backup at 950,000 is Equal
    // (50,000 is under 86,400).
    const int step = clamped && times.granularitySeconds == 2 ? kDaySeconds : times.granularitySeconds;
    return compareModified(storable, backupSeconds, step);
}

BackupDifference differenceFromBackup(SizeAndTime master, SizeAndTime backup, const BackupTimes& times)
{
    // Tested before the times, because a missing entry carries time 0, which would compare like a
    // real one. An empty file has size 0 and counts as present.
    if (backup.size < 0)
        return BackupDifference::Missing;
    switch (compareStorable(master.modifiedSeconds, backup.modifiedSeconds, times)) {
    case TimeOrder::Later:
        return BackupDifference::Newer;
    case TimeOrder::Equal:
        return master.size == backup.size ? BackupDifference::Same : BackupDifference::SizeDiffers;
    case TimeOrder::Earlier:
        return BackupDifference::Older;
    }
    return BackupDifference::Same;
}

ChangeClass fileChangeNeeded(SizeAndTime master, SizeAndTime backup, const CopyConditions& conditions,
                             const BackupTimes& times)
{
    switch (differenceFromBackup(master, backup, times)) {
    case BackupDifference::Missing:
        return ChangeClass::NewFile;
    case BackupDifference::Newer:
        return ChangeClass::UpDateFile;
    case BackupDifference::Older:
        // Sizes play no part here: without allFiles an older master stays uncopied even if
        // checkSize is set and the sizes differ.
        return conditions.allFiles ? ChangeClass::AllFiles : ChangeClass::None;
    case BackupDifference::SizeDiffers:
        return conditions.checkSize ? ChangeClass::Size : ChangeClass::None;
    case BackupDifference::Same:
        break;
    }
    return ChangeClass::None;
}

ChangeClass changeNeeded(const FileInfo& master, const FileInfo& backup, const CopyConditions& conditions,
                         const BackupTimes& times)
{
    if (!backup.exists())
        return ChangeClass::NewFile;
    // Comes after the existence test, so that a missing folder is still reported as NewFile.
    if (master.isFolder())
        return ChangeClass::None;
    return fileChangeNeeded(sizeAndTimeOf(master), sizeAndTimeOf(backup), conditions, times);
}

std::function<bool(const EntryStat& master, const EntryStat* backup)> likelyCopiedBy(const Job& job)
{
    return [conditions = copyConditionsOf(job), times = backupTimesOf(job)](const EntryStat& master,
                                                                            const EntryStat* backup) {
        // A null twin becomes the default size of -1, which yields Missing, then NewFile, and so
        // true.
        const SizeAndTime twin = backup != nullptr ? SizeAndTime{backup->size, backup->modifiedSeconds} : SizeAndTime{};
        return fileChangeNeeded({master.size, master.modifiedSeconds}, twin, conditions, times) != ChangeClass::None;
    };
}

} // namespace tarn
