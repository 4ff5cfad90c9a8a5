#include "engine/walk_backup.h"

#include "core/path_text.h"
#include "core/run.h"
#include "core/run_trees.h"
#include "engine/entry_line.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "engine/traversal.h"
#include "platform/folder_walker.h"
#include "platform/own_temporaries.h"

#include <algorithm>
#include <vector>

namespace tarn {

namespace {

constexpr std::uint32_t kHiddenSystemReadOnly = AttributeReadOnly | AttributeHidden | AttributeSystem;

SystemError removeLegacy(Run& run, const std::string& path)
{
    ConfinedTree& backup = *run.backupTree;
    const std::string_view relative = inBackup(run, path);
    Result<EntryStat> found = backup.lookup(relative);
    if (!found.ok())
        return found.error();
    // Another volume mounted here: nothing on it is touched, not even its top folder's bits.
    if (found.value().kind == EntryKind::Folder && backup.isVolumeTop(relative))
        return SystemError{ErrorBusy, 0};
    const std::uint32_t attributes = attributesOf("", found.value());
    if ((attributes & kHiddenSystemReadOnly) != 0) {
        const Status cleared = backup.setMode(relative, found.value().mode | 0200);
        if (!cleared.ok())
            return cleared.error();
    }
    if (found.value().kind == EntryKind::Folder) {
        ClearReadOnly(run, path);
        std::uint32_t failure = ErrorSuccess;
        const std::uint32_t listingErrors = RemoveBackupTree(run, path, failure);
        return errorFromCode(failure != ErrorSuccess ? failure : listingErrors);
    }
    return backup.removeFile(relative).error();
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
std::vector<std::string> mountPointsMet(Run& run, const std::string& path)
{
    const std::string resolved = run.program.fs.resolvePath(path);
    std::vector<std::string> found;
    for (const MountedFolder& mount : run.program.fs.mountsAtOrBelow(path)) {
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

    TreeRemoval(Run& run, std::string& path, std::uint32_t& failure)
        : m_run(run), m_path(path), m_failure(failure)
    {
    }

    [[nodiscard]] EntryDetail detail() const { return EntryDetail::Kinds; }
    void beforeReading(const Below&) {}
    int scanError(const std::string& folder, const SystemError& error, const Below&)
    {
        return reportFailure(
            m_run, ReportKind::ScanError,
            folder + "(Removing Error on Backup Disk Code : " + std::to_string(error.code) + ")");
    }
    bool isOtherTop(const WalkedFolder&) { return false; }
    int otherTreeReached(const std::string&, const Below&) { return 0; }
    std::unique_ptr<Level> enter(const WalkedFolder& listing, const Below&, int&)
    {
        return std::make_unique<Level>(*this, listing);
    }

private:
  Run& m_run;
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
        Run& run = m_removal.m_run;
        const std::string& path = m_removal.m_path;
        if (entry.isFolder()) {
            if (!run.backupTree->isVolumeTop(inBackup(run, path)))
                return TraversalStep<Below>::descend(nullptr, {});
            m_removal.m_failure = ErrorBusy;   // never into another volume
        } else if (const Status removed = run.backupTree->removeFile(inBackup(run, path)); !removed.ok()) {
            m_removal.m_failure = removed.error().code;
        }
        return failed() ? TraversalStep<Below>::endFolder() : TraversalStep<Below>::entry();
    }

    bool afterBelow(const WalkedEntry&, std::size_t, std::size_t, int&) { return !failed(); }

    void end(bool listingRead, int&)
    {
        if (!listingRead || !m_listing.complete() || failed())
            return;
        const Status removed = m_removal.m_run.backupTree->removeFolder(inBackup(m_removal.m_run, m_folder));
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

int reportVolumesLeft(Run& run, const std::string& path, const SystemError& failure)
{
    const std::vector<std::string> met = mountPointsMet(run, path);
    if (met.empty())
        return reportFailure(run, ReportKind::Error, failureText(path, failure));
    int errors = 0;
    for (const std::string& point : met)
        errors += reportFailure(run, ReportKind::Error,
                                point + "(Code:" + std::to_string(failure.code) +
                                    " Another volume is mounted here: nothing on it was removed)");
    return errors;
}

SystemError removeBackupEntryWithCause(Run& run, const std::string& path, bool useTrashBox,
                                       bool legacy)
{
    if (legacy)
        return removeLegacy(run, path);
    // Into the trash or for good; a trash that cannot take the entry never means a delete.
    ConfinedTree& backup = *run.backupTree;
    const Status removed = useTrashBox ? backup.moveToTrash(inBackup(run, path)) : backup.removeTree(inBackup(run, path));
    return removed.error();
}

std::uint32_t RemoveBackupTree(Run& run, const std::string& folder, std::uint32_t& failure)
{
    std::string path = folder;
    std::string noOtherTree;
    TreeRemoval removal(run, path, failure);
    return static_cast<std::uint32_t>(Traversal(run, *run.backupTree, removal, path, noOtherTree).walk(nullptr, {}));
}

int RemoveLeftoverTemporary(Run& run, std::string& backupFolder, std::string_view name)
{
    const std::size_t length = appendName(backupFolder, name);
    run.beginBackupWrite();
    const Status removed = run.backupTree->removeFile(inBackup(run, backupFolder));
    int errors = 0;
    if (removed.ok())
        writeEntryLine(run, ReportKind::DeleteFile, backupFolder, run.job.conditions.WriteReport);
    else
        errors = reportFailure(run, ReportKind::Error, failureText(backupFolder, removed.error()));
    backupFolder.resize(length);
    return errors;
}

int RemoveLeftoverTemporaries(Run& run, std::string& backupFolder)
{
    // Read whole first: removing while the listing is open could make it skip or repeat names.
    const WalkedFolder read = readWalkedFolder(*run.backupTree, backupFolder, EntryDetail::Kinds);
    int errors = 0;
    for (const WalkedEntry& entry : read.entries) {
        if (entry.ownTemporary && isLeftoverTemporary(entry.name))
            errors += RemoveLeftoverTemporary(run, backupFolder, entry.name);
    }
    return errors;
}

void ClearReadOnly(Run& run, const std::string& folder)
{
    const WalkedFolder read = readWalkedFolder(*run.backupTree, folder, EntryDetail::Full);
    for (const WalkedEntry& entry : read.entries) {
        run.program.host.processEvents();
        if (entry.failure.failed() || entry.ownTemporary || (entry.stat.mode & 0200) != 0)
            continue;
        const std::string path = joinPath(folder, entry.name);
        if (entry.isFolder() && run.backupTree->isVolumeTop(inBackup(run, path)))
            continue;   // the top of another volume is not ours to change
        (void)run.backupTree->setMode(inBackup(run, path), entry.stat.mode | 0200);
    }
}

} // namespace tarn
