#include "engine/decide_master_entry.h"

#include "core/path_text.h"
#include "core/run.h"
#include "core/run_trees.h"
#include "engine/attributes_not_stored.h"
#include "engine/entry_line.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "platform/passed_over_names.h"

namespace tarn {

namespace {

// If the backup file has one of these, the legacy path of copyMasterFileWithCause adds write
// permission before it copies.
constexpr std::uint32_t kHiddenSystemReadOnly = AttributeReadOnly | AttributeHidden | AttributeSystem;

ReportKind reportKindOf(ChangeClass change)
{
    switch (change) {
    case ChangeClass::NewFile:
        return ReportKind::NewFile;
    case ChangeClass::UpDateFile:
        return ReportKind::UpDateFile;
    case ChangeClass::Size:
        return ReportKind::Size;
    case ChangeClass::AllFiles:
        return ReportKind::AllFiles;
    case ChangeClass::None:
        break;
    }
    return ReportKind::Skipped;
}

std::string changeText(const Run& run, ChangeClass change, const std::string& backupPath,
                       const FileInfo& master, const FileInfo& backup)
{
    switch (change) {
    case ChangeClass::UpDateFile:
    case ChangeClass::AllFiles:
        return backupPath + "  " + generalDateTimeText(backup.Modified, run.program.formats) +
               " -> " + generalDateTimeText(master.Modified, run.program.formats);
    case ChangeClass::Size:
        return backupPath + "  " + std::to_string(backup.Size) + "byte -> "
               + std::to_string(master.Size) + "byte";
    case ChangeClass::NewFile:
    case ChangeClass::None:
        break;
    }
    return backupPath;
}

// The view points into `path`, which must outlive it.
std::string_view lastName(const std::string& path)
{
    const std::size_t slash = path.rfind(kSeparator);
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

// A folder, looked up without following a link: a link or a file where the folder should be
// stays in the way.
bool isFolderNow(Run& run, const std::string& path)
{
    const Result<EntryStat> found = run.backupTree->lookup(inBackup(run, path));
    return found.ok() && found.value().kind == EntryKind::Folder;
}

int createBackupFolder(Run& run, const std::string& masterPath, const std::string& backupPath,
                       std::unordered_set<std::string>* changedFolders)
{
    // The master folder's bits and, run as root, its owner.
    run.beginBackupWrite();
    const Status created =
        run.backupTree->createFolderLike(inBackup(run, backupPath), *run.masterTree, inMaster(run, masterPath));
    if (!created.ok() && created.error().code == ErrorAlreadyExists &&
        isFolderNow(run, backupPath)) {
        // Another run made it since the survey: the walk goes into it, and what the survey read
        // (nothing there) no longer tells what it holds.
        if (changedFolders != nullptr)
            changedFolders->insert(backupPath);
        return 0;
    }
    if (!created.ok() && !noteAttributesNotStored(run, backupPath, created.error())) {
        return reportFailure(run, ReportKind::Error,
                             backupPath + "(Code:" + std::to_string(created.error().code) +
                                 " Couldn't Create Directory )");
    }
    writeEntryLine(run, ReportKind::MakeDirectory, backupPath, run.job.conditions.WriteReport);
    return 0;
}

// The one rule, with the run's conditions and its backup volume's times.
ChangeClass classifyForRun(const FileInfo& master, const FileInfo& backup, const Run& run)
{
    return changeNeeded(master, backup, copyConditionsOf(run), backupTimesOf(run));
}

// Where the backup volume keeps no time of a link's own, a backup link carries the time of its
// copy: it stands for the master's link while it names the same target. Where a target cannot be
// read (some sshfs servers refuse it), the time of the copy is taken as it is: the link is copied
// again once the master's is newer than that.
ChangeClass classifyLinkByTarget(Run& run, const std::string& masterPath,
                                 const std::string& backupPath, const FileInfo& master,
                                 const FileInfo& backup, ChangeClass byTime)
{
    const ChangeClass differs = byTime != ChangeClass::None ? byTime : ChangeClass::UpDateFile;
    if (master.Size != backup.Size)
        return differs;
    Result<std::string> masterTarget = run.masterTree->readLinkTarget(inMaster(run, masterPath));
    Result<std::string> backupTarget = run.backupTree->readLinkTarget(inBackup(run, backupPath));
    if (masterTarget.ok() && backupTarget.ok())
        return masterTarget.value() == backupTarget.value() ? ChangeClass::None : differs;
    return byTime == ChangeClass::UpDateFile ? byTime : ChangeClass::None;
}

// Said once a run, at the first link copied where links keep neither owner nor time.
void tellLinkTimesNotKept(Run& run, const std::string& backupPath)
{
    if (run.backupLinksKeepTimes || run.linkTimesTold)
        return;
    run.linkTimesTold = true;
    writeEntryLine(
        run, ReportKind::Attribute,
        backupPath + "(Links copied to this volume get neither owner nor time: its server would "
                     "set them on the file a link names. Its links are compared by their target)",
        run.job.conditions.WriteReport);
}

} // namespace

namespace {

Result<EntryStat> lookUpBackupEntry(Run& run, const std::string& path, FolderHandle* folder,
                                    KnownBackupEntry known)
{
    if (known.known) {
        if (known.stat == nullptr)
            return SystemError{ErrorFileNotFound, 0};
        return *known.stat;
    }
    return folder != nullptr ? run.backupTree->lookupIn(*folder, lastName(path))
                             : run.backupTree->lookup(inBackup(run, path));
}

} // namespace

FileInfo ReadBackupEntry(Run& run, const std::string& path, FolderHandle* folder,
                         KnownBackupEntry known)
{
    Result<EntryStat> found = lookUpBackupEntry(run, path, folder, known);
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
    writeEntryLine(run, ReportKind::Error,
                     path + "(Code:" + std::to_string(ErrorInvalidParameter) +
                         " File Time Culc Error)",
                     run.job.conditions.WriteReport);
    return info;
}

SystemError copyMasterFileWithCause(Run& run, const std::string& masterPath,
                                    const std::string& backupPath, bool legacyCopy,
                                    std::optional<EntryKind> masterKind)
{
    if (legacyCopy) {
        // The plain copy call refuses to replace a read-only, hidden or system file.
        Result<EntryStat> target = run.backupTree->lookup(inBackup(run, backupPath));
        const bool missing = !target.ok()
                             && (target.error().code == ErrorFileNotFound
                                 || target.error().code == ErrorPathNotFound);
        if (!target.ok() && !missing)
            return target.error();
        if (target.ok()
            && (attributesOf(lastName(backupPath), target.value()) & kHiddenSystemReadOnly) != 0)
            (void)run.backupTree->setMode(inBackup(run, backupPath), target.value().mode | 0200);
    }
    // The copy itself reports a master file that vanished since it was listed; no lookup first.
    const std::string_view from = inMaster(run, masterPath);
    const std::string_view to = inBackup(run, backupPath);
    const Status copied = masterKind ? run.backupTree->copyFileOfKind(*run.masterTree, from, to, *masterKind)
                                     : run.backupTree->copyFile(*run.masterTree, from, to);
    return copied.error();
}

std::optional<ChangeLine> lineOfWrittenFile(const Run& run, const std::string& masterPath,
                                            const std::string& backupPath, const FileInfo& master,
                                            const FileInfo& backup)
{
    if (master.Kind != EntryKind::File || hasLostCharacter(masterPath, run.program.Platform) ||
        isSwapFileName(lastName(masterPath)) ||
        (backup.exists() && !sameEntryKind(backup.Kind, master.Kind)))
        return std::nullopt;
    ChangeClass change = classifyForRun(master, backup, run);
    const bool upToDate = change == ChangeClass::None;
    if (upToDate) {
        if (differenceFromBackup(sizeAndTimeOf(master), sizeAndTimeOf(backup),
                                 backupTimesOf(run)) != BackupDifference::Same)
            return std::nullopt;
        change = ChangeClass::UpDateFile;
    }
    return ChangeLine{reportKindOf(change), changeText(run, change, backupPath, master, backup),
                      upToDate};
}

int DecideMasterEntry(Run& run, const std::string& masterPath, const std::string& backupPath,
                      const FileInfo& master, FolderHandle* backupFolder, bool* mayDescend,
                      KnownBackupEntry known, std::unordered_set<std::string>* changedFolders)
{
    if (mayDescend != nullptr)
        *mayDescend = true;
    const bool writeReport = run.job.conditions.WriteReport;
    if (hasLostCharacter(masterPath, run.program.Platform) || master.Kind == EntryKind::Special) {
        writeEntryLine(run, ReportKind::Skipped, masterPath, writeReport);
        return 0;
    }
    const FileInfo backup = ReadBackupEntry(run, backupPath, backupFolder, known);
    if (backup.exists() && !sameEntryKind(backup.Kind, master.Kind)) {
        // Mirroring has removed such an entry before, unless its removal failed or was held
        // back; Back Up never replaces it.
        if (mayDescend != nullptr)
            *mayDescend = false;
        return reportFailure(run, ReportKind::Error,
                             kindMismatchText(backupPath, backup.Kind, master.Kind));
    }
    ChangeClass change = classifyForRun(master, backup, run);
    if (master.Kind == EntryKind::Link && backup.exists() && !run.backupLinksKeepTimes)
        change = classifyLinkByTarget(run, masterPath, backupPath, master, backup, change);
    if (change == ChangeClass::None)
        return 0;

    if (!master.isFolder()) {
        const std::string text = changeText(run, change, backupPath, master, backup);
        if (isSwapFileName(lastName(masterPath))) {
            writeEntryLine(run, ReportKind::Skipped, text, writeReport);
            return 0;
        }
        run.beginBackupWrite();
        if (run.copies != nullptr && master.Kind == EntryKind::File &&
            !run.program.LegacyCopy) {
            // Made beside the walk; its line comes in its turn, and a failure counts then.
            run.copies->start(run, QueuedCopy{masterPath, backupPath, master.Kind,
                                              reportKindOf(change), text, master.Size});
            return 0;
        }
        const SystemError failure = copyMasterFileWithCause(
            run, masterPath, backupPath, run.program.LegacyCopy, master.Kind);
        if (!failure.failed() || noteAttributesNotStored(run, backupPath, failure)) {
            writeEntryLine(run, reportKindOf(change), text, writeReport);
            if (master.Kind == EntryKind::Link)
                tellLinkTimesNotKept(run, backupPath);
            return 0;
        }
        return reportFailure(run, ReportKind::Error, failureText(backupPath, failure));
    }
    if (run.job.conditions.ChildDir)
        return createBackupFolder(run, masterPath, backupPath, changedFolders);
    return 0;
}

} // namespace tarn
