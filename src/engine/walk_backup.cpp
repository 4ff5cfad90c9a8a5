#include "engine/walk_backup.h"

#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "job/job.h"
#include "job/path_text.h"
#include "platform/passed_over_names.h"
#include "progress/update_progress.h"
#include "report/report_writer.h"

namespace tarn {

namespace {

// The outcome of looking for a backup entry's master twin: found, positively absent, or unknown.
struct Counterpart {
    std::int32_t attributes = -1;
    EntryKind kind = EntryKind::File;
    SystemError failure{};  // set when the lookup failed for a reason other than "not found"
};

Counterpart findCounterpart(Job& job, FolderHandle& masterFolder, std::string_view name)
{
    Result<EntryStat> found = job.fs.lookupIn(masterFolder, name);
    if (found.ok()) {
        // The lookup is exact, as the file system compares names: a name that differs only in
        // letter case is found only where the file system ignores case, and then counts as
        // the counterpart unless MatchCase asks for the same spelling.
        return Counterpart{static_cast<std::int32_t>(attributesOf(name, found.value())),
                           found.value().kind, {}};
    }
    if (found.error().code == ErrorFileNotFound)
        return Counterpart{};
    return Counterpart{-1, EntryKind::File, found.error()};
}

// Within a backup folder that the master positively lacks, nothing has a counterpart and no
// master folder is looked at.
enum class MasterSide : std::uint8_t {
    Present,
    Absent,
};

int walkLevel(Job& job, std::string& masterPath, std::string& backupPath, MasterSide side);

int descend(Job& job, std::string& masterPath, std::string& backupPath, MasterSide side)
{
    return job.conditions.ChildDir != 0 ? walkLevel(job, masterPath, backupPath, side) : 0;
}

int removeEntry(Job& job, const std::string& backupPath, bool isFolder)
{
    const SystemError result = removeBackupEntryWithCause(
        job, backupPath, job.conditions.UseTrashBox, job.conditions.LegacyCopy);
    if (!result.failed()) {
        WriteReportEntry(job, isFolder ? ReportRemoveDirectory : ReportDeleteFile, backupPath,
                         job.conditions.WriteReport);
        return 0;
    }
    return reportFailure(job, ReportError, failureText(backupPath, result));
}

void listEntry(Job& job, const std::string& masterPath, const std::string& backupPath,
               std::string_view name)
{
    job.state.BackupInfo = ReadBackupEntry(job, backupPath);
    if (job.backupOnlyAction == nullptr)
        return;
    job.backupOnlyAction->onBackupOnlyEntry(job, folderOfEntry(masterPath, name),
                                            folderOfEntry(backupPath, name), name);
}

int walkLevel(Job& job, std::string& masterPath, std::string& backupPath, MasterSide side)
{
    // Of a backup entry only its kind matters here.
    Result<std::unique_ptr<FolderListing>> listing = job.fs.listFolderKinds(backupPath);
    if (!listing.ok()) {
        const SystemError& error = listing.error();
        if (error.code == ErrorNoMoreFiles || error.code == ErrorFileNotFound)
            return 0;
        return reportFailure(job, ReportScanError,
                             backupPath + "(Scanning Error on ckup Disk Code : "
                                 + std::to_string(error.code) + ")");
    }
    // Removal is decided against this master folder only while it exists as a folder.
    std::unique_ptr<FolderHandle> masterFolder;

    int errors = 0;
    ListedEntry entry;
    for (;;) {
        job.host.processEvents();
        if (job.stopping())
            break;
        const Status fetched = listing.value()->next(entry);
        if (!fetched.ok()) {
            const SystemError& error = fetched.error();
            if (error.code != ErrorNoMoreFiles && error.code != ErrorFileNotFound) {
                errors += reportFailure(job, ReportScanError,
                                        backupPath + "(Scanning Error on ckup Disk Code : "
                                            + std::to_string(error.code) + ")");
            }
            break;
        }
        const std::string_view name = NameBeforeNul(entry.name);
        if (name.empty())
            break;
        if (isOwnTemporaryName(name)) {
            // Left behind by a run that was killed in the middle of a copy.
            if (job.state.WalkMode == 0)
                errors += RemoveLeftoverTemporary(job, backupPath, name);
            continue;
        }
        if (isPassedOverName(job.fs, backupPath, name))
            continue;
        const bool isFolder = entry.stat.kind == EntryKind::Folder;
        const std::size_t masterLength = appendName(masterPath, name);
        const std::size_t backupLength = appendName(backupPath, name);

        if (entry.failure.failed()) {
            // Kept: what it is cannot be known.
            errors += reportFailure(job, ReportError, failureText(backupPath, entry.failure));
        } else if (hasLostCharacter(backupPath, job.state.Platform)) {
            WriteReportEntry(job, ReportSkipped, backupPath, job.conditions.WriteReport);
        } else {
            if (!masterFolder && side == MasterSide::Present) {
                const std::string folder = masterPath.substr(0, masterLength);
                Result<std::unique_ptr<FolderHandle>> opened = job.fs.openFolder(folder);
                if (!opened.ok()) {
                    // A master folder that is missing, not a folder or unreadable: nothing below
                    // it is removed.
                    errors += reportFailure(job, ReportScanError,
                                            folder + "(Scanning Error on Master Disk Code : "
                                                + std::to_string(opened.error().code) + ")");
                    masterPath.resize(masterLength);
                    backupPath.resize(backupLength);
                    break;
                }
                masterFolder = std::move(opened.value());
            }
            const Counterpart counterpart =
                side == MasterSide::Present ? findCounterpart(job, *masterFolder, name) : Counterpart{};
            if (job.readAhead != nullptr)
                job.readAhead->entryTaken();
            UpdateProgress(job, backupPath);
            // A backup entry of another kind than its twin is not the master's entry (a link where
            // the master has a folder): it goes like one the master lacks, and nothing is looked
            // at below it. A twin that is a FIFO or device is never copied: its entry is kept.
            const bool otherKind = counterpart.attributes != -1 && counterpart.kind != EntryKind::Special
                                   && !sameEntryKind(entry.stat.kind, counterpart.kind);
            if (counterpart.failure.failed()) {
                errors += reportFailure(job, ReportError, failureText(backupPath, counterpart.failure));
            } else if (counterpart.attributes == -1 || otherKind) {
                if (isFolder && job.conditions.LegacyCopy != 0)
                    errors += descend(job, masterPath, backupPath, MasterSide::Absent);
                if (job.state.WalkMode == 0)
                    errors += removeEntry(job, backupPath, isFolder);
                else
                    listEntry(job, masterPath, backupPath, name);
            } else if (isFolder && counterpart.kind == EntryKind::Folder) {
                errors += descend(job, masterPath, backupPath, MasterSide::Present);
            }
        }
        masterPath.resize(masterLength);
        backupPath.resize(backupLength);
    }
    return errors;
}

} // namespace

int WalkBackup(Job& job, const std::string& masterFolder, const std::string& backupFolder)
{
    WalkPaths paths(masterFolder, backupFolder);
    return walkLevel(job, paths.master, paths.backup, MasterSide::Present);
}

std::int32_t FindMasterCounterpart(Job& job, const std::string& masterPath,
                                   const std::string& backupName)
{
    Result<EntryStat> found = job.fs.lookup(masterPath);
    return found.ok() ? static_cast<std::int32_t>(attributesOf(backupName, found.value())) : -1;
}

} // namespace tarn
