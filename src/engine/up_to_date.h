#pragma once

#include "core/file_info.h"
#include "core/mirror_conditions.h"
#include "platform/entry_stat.h"
#include "platform/file_system.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tarn {

struct Run;

// The one rule for "is this backup entry up to date with its master". The real run, the
// simulation, the restore batch and the read-ahead all ask it, so that a dry run predicts what
// the run then copies.

// What the backup volume keeps of a modification time: the step (2 seconds on FAT) and the
// range of times it can store, where it has one.
struct BackupTimes {
    int granularitySeconds = 1;
    std::optional<TimeRange> limits;
};

// Those of the run in progress.
[[nodiscard]] BackupTimes backupTimesOf(const Run& run);

// The two facts of an entry the rule looks at.
struct SizeAndTime {
    std::int64_t size = -1;   // -1: no such entry
    std::int64_t modifiedSeconds = 0;
};

[[nodiscard]] inline SizeAndTime sizeAndTimeOf(const FileInfo& info)
{
    return {info.Size, info.ModifiedSeconds};
}

// How the master's time stands against the backup's. Times are compared as instants; within
// `granularitySeconds` they count as equal.
enum class TimeOrder : std::uint8_t {
    Earlier,
    Equal,
    Later,
};
[[nodiscard]] TimeOrder compareModified(std::int64_t masterSeconds, std::int64_t backupSeconds,
                                        int granularitySeconds);

// The same with the master's time taken as the backup volume would keep it: a time out of its
// range as the nearest one it can store (FAT keeps its range in local time, so there a time within
// a day of that one counts as equal).
[[nodiscard]] TimeOrder compareStorable(std::int64_t masterSeconds, std::int64_t backupSeconds,
                                        const BackupTimes& times);

// How a master file stands against its backup counterpart, its time compared as compareStorable
// does. Sizes count only at equal times.
enum class BackupDifference : std::uint8_t {
    Missing,      // no counterpart
    Newer,        // the master was modified later
    Older,        // earlier
    SizeDiffers,  // at the same time, with another size
    Same,         // same time and size
};
[[nodiscard]] BackupDifference differenceFromBackup(SizeAndTime master, SizeAndTime backup,
                                                    const BackupTimes& times);

enum class ChangeClass : std::uint8_t {
    None,        // nothing to copy
    NewFile,     // no counterpart on the backup
    UpDateFile,  // the master is newer
    Size,        // same time, another size (only with CheckSize)
    AllFiles,    // the master is older (only with All Files)
};

// The conditions of a run that decide what is copied.
struct CopyConditions {
    bool allFiles = false;    // older master files are copied too
    bool checkSize = false;   // at equal times, another size is copied
};

// Those of a condition file (only All Files selects older files). After a run that did not
// reach its end (`sizesCompared`), a copy with the master's time may lack its contents, so sizes
// are compared whatever CheckSize says.
[[nodiscard]] CopyConditions copyConditionsOf(const MirrorConditions& conditions, bool sizesCompared);
// Those of the run in progress.
[[nodiscard]] CopyConditions copyConditionsOf(const Run& run);

// What a run does with a master file (or link) whose counterpart is `backup`.
[[nodiscard]] ChangeClass fileChangeNeeded(SizeAndTime master, SizeAndTime backup,
                                           const CopyConditions& conditions, const BackupTimes& times);

// The same for any master entry: an existing folder needs nothing, a missing one is new.
[[nodiscard]] ChangeClass changeNeeded(const FileInfo& master, const FileInfo& backup,
                                       const CopyConditions& conditions, const BackupTimes& times);

// The rule as the read-ahead asks it (TreeReadAhead::LikelyCopied): a master file that a run with
// the job's conditions and backup volume would copy, against its backup twin (null where there is
// none). Takes them now, so that the reader's thread reads nothing of the job.
[[nodiscard]] std::function<bool(const EntryStat& master, const EntryStat* backup)>
likelyCopiedBy(const Run& run);

} // namespace tarn
