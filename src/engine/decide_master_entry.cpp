#include "engine/decide_master_entry.h"

#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "job/job.h"
#include "job/path_text.h"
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

bool isSwapFile(const std::string& masterPath)
{
    const std::string upper = upperAscii(masterPath);
    return upper.find("WIN386.SWP") != std::string::npos
           || upper.find("PAGEFILE.SYS") != std::string::npos;
}

std::string_view lastName(const std::string& path)
{
    const std::size_t slash = path.rfind(kSeparator);
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

int createBackupFolder(Job& job, const std::string& masterPath, const std::string& backupPath)
{
    // The master folder's bits and, run as root, its owner.
    const Status created = job.fs.createFolderLike(backupPath, masterPath);
    if (!created.ok()) {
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

std::uint32_t CopyMasterFile(Job& job, const std::string& masterPath, const std::string& backupPath,
                             std::int16_t legacyCopy)
{
    return copyMasterFileWithCause(job, masterPath, backupPath, legacyCopy).code;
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
    const ChangeClass change = classifyForRun(master, backup, job);
    if (change == ChangeClass::None)
        return 0;

    if (!master.isFolder()) {
        const std::string text = changeText(job, change, backupPath, master, backup);
        if (isSwapFile(masterPath)) {
            WriteReportEntry(job, ReportSkipped, text, writeReport);
            return 0;
        }
        if (job.beforeBackupWrite)
            job.beforeBackupWrite();
        if (job.copies != nullptr && master.Kind == EntryKind::File && job.conditions.LegacyCopy == 0) {
            // Made beside the walk; its line comes in its turn, and a failure counts then.
            job.copies->start(job, QueuedCopy{masterPath, backupPath, master.Kind, reportKindOf(change), text,
                                              master.Size});
            return 0;
        }
        const SystemError failure =
            copyMasterFileWithCause(job, masterPath, backupPath, job.conditions.LegacyCopy, master.Kind);
        if (!failure.failed()) {
            WriteReportEntry(job, reportKindOf(change), text, writeReport);
            return 0;
        }
        return reportFailure(job, ReportError, failureText(backupPath, failure));
    }
    if (job.conditions.ChildDir == -1) {
        if (job.beforeBackupWrite)
            job.beforeBackupWrite();
        return createBackupFolder(job, masterPath, backupPath);
    }
    return 0;
}

} // namespace tarn
