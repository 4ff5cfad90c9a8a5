#include "engine/walk_master.h"

#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "engine/walk_backup.h"
#include "job/job.h"
#include "job/path_text.h"
#include "progress/update_progress.h"
#include "report/report_writer.h"

namespace tarn {

namespace {

int scanError(Job& job, const std::string& masterFolder, const SystemError& error)
{
    if (job.guard.masterScanErrors.contains(masterFolder))
        return 0;
    return reportFailure(job, ReportScanError,
                         masterFolder + "(Scanning Error on Master Disk Code : "
                             + std::to_string(error.code) + ")");
}

bool endsListing(const SystemError& error)
{
    return error.code == ErrorNoMoreFiles || error.code == ErrorFileNotFound;
}

int actOnEntry(Job& job, const std::string& masterPath, const std::string& backupPath,
               std::string_view name, const FileInfo& info, FolderHandle* backupFolder,
               bool& mayDescend)
{
    mayDescend = true;
    if (job.state.WalkMode == 0)
        return DecideMasterEntry(job, masterPath, backupPath, info, backupFolder, &mayDescend);
    MasterEntryAction* action = job.state.WalkMode == -1 ? job.batchAction : job.simulationAction;
    if (action == nullptr)
        return 0;
    // The actions take the folders and the name apart.
    return action->onMasterEntry(job, folderOfEntry(masterPath, name),
                                 folderOfEntry(backupPath, name), name, info);
}

// One folder level. `masterPath` and `backupPath` are shared buffers: each entry appends its name
// and cuts it off again, so no entry allocates a path of its own.
int walkLevel(Job& job, std::string& masterPath, std::string& backupPath)
{
    Result<std::unique_ptr<FolderListing>> listing = job.fs.listFolder(masterPath);
    if (!listing.ok())
        return endsListing(listing.error()) ? 0 : scanError(job, masterPath, listing.error());

    // In a real run every entry's counterpart is looked up in this one backup folder.
    std::unique_ptr<FolderHandle> backupFolder;
    if (job.state.WalkMode == 0) {
        Result<std::unique_ptr<FolderHandle>> opened = job.fs.openFolder(backupPath);
        if (opened.ok())
            backupFolder = std::move(opened.value());
    }

    int errors = 0;
    if (const std::optional<FolderIdentity> identity = listing.value()->identity();
        identity && reachesOtherTree(job, *identity, job.guard.backupTop, masterPath, errors))
        return errors;
    // Mirroring's backup pass has met the leftovers of a killed run already; Back Up has no
    // such pass and looks for them here.
    if (backupFolder && job.conditions.MirrorMode == 0)
        errors += RemoveLeftoverTemporaries(job, backupPath);
    ListedEntry entry;
    for (;;) {
        job.host.processEvents();
        if (job.stopping())
            break;
        const Status fetched = listing.value()->next(entry);
        if (!fetched.ok()) {
            if (!endsListing(fetched.error()))
                errors += scanError(job, masterPath, fetched.error());
            break;
        }
        const std::string_view name = NameBeforeNul(entry.name);
        if (name.empty())
            break;
        if (isPassedOverName(job.fs, masterPath, name))
            continue;

        const std::size_t masterLength = appendName(masterPath, name);
        const std::size_t backupLength = appendName(backupPath, name);
        const std::optional<FileInfo> info =
            entry.failure.failed() ? std::nullopt : fileInfoOf(name, entry.stat);
        if (entry.failure.failed()) {
            // The backup pass may have told of this entry already.
            if (!job.guard.masterLookupErrors.contains(masterPath))
                errors += reportFailure(job, ReportError, failureText(masterPath, entry.failure));
        } else if (!info) {
            errors += reportFailure(job, ReportError,
                                    masterPath + "(Code:" + std::to_string(ErrorInvalidParameter)
                                        + " File Time Culc Error)");
        } else if (!info->isFolder() || job.conditions.ChildDir != 0) {
            if (job.readAhead != nullptr)
                job.readAhead->entryTaken();
            UpdateProgress(job, masterPath);
            bool mayDescend = true;
            errors += actOnEntry(job, masterPath, backupPath, name, *info, backupFolder.get(),
                                 mayDescend);
            if (info->isFolder() && mayDescend)
                errors += walkLevel(job, masterPath, backupPath);
        }
        masterPath.resize(masterLength);
        backupPath.resize(backupLength);
    }
    return errors;
}

} // namespace

int WalkMaster(Job& job, const std::string& masterFolder, const std::string& backupFolder)
{
    WalkPaths paths(masterFolder, backupFolder);
    return walkLevel(job, paths.master, paths.backup);
}

} // namespace tarn
