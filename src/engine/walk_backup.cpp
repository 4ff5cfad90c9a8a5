#include "engine/walk_backup.h"

#include "core/job.h"
#include "core/path_text.h"
#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "engine/kept_names.h"
#include "engine/report_text.h"
#include "engine/run_guard_checks.h"
#include "engine/tree_count.h"
#include "platform/folder_walker.h"
#include "platform/own_temporaries.h"
#include "progress/update_progress.h"
#include "report/report_writer.h"

#include <string_view>
#include <vector>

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
    const WalkedFolder* masterBelow = nullptr;  // the twin's kept listing, where it is a kept folder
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

    // The listings already read, which the names are then taken from.
    void masterReadAs(const WalkedFolder& master) { m_masterRead = &master; }
    void backupReadAs(const WalkedFolder& backup) { m_backupRead = &backup; }

    bool masterIgnoresCase(Job& job)
    {
        if (!m_masterIgnoresCase)
            m_masterIgnoresCase = job.fs.namesIgnoreCase(m_masterFolder);
        return *m_masterIgnoresCase;
    }

    bool backupIgnoresCase(Job& job)
    {
        if (!m_backupIgnoresCase)
            m_backupIgnoresCase = !m_backupFolder.empty() && job.fs.namesIgnoreCase(m_backupFolder);
        return *m_backupIgnoresCase;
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

private:
    SystemError loadSide(Job& job, const std::string& folder, bool master)
    {
        if (const WalkedFolder* read = master ? m_masterRead : m_backupRead) {
            if (master)
                m_twins.setMasterNames(walkedNamesOf(*read));
            else
                m_twins.setBackupNames(walkedNamesOf(*read));
            return {};
        }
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
    std::optional<bool> m_backupIgnoresCase;
    CaseTwins m_twins;
    SystemError m_failure{};
    const WalkedFolder* m_masterRead = nullptr;
    const WalkedFolder* m_backupRead = nullptr;
};

// With Match case off, the master name spelled otherwise that stands for the backup name; none
// where there is no such name, or the failure of the listings that would tell. Where both
// volumes tell letter case, two spellings are two entries, as on every other program that reads
// them: no name stands for another, whatever Match case says.
struct TwinName {
    std::optional<std::string> name;
    SystemError failure{};
};

TwinName masterTwinName(Job& job, std::string_view name, LevelCase& level)
{
    if (job.conditions.MatchCase != 0)
        return {};
    if (!level.masterIgnoresCase(job) && !level.backupIgnoresCase(job))
        return {};
    if (const SystemError failure = level.load(job, true); failure.failed())
        return TwinName{std::nullopt, failure};
    return TwinName{level.twins().masterTwinOf(name), {}};
}

Counterpart keptCounterpartOf(std::string_view masterName, const WalkedEntry& entry)
{
    if (entry.failure.failed())
        return unknownCounterpart(entry.failure);
    Counterpart counterpart = counterpartOf(masterName, entry.stat);
    counterpart.masterBelow = entry.below.get();
    return counterpart;
}

// The master's entry for a backup name, from the master folder's kept listing: the same answers
// as the lookups below give, where the exact spelling is the rule.
Counterpart findKeptCounterpart(Job& job, KeptNames& master, std::string_view name, LevelCase& level)
{
    if (const WalkedEntry* found = master.find(name))
        return keptCounterpartOf(name, *found);
    const TwinName twin = masterTwinName(job, name, level);
    if (twin.failure.failed())
        return unknownCounterpart(twin.failure);
    if (!twin.name)
        return Counterpart{};
    const WalkedEntry* found = master.find(*twin.name);
    if (found == nullptr)
        return Counterpart{};
    Counterpart counterpart = keptCounterpartOf(*twin.name, *found);
    counterpart.masterName = *twin.name;
    return counterpart;
}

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
    const TwinName twin = masterTwinName(job, name, level);
    if (twin.failure.failed())
        return unknownCounterpart(twin.failure);
    if (!twin.name)
        return Counterpart{};
    Result<EntryStat> twinFound = job.fs.lookupIn(masterFolder, *twin.name);
    if (!twinFound.ok())
        return twinFound.error().code == ErrorFileNotFound ? Counterpart{} : unknownCounterpart(twinFound.error());
    Counterpart counterpart = counterpartOf(*twin.name, twinFound.value());
    counterpart.masterName = *twin.name;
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
    std::string name;           // the backup entry's name in it
    EntryKind kind = EntryKind::File;
    bool isFolder = false;
    std::int64_t entries = 1;   // the entry with everything below it
};

struct BackupPass {
    std::vector<PendingRemoval> removals;
    std::int64_t entriesToRemove = 0;
};

// The folders a level reads from, where the survey kept them.
struct KeptLevel {
    const WalkedFolder* backup = nullptr;
    const WalkedFolder* master = nullptr;
};

int walkLevel(Job& job, BackupPass& pass, std::string& masterPath, std::string& backupPath, MasterSide side,
              KeptLevel kept);

int descend(Job& job, BackupPass& pass, std::string& masterPath, std::string& backupPath, MasterSide side,
            KeptLevel kept)
{
    return job.conditions.ChildDir != 0 ? walkLevel(job, pass, masterPath, backupPath, side, kept) : 0;
}

void planRemoval(Job& job, BackupPass& pass, const std::string& backupPath, std::string_view masterFolder,
                 const WalkedEntry& entry)
{
    const bool isFolder = entry.stat.kind == EntryKind::Folder;
    PendingRemoval removal{backupPath, std::string(masterFolder), entry.name, entry.stat.kind, isFolder, 1};
    if (isFolder)
        removal.entries += CountEntriesBelow(job, backupPath, entry.below.get());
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
    if (result.code == ErrorBusy)
        return reportVolumesLeft(job, backupPath, result);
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

int backupScanError(Job& job, const std::string& backupPath, const SystemError& error)
{
    return reportFailure(job, ReportScanError,
                         backupPath + "(Scanning Error on ckup Disk Code : " + std::to_string(error.code) + ")");
}

// The master folder a backup level is compared with: its kept listing where the survey read it
// whole, otherwise the folder opened now and each name looked up in it.
struct MasterOfLevel {
    std::unique_ptr<KeptNames> kept;
    std::unique_ptr<FolderHandle> opened;
    [[nodiscard]] bool ready() const { return kept || opened; }
};

// Readies the master folder for the level's first entry; false when nothing below it may be
// removed (the master is not what it was, or the folder cannot be opened: both reported).
bool readyMaster(Job& job, MasterOfLevel& master, const std::string& folder, const WalkedFolder* kept,
                 LevelCase& levelCase, int& errors)
{
    if (job.state.WalkMode == 0 && !masterStillHolds(job, folder, errors))
        return false;
    if (kept != nullptr && kept->complete()) {
        master.kept = std::make_unique<KeptNames>(*kept);
        levelCase.masterReadAs(*kept);
        return true;
    }
    Result<std::unique_ptr<FolderHandle>> opened = job.fs.openFolder(folder);
    if (!opened.ok()) {
        // A master folder that is missing, not a folder or unreadable: nothing below it is
        // removed.
        job.guard.masterScanErrors.insert(folder);
        errors += reportFailure(job, ReportScanError,
                                folder + "(Scanning Error on Master Disk Code : "
                                    + std::to_string(opened.error().code) + ")");
        return false;
    }
    master.opened = std::move(opened.value());
    return true;
}

int walkLevel(Job& job, BackupPass& pass, std::string& masterPath, std::string& backupPath, MasterSide side,
              KeptLevel kept)
{
    // Of a backup entry only its kind matters here.
    WalkedFolder read;
    if (kept.backup == nullptr)
        read = readWalkedFolder(job.fs, backupPath, EntryDetail::Kinds);
    const WalkedFolder& listing = kept.backup != nullptr ? *kept.backup : read;
    if (!listing.opened)
        return backupScanError(job, backupPath, listing.error);
    int errors = 0;
    if (listing.identity && reachesOtherTree(job, *listing.identity, job.guard.masterTop, backupPath, errors))
        return errors;
    if (side == MasterSide::Present && isHeldBelow(job.guard, masterPath))
        return errors;
    // Removal is decided against this master folder only while it exists as a folder.
    MasterOfLevel masterFolder;
    const std::string masterFolderPath = masterPath;
    const std::string backupFolderPath = backupPath;
    LevelCase levelCase(masterFolderPath, backupFolderPath);
    levelCase.backupReadAs(listing);

    bool listingRead = true;
    for (const WalkedEntry& entry : listing.entries) {
        job.host.processEvents();
        if (job.stopping() || job.guard.removalsHeld) {
            listingRead = false;
            break;
        }
        const std::string_view name = entry.name;
        if (entry.ownTemporary) {
            // Left behind by a run that was killed in the middle of a copy.
            if (job.state.WalkMode == 0 && isLeftoverTemporary(name))
                errors += RemoveLeftoverTemporary(job, backupPath, name);
            continue;
        }
        const bool isFolder = entry.stat.kind == EntryKind::Folder;
        const std::size_t masterLength = appendName(masterPath, name);
        const std::size_t backupLength = appendName(backupPath, name);
        const auto cutBack = [&] {
            masterPath.resize(masterLength);
            backupPath.resize(backupLength);
        };

        if (entry.failure.failed()) {
            // Kept: what it is cannot be known.
            errors += reportFailure(job, ReportError, failureText(backupPath, entry.failure));
        } else if (hasLostCharacter(backupPath, job.state.Platform)) {
            WriteReportEntry(job, ReportSkipped, backupPath, job.conditions.WriteReport);
        } else {
            if (!masterFolder.ready() && side == MasterSide::Present
                && !readyMaster(job, masterFolder, masterPath.substr(0, masterLength), kept.master, levelCase,
                                errors)) {
                cutBack();
                listingRead = false;
                break;
            }
            Counterpart counterpart;
            if (masterFolder.kept)
                counterpart = findKeptCounterpart(job, *masterFolder.kept, name, levelCase);
            else if (masterFolder.opened)
                counterpart = findCounterpart(job, *masterFolder.opened, name, levelCase);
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
                // The legacy removal goes entry by entry, never into another volume: a mount point
                // is left to the removal of the folder that holds it, which names it.
                const bool legacyFolder = isFolder && job.conditions.LegacyCopy != 0;
                const bool mountPoint = legacyFolder && job.fs.isVolumeTop(backupPath);
                if (legacyFolder && !mountPoint)
                    errors += descend(job, pass, masterPath, backupPath, MasterSide::Absent,
                                      KeptLevel{entry.below.get(), nullptr});
                if (mountPoint && side == MasterSide::Absent) {
                    // Named by the removal of the folder that holds it.
                } else if (job.state.WalkMode == 0) {
                    planRemoval(job, pass, backupPath, std::string_view(masterPath).substr(0, masterLength), entry);
                } else {
                    listEntry(job, masterPath, backupPath, name);
                }
            } else if (isFolder && counterpart.kind == EntryKind::Folder) {
                errors += descend(job, pass, masterPath, backupPath, MasterSide::Present,
                                  KeptLevel{entry.below.get(), counterpart.masterBelow});
            }
        }
        cutBack();
    }
    if (listingRead && listing.error.failed())
        errors += backupScanError(job, backupPath, listing.error);
    return errors;
}

// More than the share of the backup's entries that may go without a user's yes, and more than a
// handful: most often a master that is not what it was (another stick, an emptied folder).
bool mayRemoveThatMany(Job& job, const BackupPass& pass, const std::string& backupFolder)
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
    // A user's Cancel is an answer, not an error; unattended, the run is no success either (see
    // RunGuard::removalsRefused), yet nothing failed.
    const std::string line = "Not Removed : " + backupFolder + "(" + std::to_string(pass.entriesToRemove)
                             + " of " + std::to_string(total) + " entries would be removed, more than "
                             + std::to_string(limit) + "%: "
                             + (job.guard.attended ? "Cancel was the answer" : "nobody was there to allow it")
                             + ", nothing was removed)";
    WriteReportEntry(job, ReportPlainLine, line, job.conditions.WriteReport);
    if (!job.guard.attended)
        job.guard.removalsRefused = line;
    return false;
}

// What the last look before a removal knows of letter case in one master folder: asked of the
// folder's own volume (a volume mounted below another may answer otherwise), and where it ignores
// case, the names of both folders as they are now.
class FreshCase {
public:
    bool masterIgnoresCase(Job& job, const std::string& masterFolder)
    {
        if (masterFolder != m_masterFolder) {
            *this = FreshCase{};
            m_masterFolder = masterFolder;
            m_ignoresCase = job.fs.namesIgnoreCase(masterFolder);
        }
        return m_ignoresCase;
    }

    // The names of the removal's master folder and of its backup folder, read once per folder.
    SystemError load(Job& job, const PendingRemoval& removal)
    {
        if (m_loaded || m_failure.failed())
            return m_failure;
        Result<std::vector<std::string>> master = walkedNames(job.fs, removal.masterFolder);
        Result<std::vector<std::string>> backup =
            walkedNames(job.fs, folderOfEntry(removal.path, removal.name));
        if (!master.ok())
            m_failure = master.error();
        else if (!backup.ok())
            m_failure = backup.error();
        if (m_failure.failed())
            return m_failure;
        m_twins.setMasterNames(master.value());
        m_twins.setBackupNames(backup.value());
        m_loaded = true;
        return {};
    }

    [[nodiscard]] const CaseTwins& twins() const { return m_twins; }

private:
    std::string m_masterFolder;
    bool m_ignoresCase = false;
    bool m_loaded = false;
    SystemError m_failure{};
    CaseTwins m_twins;
};

// On a master volume that ignores letter case the lookup finds the name in any spelling: the
// master's own spelling tells whether it stands for the backup name, by the rule the pass
// decided by (the exact spelling, or with Match case off its one twin).
bool masterSpellingStandsFor(Job& job, FreshCase& fresh, const PendingRemoval& removal, int& errors)
{
    if (const SystemError failure = fresh.load(job, removal); failure.failed()) {
        errors += reportFailure(job, ReportError, failureText(removal.path, failure));
        return true;
    }
    if (fresh.twins().masterHas(removal.name))
        return true;
    return job.conditions.MatchCase == 0 && fresh.twins().masterTwinOf(removal.name).has_value();
}

// The master's name looked up once more, as it is now: the pass decided on what the survey read,
// and an entry of the same kind that the master has now is not removed.
bool masterHasNow(Job& job, FreshCase& fresh, const PendingRemoval& removal, int& errors)
{
    Result<EntryStat> found = job.fs.lookup(joinPath(removal.masterFolder, removal.name));
    if (!found.ok()) {
        const std::uint32_t code = found.error().code;
        if (code == ErrorFileNotFound || code == ErrorPathNotFound)
            return false;
        errors += reportFailure(job, ReportError, failureText(removal.path, found.error()));
        return true;
    }
    if (!sameEntryKind(removal.kind, found.value().kind))
        return false;
    if (!fresh.masterIgnoresCase(job, removal.masterFolder))
        return true;
    return masterSpellingStandsFor(job, fresh, removal, errors);
}

int makeRemovals(Job& job, BackupPass& pass)
{
    int errors = 0;
    FreshCase fresh;
    for (const PendingRemoval& removal : pass.removals) {
        job.host.processEvents();
        // The master is looked at once more, as it is now: the pass may have taken long.
        if (job.stopping() || !masterStillHolds(job, removal.masterFolder, errors))
            break;
        if (masterHasNow(job, fresh, removal, errors))
            continue;
        // What the survey read of this backup folder is no longer what it holds.
        job.kept.backupChanged.insert(folderOfEntry(removal.path, removal.name));
        errors += removeEntry(job, removal.path, removal.isFolder);
    }
    return errors;
}

} // namespace

int WalkBackup(Job& job, const std::string& masterFolder, const std::string& backupFolder)
{
    WalkPaths paths(masterFolder, backupFolder);
    BackupPass pass;
    int errors = walkLevel(job, pass, paths.master, paths.backup, MasterSide::Present,
                           KeptLevel{job.kept.backupOf(backupFolder), job.kept.masterOf(masterFolder)});
    if (pass.removals.empty() || job.stopping() || job.guard.removalsHeld)
        return errors;
    if (mayRemoveThatMany(job, pass, backupFolder))
        errors += makeRemovals(job, pass);
    return errors;
}

} // namespace tarn
