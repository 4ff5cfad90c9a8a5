/*
 * Removes entries from the backup: through the trash or a whole-tree delete, or, in legacy mode,
 * entry by entry with write permission restored first. Legacy removal of a folder clears its
 * direct entries, then empties it depth first and removes the folder last. Leftover temporaries
 * take a separate path that writes a report line for each one. Failed listings are reported and
 * counted where they occur, while a failed removal inside a tree travels up through a shared error
 * code.
 */
#include "engine/walk_backup.h"

#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "job/job.h"
#include "job/path_text.h"
#include "platform/folder_walker.h"
#include "platform/own_temporaries.h"

#include <vector>
#include "report/report_writer.h"

namespace tarn {

namespace {

constexpr std::uint32_t kHiddenSystemReadOnly = AttributeReadOnly | AttributeHidden | AttributeSystem;

SystemError removeLegacy(Job& job, const std::string& path)
{
    Result<EntryStat> found = job.fs.lookup(path);
    if (!found.ok())
        return found.error();
    const std::uint32_t attributes = attributesOf("", found.value());
    if ((attributes & kHiddenSystemReadOnly) != 0) {
        // Adds the owner's write bit and keeps the others: 0444 becomes 0644.
        const Status cleared = job.fs.setMode(path, found.value().mode | 0200);
        if (!cleared.ok())
            return cleared.error();
    }
    if (found.value().kind == EntryKind::Folder) {
        ClearReadOnly(job, path);
        // Must start as success: RemoveBackupTree stops after the first entry once this holds
        // anything else.
        std::uint32_t failure = ErrorSuccess;
        const std::uint32_t listingErrors = RemoveBackupTree(job, path, failure);
        return errorFromCode(failure != ErrorSuccess ? failure : listingErrors);
    }
    return job.fs.removeFile(path).error();
}

} // namespace

SystemError removeBackupEntryWithCause(Job& job, const std::string& path,
                                       std::int16_t useTrashBox, std::int16_t legacy)
{
    // The legacy way deletes for good, whatever useTrashBox says.
    if (legacy != 0)
        return removeLegacy(job, path);
    // Into the trash or for good; a trash that cannot take the entry never means a delete.
    const Status removed = useTrashBox != 0 ? job.fs.moveToTrash(path) : job.fs.removeTree(path);
    return removed.error();
}

std::uint32_t RemoveBackupEntry(Job& job, const std::string& path, std::int16_t useTrashBox,
                                std::int16_t legacy)
{
    return removeBackupEntryWithCause(job, path, useTrashBox, legacy).code;
}

std::uint32_t RemoveBackupTree(Job& job, const std::string& folder, std::uint32_t& failure)
{
    std::uint32_t listingErrors = 0;
    const auto scanError = [&](const SystemError& error) {
        listingErrors += static_cast<std::uint32_t>(reportFailure(
            job, ReportScanError,
            folder + "(Removing Error on Backup Disk Code : " + std::to_string(error.code) + ")"));
        return listingErrors;
    };
    const WalkedFolder read = readWalkedFolder(job.fs, folder, EntryDetail::Kinds);
    // Nothing in an unopened folder is touched, and failure stays as it was, so the caller's loop
    // goes on with the next entry.
    if (!read.opened)
        return scanError(read.error);
    // The program's own temporaries are not skipped here, as any entry left behind would keep the
    // folder from being removed.
    for (const WalkedEntry& entry : read.entries) {
        const std::string path = joinPath(folder, entry.name);
        if (entry.isFolder()) {
            listingErrors += RemoveBackupTree(job, path, failure);
        } else {
            const Status removed = job.fs.removeFile(path);
            if (!removed.ok())
                failure = removed.error().code;
        }
        // Each level checks this after its recursive call too, so the first failed removal ends
        // the whole tree and leaves the folders above it in place.
        if (failure != ErrorSuccess)
            return listingErrors;
    }
    // The entries that were read are gone by now, but others may remain unlisted, so the folder
    // itself is kept.
    if (read.error.failed())
        return scanError(read.error);
    const Status removed = job.fs.removeFolder(folder);
    if (!removed.ok())
        failure = removed.error().code;
    return listingErrors;
}

int RemoveLeftoverTemporary(Job& job, std::string& backupFolder, std::string_view name)
{
    const std::size_t length = appendName(backupFolder, name);
    const Status removed = job.fs.removeFile(backupFolder);
    int errors = 0;
    if (removed.ok())
        WriteReportEntry(job, ReportDeleteFile, backupFolder, job.conditions.WriteReport);
    else
        errors = reportFailure(job, ReportError, failureText(backupFolder, removed.error()));
    // The caller's path buffer is shared by the whole walk and must be cut back after a failure as
    // well, or the next name would be appended to this one.
    backupFolder.resize(length);
    return errors;
}

int RemoveLeftoverTemporaries(Job& job, std::string& backupFolder)
{
    // Read whole first: removing while the listing is open could make it skip or repeat names.
    const WalkedFolder read = readWalkedFolder(job.fs, backupFolder, EntryDetail::Kinds);
    int errors = 0;
    for (const WalkedEntry& entry : read.entries) {
        if (entry.ownTemporary && isLeftoverTemporary(entry.name))
            errors += RemoveLeftoverTemporary(job, backupFolder, entry.name);
    }
    return errors;
}

void ClearReadOnly(Job& job, const std::string& folder)
{
    // Full detail is needed because the mode bits are read below; the other listings here ask for
    // kinds only. Subfolders are not entered.
    const WalkedFolder read = readWalkedFolder(job.fs, folder, EntryDetail::Full);
    for (const WalkedEntry& entry : read.entries) {
        job.host.processEvents();
        // An entry whose lookup failed has no known mode to build the new one from.
        if (entry.failure.failed() || entry.ownTemporary || (entry.stat.mode & 0200) != 0)
            continue;
        (void)job.fs.setMode(joinPath(folder, entry.name), entry.stat.mode | 0200);
    }
}

} // namespace tarn
