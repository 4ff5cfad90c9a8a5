#include "engine/walk_backup.h"

#include "core/job.h"
#include "core/path_text.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "engine/traversal.h"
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

// The legacy removal of a tree as the traversal's actions: every entry goes, the program's own
// temporaries like any other, each folder after its entries; the first delete that fails ends the
// removal, and a folder that is the top of another volume is never entered. Read as it is now,
// with no Stop: a removal that has begun goes to its end.
struct TreeRemovalBelow {};

class TreeRemoval {
public:
    using Below = TreeRemovalBelow;
    class Level;
    static constexpr bool kPacesEachEntry = false;
    static constexpr bool kAnswersStop = false;
    static constexpr bool kPassesOverOwnTemporaries = false;
    static constexpr bool kNamesEveryEntry = true;
    static constexpr bool kFollowsOtherTree = false;

    TreeRemoval(Job& job, std::string& path, std::uint32_t& failure) : m_job(job), m_path(path), m_failure(failure) {}

    [[nodiscard]] EntryDetail detail() const { return EntryDetail::Kinds; }
    void beforeReading(const Below&) {}
    int scanError(const std::string& folder, const SystemError& error, const Below&)
    {
        return reportFailure(m_job, ReportScanError,
                             folder + "(Removing Error on Backup Disk Code : " + std::to_string(error.code) + ")");
    }
    bool isOtherTop(const WalkedFolder&) { return false; }
    int otherTreeReached(const std::string&, const Below&) { return 0; }
    std::unique_ptr<Level> enter(const WalkedFolder& listing, const Below&, int&)
    {
        return std::make_unique<Level>(*this, listing);
    }

private:
    Job& m_job;
    std::string& m_path;
    std::uint32_t& m_failure;
};

class TreeRemoval::Level {
public:
    Level(TreeRemoval& removal, const WalkedFolder& listing)
        : m_removal(removal), m_listing(listing), m_folder(removal.m_path) {}

    bool holdsBack() { return failed(); }
    bool ownTemporary(std::string_view, int&) { return true; }

    TraversalStep<Below> entry(const WalkedEntry& entry, std::size_t, std::size_t, int&)
    {
        Job& job = m_removal.m_job;
        const std::string& path = m_removal.m_path;
        if (entry.isFolder()) {
            if (!job.fs.isVolumeTop(path))
                return TraversalStep<Below>::descend(nullptr, {});
            m_removal.m_failure = ErrorBusy;   // never into another volume
        } else if (const Status removed = job.fs.removeFile(path); !removed.ok()) {
            m_removal.m_failure = removed.error().code;
        }
        return failed() ? TraversalStep<Below>::endFolder() : TraversalStep<Below>::entry();
    }

    bool afterBelow(const WalkedEntry&, std::size_t, std::size_t, int&) { return !failed(); }

    void end(bool listingRead, int&)
    {
        if (!listingRead || !m_listing.complete() || failed())
            return;
        const Status removed = m_removal.m_job.fs.removeFolder(m_folder);
        if (!removed.ok())
            m_removal.m_failure = removed.error().code;
    }

private:
    [[nodiscard]] bool failed() const { return m_removal.m_failure != ErrorSuccess; }

    TreeRemoval& m_removal;
    const WalkedFolder& m_listing;
    const std::string m_folder;
};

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
    std::string path = folder;
    std::string noOtherTree;
    TreeRemoval removal(job, path, failure);
    return static_cast<std::uint32_t>(Traversal(job, removal, path, noOtherTree).walk(nullptr, {}));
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
