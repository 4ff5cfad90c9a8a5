#include "engine/walk_backup.h"

#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "engine/report_text.h"
#include "job/job.h"
#include "job/path_text.h"
#include "job/survey.h"
#include "platform/passed_over_names.h"

#include <vector>
#include "progress/update_progress.h"
#include "report/report_writer.h"

namespace tarn {

namespace {

// Removals up to this many never need a user's yes.
constexpr std::int64_t kFewRemovals = 20;

// The outcome of looking for a backup entry's master twin: found, positively absent, or unknown.
struct Counterpart {
    std::int32_t attributes = -1;
    EntryKind kind = EntryKind::File;
    SystemError failure{};  // set when the lookup failed for a reason other than "not found"
    std::string masterName; // set when the twin is spelled otherwise (Match case off)
};

Counterpart counterpartOf(std::string_view masterName, const EntryStat& stat)
{
    return Counterpart{static_cast<std::int32_t>(attributesOf(masterName, stat)), stat.kind, {}, {}};
}

Counterpart unknownCounterpart(const SystemError& failure)
{
    return Counterpart{-1, EntryKind::File, failure, {}};
}

// What one backup folder level knows of letter case, found out only when an entry needs it: the
// exact lookup answers nearly every entry alone.
class LevelCase {
public:
    LevelCase(const std::string& masterFolder, const std::string& backupFolder)
        : m_masterFolder(masterFolder), m_backupFolder(backupFolder) {}

    bool masterIgnoresCase(Job& job)
    {
        if (!m_masterIgnoresCase)
            m_masterIgnoresCase = job.fs.namesIgnoreCase(m_masterFolder);
        return *m_masterIgnoresCase;
    }

    // The names of the master folder, and with `bothSides` of the backup folder too; the
    // listing's failure when one cannot be had.
    SystemError load(Job& job, bool bothSides)
    {
        if (!m_twins.hasMasterNames() && !m_failure.failed())
            m_failure = loadSide(job, m_masterFolder, true);
        if (bothSides && !m_twins.hasBackupNames() && !m_failure.failed())
            m_failure = loadSide(job, m_backupFolder, false);
        return m_failure;
    }

    [[nodiscard]] const CaseTwins& twins() const { return m_twins; }

    // Where the backup folder is not listed: the backup names the lookups are about.
    void assumeBackupNames(const std::vector<std::string>& names) { m_twins.setBackupNames(names); }

private:
    SystemError loadSide(Job& job, const std::string& folder, bool master)
    {
        Result<std::vector<std::string>> names = walkedNames(job.fs, folder);
        if (!names.ok())
            return names.error();
        if (master)
            m_twins.setMasterNames(names.value());
        else
            m_twins.setBackupNames(names.value());
        return {};
    }

    const std::string& m_masterFolder;
    const std::string& m_backupFolder;
    std::optional<bool> m_masterIgnoresCase;
    CaseTwins m_twins;
    SystemError m_failure{};
};

// The master's entry for a backup name. The exact lookup is the rule where the master volume
// keeps case; where it ignores case, an entry found under another spelling is the same as none.
// With Match case off, a master name spelled otherwise then stands for it (CaseTwins).
Counterpart findCounterpart(Job& job, FolderHandle& masterFolder, std::string_view name, LevelCase& level)
{
    Result<EntryStat> found = job.fs.lookupIn(masterFolder, name);
    if (found.ok()) {
        if (!level.masterIgnoresCase(job))
            return counterpartOf(name, found.value());
        if (const SystemError failure = level.load(job, false); failure.failed())
            return unknownCounterpart(failure);
        if (level.twins().masterHas(name))
            return counterpartOf(name, found.value());
    } else if (found.error().code != ErrorFileNotFound) {
        return unknownCounterpart(found.error());
    }
    if (job.conditions.MatchCase != 0)
        return Counterpart{};
    if (const SystemError failure = level.load(job, true); failure.failed())
        return unknownCounterpart(failure);
    const std::optional<std::string> twin = level.twins().masterTwinOf(name);
    if (!twin)
        return Counterpart{};
    Result<EntryStat> twinFound = job.fs.lookupIn(masterFolder, *twin);
    if (!twinFound.ok())
        return twinFound.error().code == ErrorFileNotFound ? Counterpart{} : unknownCounterpart(twinFound.error());
    Counterpart counterpart = counterpartOf(*twin, twinFound.value());
    counterpart.masterName = *twin;
    return counterpart;
}

// Within a backup folder that the master positively lacks, nothing has a counterpart and no
// master folder is looked at.
enum class MasterSide : std::uint8_t {
    Present,
    Absent,
};

// A removal the pass has decided on. They are made once the pass knows them all, so that it can
// tell how much of the backup they would take before the first one.
struct PendingRemoval {
    std::string path;
    std::string masterFolder;   // the master folder that lacks it
    bool isFolder = false;
    std::int64_t entries = 1;   // the entry with everything below it
};

struct BackupPass {
    std::vector<PendingRemoval> removals;
    std::int64_t entriesToRemove = 0;
};

int walkLevel(Job& job, BackupPass& pass, std::string& masterPath, std::string& backupPath, MasterSide side);

int descend(Job& job, BackupPass& pass, std::string& masterPath, std::string& backupPath, MasterSide side)
{
    return job.conditions.ChildDir != 0 ? walkLevel(job, pass, masterPath, backupPath, side) : 0;
}

void planRemoval(Job& job, BackupPass& pass, const std::string& backupPath,
                 std::string_view masterFolder, bool isFolder)
{
    PendingRemoval removal{backupPath, std::string(masterFolder), isFolder, 1};
    if (isFolder)
        removal.entries += CountEntriesBelow(job, backupPath);
    pass.entriesToRemove += removal.entries;
    pass.removals.push_back(std::move(removal));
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

int walkLevel(Job& job, BackupPass& pass, std::string& masterPath, std::string& backupPath, MasterSide side)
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
    int errors = 0;
    if (const std::optional<FolderIdentity> identity = listing.value()->identity();
        identity && reachesOtherTree(job, *identity, job.guard.masterTop, backupPath, errors))
        return errors;
    if (side == MasterSide::Present && isHeldBelow(job.guard, masterPath))
        return errors;
    // Removal is decided against this master folder only while it exists as a folder.
    std::unique_ptr<FolderHandle> masterFolder;
    const std::string masterFolderPath = masterPath;
    const std::string backupFolderPath = backupPath;
    LevelCase levelCase(masterFolderPath, backupFolderPath);

    ListedEntry entry;
    for (;;) {
        job.host.processEvents();
        if (job.stopping() || job.guard.removalsHeld)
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
            if (job.state.WalkMode == 0 && isLeftoverTemporary(name))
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
                if (job.state.WalkMode == 0 && !masterStillHolds(job, folder, errors)) {
                    masterPath.resize(masterLength);
                    backupPath.resize(backupLength);
                    break;
                }
                Result<std::unique_ptr<FolderHandle>> opened = job.fs.openFolder(folder);
                if (!opened.ok()) {
                    // A master folder that is missing, not a folder or unreadable: nothing below
                    // it is removed.
                    job.guard.masterScanErrors.insert(folder);
                    errors += reportFailure(job, ReportScanError,
                                            folder + "(Scanning Error on Master Disk Code : "
                                                + std::to_string(opened.error().code) + ")");
                    masterPath.resize(masterLength);
                    backupPath.resize(backupLength);
                    break;
                }
                masterFolder = std::move(opened.value());
            }
            const Counterpart counterpart = side == MasterSide::Present
                                                ? findCounterpart(job, *masterFolder, name, levelCase)
                                                : Counterpart{};
            if (!counterpart.masterName.empty()) {
                masterPath.resize(masterLength);
                appendName(masterPath, counterpart.masterName);
            }
            UpdateProgress(job, backupPath);
            // A backup entry of another kind than its twin is not the master's entry (a link where
            // the master has a folder): it goes like one the master lacks, and nothing is looked
            // at below it. A twin that is a FIFO or device is never copied: its entry is kept.
            const bool otherKind = counterpart.attributes != -1 && counterpart.kind != EntryKind::Special
                                   && !sameEntryKind(entry.stat.kind, counterpart.kind);
            if (counterpart.failure.failed()) {
                job.guard.masterLookupErrors.insert(masterPath);
                errors += reportFailure(job, ReportError, failureText(backupPath, counterpart.failure));
            } else if (counterpart.attributes == -1 || otherKind) {
                if (isFolder && job.conditions.LegacyCopy != 0)
                    errors += descend(job, pass, masterPath, backupPath, MasterSide::Absent);
                if (job.state.WalkMode == 0)
                    planRemoval(job, pass, backupPath,
                                std::string_view(masterPath).substr(0, masterLength), isFolder);
                else
                    listEntry(job, masterPath, backupPath, name);
            } else if (isFolder && counterpart.kind == EntryKind::Folder) {
                errors += descend(job, pass, masterPath, backupPath, MasterSide::Present);
            }
        }
        masterPath.resize(masterLength);
        backupPath.resize(backupLength);
    }
    return errors;
}

// More than the share of the backup's entries that may go without a user's yes, and more than a
// handful: most often a master that is not what it was (another stick, an emptied folder).
bool mayRemoveThatMany(Job& job, const BackupPass& pass, const std::string& backupFolder, int& errors)
{
    const TreeCounts& backup = job.state.SurveyBackup;
    const std::int64_t total = std::int64_t{backup.folders} + backup.files;
    const std::int64_t limit = job.removalLimitPercent;
    if (limit >= 100 || pass.entriesToRemove <= kFewRemovals || pass.entriesToRemove * 100 <= limit * total)
        return true;
    if (job.guard.attended) {
        Message question;
        question.text = "To のフォルダのファイルとフォルダ " + std::to_string(total) + " 個のうち "
                        + std::to_string(pass.entriesToRemove) + " 個を削除します。\n"
                        + "From のフォルダが正しいか確認して下さい。削除してもよろしいですか？";
        question.icon = MessageIcon::Exclamation;
        question.buttons = MessageButtons::OkCancel;
        question.defaultAnswer = MessageAnswer::Cancel;
        if (job.host.showMessage(question) == MessageAnswer::Ok)
            return true;
    }
    errors += reportFailure(job, ReportError,
                            backupFolder + "(" + std::to_string(pass.entriesToRemove) + " of "
                                + std::to_string(total) + " entries would be removed, more than "
                                + std::to_string(limit) + "%: nothing was removed)");
    return false;
}

int makeRemovals(Job& job, const BackupPass& pass)
{
    int errors = 0;
    for (const PendingRemoval& removal : pass.removals) {
        job.host.processEvents();
        // The master is looked at once more, as it is now: the pass may have taken long.
        if (job.stopping() || !masterStillHolds(job, removal.masterFolder, errors))
            break;
        errors += removeEntry(job, removal.path, removal.isFolder);
    }
    return errors;
}

} // namespace

int WalkBackup(Job& job, const std::string& masterFolder, const std::string& backupFolder)
{
    WalkPaths paths(masterFolder, backupFolder);
    BackupPass pass;
    int errors = walkLevel(job, pass, paths.master, paths.backup, MasterSide::Present);
    if (pass.removals.empty() || job.stopping() || job.guard.removalsHeld)
        return errors;
    if (mayRemoveThatMany(job, pass, backupFolder, errors))
        errors += makeRemovals(job, pass);
    return errors;
}

std::int32_t FindMasterCounterpart(Job& job, const std::string& masterPath,
                                   const std::string& backupName)
{
    // The backup name's own folder is not known here: the name is taken as the only one of its
    // letters there.
    const std::string masterFolderPath = folderOfEntry(masterPath, backupName);
    Result<std::unique_ptr<FolderHandle>> folder = job.fs.openFolder(masterFolderPath);
    if (!folder.ok())
        return -1;
    const std::string noBackupFolder;
    LevelCase level(masterFolderPath, noBackupFolder);
    level.assumeBackupNames({backupName});
    return findCounterpart(job, *folder.value(), backupName, level).attributes;
}

} // namespace tarn
