#include "engine/walk_backup.h"

#include "core/job.h"
#include "core/path_text.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "platform/folder_walker.h"
#include "platform/own_temporaries.h"

#include "report/report_writer.h"

#include <algorithm>
#include <vector>

namespace tarn {

namespace {

constexpr std::uint32_t kHiddenSystemReadOnly = AttributeReadOnly | AttributeHidden | AttributeSystem;

SystemError removeLegacy(Job& job, const std::string& path)
{
    Result<EntryStat> found = job.fs.lookup(path);
    if (!found.ok())
        return found.error();
    // Another volume mounted here: nothing on it is touched, not even its top folder's bits.
    if (found.value().kind == EntryKind::Folder && job.fs.isVolumeTop(path))
        return SystemError{ErrorBusy, 0};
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

// True when `path` is `folder` or lies below it.
bool isAtOrBelow(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return true;
    return path.substr(0, folder.size()) == folder
           && (path.size() == folder.size() || path[folder.size()] == kSeparator);
}

// The mount points at or below `path` that a removal of it meets first, in the run's spelling of
// `path` (the mount table speaks of resolved paths), shallowest first.
std::vector<std::string> mountPointsMet(Job& job, const std::string& path)
{
    const std::string resolved = job.fs.resolvePath(path);
    std::vector<std::string> found;
    for (const MountedFolder& mount : job.fs.mountsAtOrBelow(path)) {
        if (isAtOrBelow(mount.mountPoint, resolved))
            found.push_back(path + mount.mountPoint.substr(resolved == "/" ? 0 : resolved.size()));
    }
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<std::string> met;
    for (const std::string& point : found) {
        const bool inside = std::any_of(met.begin(), met.end(),
                                        [&](const std::string& outer) { return isAtOrBelow(point, outer); });
        if (!inside)
            met.push_back(point);
    }
    return met;
}

} // namespace

int reportVolumesLeft(Job& job, const std::string& path, const SystemError& failure)
{
    const std::vector<std::string> met = mountPointsMet(job, path);
    if (met.empty())
        return reportFailure(job, ReportError, failureText(path, failure));
    int errors = 0;
    for (const std::string& point : met)
        errors += reportFailure(job, ReportError,
                                point + "(Code:" + std::to_string(failure.code)
                                    + " Another volume is mounted here: nothing on it was removed)");
    return errors;
}

SystemError removeBackupEntryWithCause(Job& job, const std::string& path,
                                       std::int16_t useTrashBox, std::int16_t legacy)
{
    if (legacy != 0)
        return removeLegacy(job, path);
    // Into the trash or for good; a trash that cannot take the entry never means a delete.
    const Status removed = useTrashBox != 0 ? job.fs.moveToTrash(path) : job.fs.removeTree(path);
    return removed.error();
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
    if (!read.opened)
        return scanError(read.error);
    for (const WalkedEntry& entry : read.entries) {
        const std::string path = joinPath(folder, entry.name);
        if (entry.isFolder()) {
            if (job.fs.isVolumeTop(path))
                failure = ErrorBusy;   // never into another volume
            else
                listingErrors += RemoveBackupTree(job, path, failure);
        } else {
            const Status removed = job.fs.removeFile(path);
            if (!removed.ok())
                failure = removed.error().code;
        }
        if (failure != ErrorSuccess)
            return listingErrors;
    }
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
    job.beginBackupWrite();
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
    const WalkedFolder read = readWalkedFolder(job.fs, folder, EntryDetail::Full);
    for (const WalkedEntry& entry : read.entries) {
        job.host.processEvents();
        if (entry.failure.failed() || entry.ownTemporary || (entry.stat.mode & 0200) != 0)
            continue;
        const std::string path = joinPath(folder, entry.name);
        if (entry.isFolder() && job.fs.isVolumeTop(path))
            continue;   // the top of another volume is not ours to change
        (void)job.fs.setMode(path, entry.stat.mode | 0200);
    }
}

} // namespace tarn
