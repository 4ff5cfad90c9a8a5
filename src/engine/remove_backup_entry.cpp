#include "engine/walk_backup.h"

#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "job/job.h"
#include "job/path_text.h"
#include "platform/passed_over_names.h"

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
        const Status cleared = job.fs.setMode(path, found.value().mode | 0200);
        if (!cleared.ok())
            return cleared.error();
    }
    if (found.value().kind == EntryKind::Folder) {
        ClearReadOnly(job, path);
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
    Result<std::unique_ptr<FolderListing>> listing = job.fs.listFolder(folder);
    if (!listing.ok())
        return scanError(listing.error());
    ListedEntry entry;
    for (;;) {
        const Status fetched = listing.value()->next(entry);
        if (!fetched.ok()) {
            if (fetched.error().code != ErrorNoMoreFiles)
                return scanError(fetched.error());
            break;
        }
        if (isPassedOverName(job.fs, folder, entry.name))
            continue;
        const std::string path = joinPath(folder, entry.name);
        if (entry.stat.kind == EntryKind::Folder) {
            listingErrors += RemoveBackupTree(job, path, failure);
        } else {
            const Status removed = job.fs.removeFile(path);
            if (!removed.ok())
                failure = removed.error().code;
        }
        if (failure != ErrorSuccess)
            return listingErrors;
    }
    listing.value().reset();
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
    backupFolder.resize(length);
    return errors;
}

int RemoveLeftoverTemporaries(Job& job, std::string& backupFolder)
{
    Result<std::unique_ptr<FolderListing>> listing = job.fs.listFolderKinds(backupFolder);
    if (!listing.ok())
        return 0;
    // Collected first: removing while the listing is open could make it skip or repeat names.
    std::vector<std::string> leftovers;
    ListedEntry entry;
    while (listing.value()->next(entry).ok()) {
        if (isLeftoverTemporary(entry.name))
            leftovers.emplace_back(entry.name);
    }
    listing.value().reset();
    int errors = 0;
    for (const std::string& name : leftovers)
        errors += RemoveLeftoverTemporary(job, backupFolder, name);
    return errors;
}

void ClearReadOnly(Job& job, const std::string& folder)
{
    Result<std::unique_ptr<FolderListing>> listing = job.fs.listFolder(folder);
    if (!listing.ok())
        return;
    ListedEntry entry;
    while (true) {
        job.host.processEvents();
        if (!listing.value()->next(entry).ok() || entry.name.empty())
            break;
        if (isPassedOverName(job.fs, folder, entry.name) || (entry.stat.mode & 0200) != 0)
            continue;
        (void)job.fs.setMode(joinPath(folder, entry.name), entry.stat.mode | 0200);
    }
}

} // namespace tarn
