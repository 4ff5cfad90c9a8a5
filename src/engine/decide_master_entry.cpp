#include "engine/decide_master_entry.h"

#include "core/job.h"
#include "core/path_text.h"
#include "engine/attributes_not_stored.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "platform/passed_over_names.h"
#include "report/report_writer.h"

#include <algorithm>

namespace tarn {

namespace {

constexpr std::uint32_t kHiddenSystemReadOnly = AttributeReadOnly | AttributeHidden | AttributeSystem;

std::int16_t reportKindOf(ChangeClass change)
{
    switch (change) {
    case ChangeClass::NewFile:
        return ReportNewFile;
    case ChangeClass::UpDateFile:
        return ReportUpDateFile;
    case ChangeClass::Size:
        return ReportSize;
    case ChangeClass::AllFiles:
        return ReportAllFiles;
    case ChangeClass::None:
        break;
    }
    return ReportSkipped;
}

std::string changeText(const Job& job, ChangeClass change, const std::string& backupPath,
                       const FileInfo& master, const FileInfo& backup)
{
    switch (change) {
    case ChangeClass::UpDateFile:
    case ChangeClass::AllFiles:
        return backupPath + "  " + generalDateTimeText(backup.Modified, job.formats) + " -> "
               + generalDateTimeText(master.Modified, job.formats);
    case ChangeClass::Size:
        return backupPath + "  " + std::to_string(backup.Size) + "byte -> "
               + std::to_string(master.Size) + "byte";
    case ChangeClass::NewFile:
    case ChangeClass::None:
        break;
    }
    return backupPath;
}

std::string_view lastName(const std::string& path)
{
    const std::size_t slash = path.rfind(kSeparator);
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

// A folder, looked up without following a link: a link or a file where the folder should be
// stays in the way.
bool isFolderNow(Job& job, const std::string& path)
{
    const Result<EntryStat> found = job.fs.lookup(path);
    return found.ok() && found.value().kind == EntryKind::Folder;
}

int createBackupFolder(Job& job, const std::string& masterPath, const std::string& backupPath)
{
    // The master folder's bits and, run as root, its owner.
    job.beginBackupWrite();
    const Status created = job.fs.createFolderLike(backupPath, masterPath);
    if (!created.ok() && created.error().code == ErrorAlreadyExists && isFolderNow(job, backupPath)) {
        // Another run made it since the survey: the walk goes into it, and what the survey read
        // (nothing there) no longer tells what it holds.
        job.kept.backupChanged.insert(backupPath);
        return 0;
    }
    if (!created.ok() && !noteAttributesNotStored(job, backupPath, created.error())) {
        return reportFailure(job, ReportError,
                             backupPath + "(Code:" + std::to_string(created.error().code)
                                 + " Couldn't Create Directory )");
    }
    WriteReportEntry(job, ReportMakeDirectory, backupPath, job.conditions.WriteReport);
    return 0;
}

// A master time the backup volume cannot keep is compared as the nearest time it can: the copy
// made with it carries that time, and is not copied again on every run. FAT's limits are in
// local time, so near them a day either way counts as the same.
ChangeClass classifyAgainstStorable(const FileInfo& master, const FileInfo& backup, const Job& job,
                                    const MirrorConditions& conditions)
{
    if (!job.backupTimeLimits || !backup.exists())
        return classifyChange(master, backup, conditions, job.backupTimeGranularity);
    constexpr int kDaySeconds = 86'400;
    const TimeRange& limits = *job.backupTimeLimits;
    FileInfo storable = master;
    storable.ModifiedSeconds = std::clamp(master.ModifiedSeconds, limits.earliest, limits.latest);
    const bool clamped = storable.ModifiedSeconds != master.ModifiedSeconds;
    const int step = clamped && job.backupTimeGranularity == 2 ? kDaySeconds : job.backupTimeGranularity;
    return classifyChange(storable, backup, conditions, step);
}

// After a run that did not reach its end, a copy with the master's time may lack its contents:
// sizes are compared too, whatever CheckSize says.
ChangeClass classifyForRun(const FileInfo& master, const FileInfo& backup, const Job& job)
{
    const ChangeClass change = classifyAgainstStorable(master, backup, job, job.conditions);
    if (change != ChangeClass::None || !job.sizesCompared || !backup.exists() || master.Size == backup.Size)
        return change;
    MirrorConditions sizesToo = job.conditions;
    sizesToo.CheckSize = -1;
    return classifyAgainstStorable(master, backup, job, sizesToo);
}

// Where the backup volume keeps no time of a link's own, a backup link carries the time of its
// copy: it stands for the master's link while it names the same target. Where a target cannot be
// read (some sshfs servers refuse it), the time of the copy is taken as it is: the link is copied
// again once the master's is newer than that.
ChangeClass classifyLinkByTarget(Job& job, const std::string& masterPath, const std::string& backupPath,
                                 const FileInfo& master, const FileInfo& backup, ChangeClass byTime)
{
    const ChangeClass differs = byTime != ChangeClass::None ? byTime : ChangeClass::UpDateFile;
    if (master.Size != backup.Size)
        return differs;
    Result<std::string> masterTarget = job.fs.readLinkTarget(masterPath);
    Result<std::string> backupTarget = job.fs.readLinkTarget(backupPath);
    if (masterTarget.ok() && backupTarget.ok())
        return masterTarget.value() == backupTarget.value() ? ChangeClass::None : differs;
    return byTime == ChangeClass::UpDateFile ? byTime : ChangeClass::None;
}

// Said once a run, at the first link copied where links keep neither owner nor time.
void tellLinkTimesNotKept(Job& job, const std::string& backupPath)
{
    if (job.backupLinksKeepTimes || job.linkTimesTold)
        return;
    job.linkTimesTold = true;
    WriteReportEntry(job, ReportAttribute,
                     backupPath + "(Links copied to this volume get neither owner nor time: its server would "
                                  "set them on the file a link names. Its links are compared by their target)",
                     job.conditions.WriteReport);
}

} // namespace

TimeOrder compareModified(std::int64_t masterSeconds, std::int64_t backupSeconds,
                          int granularitySeconds)
{
    const std::int64_t difference = masterSeconds - backupSeconds;
    const std::int64_t step = granularitySeconds > 1 ? granularitySeconds : 1;
    if (difference >= step)
        return TimeOrder::Later;
    if (difference <= -step)
        return TimeOrder::Earlier;
    return TimeOrder::Equal;
}

ChangeClass classifyChange(const FileInfo& master, const FileInfo& backup,
                           const MirrorConditions& conditions, int granularitySeconds)
{
    if (!backup.exists())
        return ChangeClass::NewFile;
    if (master.isFolder())
        return ChangeClass::None;
    switch (compareModified(master.ModifiedSeconds, backup.ModifiedSeconds, granularitySeconds)) {
    case TimeOrder::Later:
        return ChangeClass::UpDateFile;
    case TimeOrder::Equal:
        return conditions.CheckSize != 0 && master.Size != backup.Size ? ChangeClass::Size
                                                                      : ChangeClass::None;
    case TimeOrder::Earlier:
        return conditions.AllFiles == 1 ? ChangeClass::AllFiles : ChangeClass::None;
    }
    return ChangeClass::None;
}

namespace {

Result<EntryStat> lookUpBackupEntry(Job& job, const std::string& path, FolderHandle* folder, KnownBackupEntry known)
{
    if (known.known) {
        if (known.stat == nullptr)
            return SystemError{ErrorFileNotFound, 0};
        return *known.stat;
    }
    return folder != nullptr ? job.fs.lookupIn(*folder, lastName(path)) : job.fs.lookup(path);
}

} // namespace

FileInfo ReadBackupEntry(Job& job, const std::string& path, FolderHandle* folder, KnownBackupEntry known)
{
    Result<EntryStat> found = lookUpBackupEntry(job, path, folder, known);
    if (!found.ok())
        return FileInfo{};
    const std::string_view name = lastName(path);
    if (std::optional<FileInfo> info = fileInfoOf(name, found.value()))
        return *info;
    // The time cannot be shown as a local date: keep what was read, with the zero date-time.
    FileInfo info;
    info.Attributes = attributesOf(name, found.value());
    info.Size = found.value().kind == EntryKind::Folder ? 0 : found.value().size;
    info.ModifiedSeconds = found.value().modifiedSeconds;
    info.Kind = found.value().kind;
    info.Mode = found.value().mode;
    WriteReportEntry(job, ReportError,
                     path + "(Code:" + std::to_string(ErrorInvalidParameter) + " File Time Culc Error)",
                     job.conditions.WriteReport);
    return info;
}

SystemError copyMasterFileWithCause(Job& job, const std::string& masterPath,
                                    const std::string& backupPath, std::int16_t legacyCopy,
                                    std::optional<EntryKind> masterKind)
{
    if (legacyCopy != 0) {
        // The plain copy call refuses to replace a read-only, hidden or system file.
        Result<EntryStat> target = job.fs.lookup(backupPath);
        const bool missing = !target.ok()
                             && (target.error().code == ErrorFileNotFound
                                 || target.error().code == ErrorPathNotFound);
        if (!target.ok() && !missing)
            return target.error();
        if (target.ok()
            && (attributesOf(lastName(backupPath), target.value()) & kHiddenSystemReadOnly) != 0)
            (void)job.fs.setMode(backupPath, target.value().mode | 0200);
    }
    // The copy itself reports a master file that vanished since it was listed; no lookup first.
    const Status copied = masterKind ? job.fs.copyFileOfKind(masterPath, backupPath, *masterKind)
                                     : job.fs.copyFile(masterPath, backupPath);
    return copied.error();
}

std::optional<ChangeLine> lineOfWrittenFile(const Job& job, const std::string& masterPath,
                                            const std::string& backupPath, const FileInfo& master,
                                            const FileInfo& backup)
{
    if (master.Kind != EntryKind::File || hasLostCharacter(masterPath, job.state.Platform)
        || isSwapFileName(lastName(masterPath)) || (backup.exists() && !sameEntryKind(backup.Kind, master.Kind)))
        return std::nullopt;
    ChangeClass change = classifyForRun(master, backup, job);
    const bool upToDate = change == ChangeClass::None;
    if (upToDate) {
        if (master.Size != backup.Size
            || compareModified(master.ModifiedSeconds, backup.ModifiedSeconds, job.backupTimeGranularity)
                   != TimeOrder::Equal)
            return std::nullopt;
        change = ChangeClass::UpDateFile;
    }
    return ChangeLine{reportKindOf(change), changeText(job, change, backupPath, master, backup), upToDate};
}

int DecideMasterEntry(Job& job, const std::string& masterPath, const std::string& backupPath,
                      const FileInfo& master, FolderHandle* backupFolder, bool* mayDescend,
                      KnownBackupEntry known)
{
    if (mayDescend != nullptr)
        *mayDescend = true;
    const std::int16_t writeReport = job.conditions.WriteReport;
    if (hasLostCharacter(masterPath, job.state.Platform) || master.Kind == EntryKind::Special) {
        WriteReportEntry(job, ReportSkipped, masterPath, writeReport);
        return 0;
    }
    const FileInfo backup = ReadBackupEntry(job, backupPath, backupFolder, known);
    if (backup.exists() && !sameEntryKind(backup.Kind, master.Kind)) {
        // Mirroring has removed such an entry before, unless its removal failed or was held
        // back; Back Up never replaces it.
        if (mayDescend != nullptr)
            *mayDescend = false;
        return reportFailure(job, ReportError, kindMismatchText(backupPath, backup.Kind, master.Kind));
    }
    ChangeClass change = classifyForRun(master, backup, job);
    if (master.Kind == EntryKind::Link && backup.exists() && !job.backupLinksKeepTimes)
        change = classifyLinkByTarget(job, masterPath, backupPath, master, backup, change);
    if (change == ChangeClass::None)
        return 0;

    if (!master.isFolder()) {
        const std::string text = changeText(job, change, backupPath, master, backup);
        if (isSwapFileName(lastName(masterPath))) {
            WriteReportEntry(job, ReportSkipped, text, writeReport);
            return 0;
        }
        job.beginBackupWrite();
        if (job.copies != nullptr && master.Kind == EntryKind::File && job.conditions.LegacyCopy == 0) {
            // Made beside the walk; its line comes in its turn, and a failure counts then.
            job.copies->start(job, QueuedCopy{masterPath, backupPath, master.Kind, reportKindOf(change), text,
                                              master.Size});
            return 0;
        }
        const SystemError failure =
            copyMasterFileWithCause(job, masterPath, backupPath, job.conditions.LegacyCopy, master.Kind);
        if (!failure.failed() || noteAttributesNotStored(job, backupPath, failure)) {
            WriteReportEntry(job, reportKindOf(change), text, writeReport);
            if (master.Kind == EntryKind::Link)
                tellLinkTimesNotKept(job, backupPath);
            return 0;
        }
        return reportFailure(job, ReportError, failureText(backupPath, failure));
    }
    if (job.conditions.ChildDir == -1)
        return createBackupFolder(job, masterPath, backupPath);
    return 0;
}

} // namespace tarn
