#include "engine/walk_backup.h"

#include "core/path_text.h"
#include "core/run.h"
#include "core/run_trees.h"
#include "core/walk_actions.h"
#include "engine/decide_master_entry.h"
#include "engine/entry_line.h"
#include "engine/entry_names.h"
#include "engine/kept_names.h"
#include "engine/removal_policy.h"
#include "engine/report_text.h"
#include "engine/run_guard_checks.h"
#include "engine/traversal.h"
#include "engine/tree_count.h"
#include "platform/folder_walker.h"
#include "platform/own_temporaries.h"
#include "progress/update_progress.h"

#include <string_view>
#include <vector>

namespace tarn {

namespace {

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

    bool masterIgnoresCase(Run& run)
    {
        if (!m_masterIgnoresCase)
            m_masterIgnoresCase = run.program.fs.namesIgnoreCase(m_masterFolder);
        return *m_masterIgnoresCase;
    }

    bool backupIgnoresCase(Run& run)
    {
        if (!m_backupIgnoresCase)
            m_backupIgnoresCase =
                !m_backupFolder.empty() && run.program.fs.namesIgnoreCase(m_backupFolder);
        return *m_backupIgnoresCase;
    }

    // The names of the master folder, and with `bothSides` of the backup folder too; the
    // listing's failure when one cannot be had.
    SystemError load(Run& run, bool bothSides)
    {
        if (!m_twins.hasMasterNames() && !m_failure.failed())
            m_failure = loadSide(run, m_masterFolder, true);
        if (bothSides && !m_twins.hasBackupNames() && !m_failure.failed())
            m_failure = loadSide(run, m_backupFolder, false);
        return m_failure;
    }

    [[nodiscard]] const CaseTwins& twins() const { return m_twins; }

private:
  SystemError loadSide(Run& run, const std::string& folder, bool master)
  {
      if (const WalkedFolder* read = master ? m_masterRead : m_backupRead) {
          if (master)
              m_twins.setMasterNames(walkedNamesOf(*read));
          else
              m_twins.setBackupNames(walkedNamesOf(*read));
          return {};
      }
      Result<std::vector<std::string>> names = walkedNames(master ? *run.masterTree : *run.backupTree, folder);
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

TwinName masterTwinName(Run& run, std::string_view name, LevelCase& level)
{
    if (run.job.conditions.MatchCase)
        return {};
    if (!level.masterIgnoresCase(run) && !level.backupIgnoresCase(run))
        return {};
    if (const SystemError failure = level.load(run, true); failure.failed())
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
Counterpart findKeptCounterpart(Run& run, KeptNames& master, std::string_view name,
                                LevelCase& level)
{
    if (const WalkedEntry* found = master.find(name))
        return keptCounterpartOf(name, *found);
    const TwinName twin = masterTwinName(run, name, level);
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
Counterpart findCounterpart(Run& run, FolderHandle& masterFolder, std::string_view name,
                            LevelCase& level)
{
    Result<EntryStat> found = run.masterTree->lookupIn(masterFolder, name);
    if (found.ok()) {
        if (!level.masterIgnoresCase(run))
            return counterpartOf(name, found.value());
        if (const SystemError failure = level.load(run, false); failure.failed())
            return unknownCounterpart(failure);
        if (level.twins().masterHas(name))
            return counterpartOf(name, found.value());
    } else if (found.error().code != ErrorFileNotFound) {
        return unknownCounterpart(found.error());
    }
    const TwinName twin = masterTwinName(run, name, level);
    if (twin.failure.failed())
        return unknownCounterpart(twin.failure);
    if (!twin.name)
        return Counterpart{};
    Result<EntryStat> twinFound = run.masterTree->lookupIn(masterFolder, *twin.name);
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

void planRemoval(Run& run, BackupPass& pass, const std::string& backupPath,
                 std::string_view masterFolder, const WalkedEntry& entry)
{
    const bool isFolder = entry.stat.kind == EntryKind::Folder;
    PendingRemoval removal{backupPath, std::string(masterFolder), entry.name, entry.stat.kind, isFolder, 1};
    if (isFolder)
        removal.entries += CountEntriesBelow(run, *run.backupTree, backupPath, entry.below.get());
    pass.entriesToRemove += removal.entries;
    pass.removals.push_back(std::move(removal));
}

int removeEntry(Run& run, const std::string& backupPath, bool isFolder)
{
    const SystemError result = removeBackupEntryWithCause(
        run, backupPath, run.job.conditions.UseTrashBox, run.program.LegacyCopy);
    if (!result.failed()) {
        writeEntryLine(run, isFolder ? ReportKind::RemoveDirectory : ReportKind::DeleteFile,
                         backupPath, run.job.conditions.WriteReport);
        return 0;
    }
    if (result.code == ErrorBusy)
        return reportVolumesLeft(run, backupPath, result);
    return reportFailure(run, ReportKind::Error, failureText(backupPath, result));
}

void listEntry(Run& run, BackupOnlyAction& action, const std::string& masterPath,
               const std::string& backupPath, std::string_view name)
{
    run.BackupInfo = ReadBackupEntry(run, backupPath);
    action.onBackupOnlyEntry(run, folderOfEntry(masterPath, name), folderOfEntry(backupPath, name),
                             name);
}

int backupScanError(Run& run, const std::string& backupPath, const SystemError& error)
{
    return reportFailure(
        run, ReportKind::ScanError,
        backupPath + "(Scanning Error on ckup Disk Code : " + std::to_string(error.code) + ")");
}

// The master folder a backup level is compared with: its kept listing where the survey read it
// whole, otherwise the folder opened now and each name looked up in it.
struct MasterOfLevel {
    std::unique_ptr<KeptNames> kept;
    std::unique_ptr<FolderHandle> opened;
    [[nodiscard]] bool ready() const { return kept || opened; }
};

// Readies the master folder for the level's first entry. Not ready where nothing below it may be
// removed: the master is not what it was (the guard wrote its line), or the folder cannot be
// opened (`failure` then tells why).
MasterFolderState readyMaster(Run& run, bool removes, MasterOfLevel& master,
                              const std::string& folder, const WalkedFolder* kept,
                              LevelCase& levelCase, SystemError& failure, int& errors)
{
    if (removes && !masterStillHolds(run, folder, errors))
        return MasterFolderState::NotWhatItWas;
    if (kept != nullptr && kept->complete()) {
        master.kept = std::make_unique<KeptNames>(*kept);
        levelCase.masterReadAs(*kept);
        return MasterFolderState::Ready;
    }
    Result<std::unique_ptr<FolderHandle>> opened = run.masterTree->openFolder(inMaster(run, folder));
    if (!opened.ok()) {
        failure = opened.error();
        return MasterFolderState::Unreadable;
    }
    master.opened = std::move(opened.value());
    return MasterFolderState::Ready;
}

// A master folder that is missing, not a folder or unreadable: nothing below it is removed.
int masterScanError(Run& run, BackupPassResult& told, const std::string& folder,
                    const SystemError& failure)
{
    told.scanErrorFolders.insert(folder);
    return reportFailure(
        run, ReportKind::ScanError,
        folder + "(Scanning Error on Master Disk Code : " + std::to_string(failure.code) + ")");
}

// The policy's questions about one backup folder.
class FolderFacts final : public BackupFolderFacts {
public:
  FolderFacts(Run& run, MasterSide side, const std::string& masterPath)
      : m_run(run), m_side(side), m_masterPath(masterPath)
  {
  }

    bool masterExists() override { return m_side == MasterSide::Present; }
    bool masterHeldBelow() override { return isHeldBelow(m_run.guard, m_masterPath); }

  private:
    Run& m_run;
    MasterSide m_side;
    const std::string& m_masterPath;
};

// The policy's questions about one backup entry, answered from the level's listings and lookups.
// The master folder is readied for the first entry that needs it, and the twin found is kept for
// the walk.
class EntryFacts final : public BackupEntryFacts {
public:
  EntryFacts(Run& run, bool removes, const WalkedEntry& entry, MasterSide side,
             MasterOfLevel& master, const WalkedFolder* keptMaster, LevelCase& levelCase,
             const std::string& masterFolder, const std::string& backupPath, int& errors)
      : m_run(run), m_removes(removes), m_entry(entry), m_side(side), m_master(master),
        m_keptMaster(keptMaster), m_levelCase(levelCase), m_masterFolder(masterFolder),
        m_backupPath(backupPath), m_errors(errors)
  {
  }

    EntryKind backupKind() override { return m_entry.stat.kind; }
    bool entryReadable() override { return !m_entry.failure.failed(); }
    bool nameLost() override { return hasLostCharacter(m_backupPath, m_run.program.Platform); }
    bool masterExists() override { return m_side == MasterSide::Present; }

    MasterFolderState masterFolder() override
    {
        if (m_master.ready())
            return MasterFolderState::Ready;
        return readyMaster(m_run, m_removes, m_master, m_masterFolder, m_keptMaster, m_levelCase,
                           m_masterFailure, m_errors);
    }

    MasterTwin masterTwin() override
    {
        if (m_master.kept)
            m_counterpart = findKeptCounterpart(m_run, *m_master.kept, m_entry.name, m_levelCase);
        else if (m_master.opened)
            m_counterpart = findCounterpart(m_run, *m_master.opened, m_entry.name, m_levelCase);
        if (m_counterpart.failure.failed())
            return MasterTwin{MasterTwin::Found::LookupFailed, EntryKind::File};
        if (m_counterpart.attributes == -1)
            return MasterTwin{};
        return MasterTwin{MasterTwin::Found::Present, m_counterpart.kind};
    }

    bool legacyMountPoint() override
    {
        if (!m_mountPoint)
            m_mountPoint = m_entry.stat.kind == EntryKind::Folder &&
                           m_run.program.LegacyCopy &&
                           m_run.backupTree->isVolumeTop(inBackup(m_run, m_backupPath));
        return *m_mountPoint;
    }

    [[nodiscard]] const Counterpart& counterpart() const { return m_counterpart; }
    [[nodiscard]] const SystemError& masterFailure() const { return m_masterFailure; }

private:
  Run& m_run;
  bool m_removes;
  const WalkedEntry& m_entry;
  MasterSide m_side;
  MasterOfLevel& m_master;
  const WalkedFolder* m_keptMaster;
  LevelCase& m_levelCase;
  const std::string& m_masterFolder;
  const std::string& m_backupPath;
  int& m_errors;
  Counterpart m_counterpart;
  SystemError m_masterFailure{};
  std::optional<bool> m_mountPoint;
};

// What the backup walk does with an entry the master lacks. The real run plans its removal (and
// clears away a killed run's temporaries); a dry run is given the listing alone, which has no way
// to remove or write anything.
class RemovalPlan {
public:
    static constexpr bool kRemoves = true;
    BackupPass pass;

    void leftover(Run& run, std::string& backupFolder, std::string_view name, int& errors)
    {
        // Left behind by a run that was killed in the middle of a copy.
        if (isLeftoverTemporary(name))
            errors += RemoveLeftoverTemporary(run, backupFolder, name);
    }
    void backupOnly(Run& run, const std::string& backupPath, std::string_view masterFolder,
                    std::string_view, const WalkedEntry& entry)
    {
        planRemoval(run, pass, backupPath, masterFolder, entry);
    }
};

class BackupOnlyListing {
public:
    static constexpr bool kRemoves = false;
    explicit BackupOnlyListing(BackupOnlyAction& action) : m_action(action) {}

    void leftover(Run&, std::string&, std::string_view, int&) {}
    void backupOnly(Run& run, const std::string& backupPath, std::string_view,
                    const std::string& masterPath, const WalkedEntry& entry)
    {
        listEntry(run, m_action, masterPath, backupPath, entry.name);
    }

private:
    BackupOnlyAction& m_action;
};

// What a backup folder hands to the one below it: whether the master has the folder, and the
// master folder's kept listing.
struct BackupBelow {
    MasterSide side = MasterSide::Present;
    const WalkedFolder* keptMaster = nullptr;
};

// The backup walk's actions: each entry asks the removal policy, and what the master lacks goes
// to the effect.
template <typename Effect>
class BackupActions : public RunWalkTraits {
public:
    using Below = BackupBelow;
    class Level;

    BackupActions(Run& run, Effect& effect, BackupPassResult& told, std::string& masterPath,
                  std::string& backupPath)
        : m_run(run), m_effect(effect), m_told(told), m_masterPath(masterPath),
          m_backupPath(backupPath)
    {
    }

    [[nodiscard]] EntryDetail detail() const { return EntryDetail::Kinds; }   // of an entry only its kind matters
    void beforeReading(const Below&) {}
    bool isOtherTop(const WalkedFolder& listing)
    {
        return reachesOtherTop(m_run, listing, m_run.guard.masterTop);
    }
    int otherTreeReached(const std::string& backupFolder, const Below&)
    {
        return reportOtherTreeReached(m_run, backupFolder);
    }
    int scanError(const std::string& backupFolder, const SystemError& error, const Below&)
    {
        return backupScanError(m_run, backupFolder, error);
    }
    std::unique_ptr<Level> enter(const WalkedFolder& listing, const Below& below, int&)
    {
        FolderFacts facts(m_run, below.side, m_masterPath);
        if (RemovalPolicy::decideFolder(facts).verdict == RemovalVerdict::KeepFolder)
            return nullptr;
        return std::make_unique<Level>(*this, listing, below);
    }

private:
  Run& m_run;
  Effect& m_effect;
  BackupPassResult& m_told;
  std::string& m_masterPath;
  std::string& m_backupPath;
};

// One backup folder and the master folder it is compared with, which is readied only for the
// first entry that needs it: removal is decided against it only while it exists as a folder.
template <typename Effect>
class BackupActions<Effect>::Level {
public:
  Level(BackupActions& walk, const WalkedFolder& listing, const Below& below)
      : m_walk(walk), m_run(walk.m_run), m_below(below), m_masterFolderPath(walk.m_masterPath),
        m_backupFolderPath(walk.m_backupPath), m_levelCase(m_masterFolderPath, m_backupFolderPath)
  {
      m_levelCase.backupReadAs(listing);
  }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    bool holdsBack() { return m_run.guard.removalsHeld; }
    bool ownTemporary(std::string_view name, int& errors)
    {
        m_walk.m_effect.leftover(m_run, m_walk.m_backupPath, name, errors);
        return true;
    }
    void end(bool, int&) {}

    TraversalStep<Below> entry(const WalkedEntry& entry, std::size_t backupLength, std::size_t masterLength,
                               int& errors)
    {
        std::string& masterPath = m_walk.m_masterPath;
        std::string& backupPath = m_walk.m_backupPath;
        const bool isFolder = entry.stat.kind == EntryKind::Folder;
        EntryFacts facts(m_run, Effect::kRemoves, entry, m_below.side, m_master, m_below.keptMaster,
                         m_levelCase, m_masterFolderPath, backupPath, errors);
        const RemovalDecision decision = RemovalPolicy::decideEntry(facts);
        if (decision.verdict == RemovalVerdict::EndFolder) {
            // Not what it was: the guard wrote its line and holds the run.
            if (decision.reason == RemovalReason::MasterFolderUnreadable)
                errors += masterScanError(m_run, m_walk.m_told, m_masterFolderPath,
                                          facts.masterFailure());
            return TraversalStep<Below>::endFolder();
        }
        if (decision.reason == RemovalReason::EntryUnreadable) {
            // Kept: what it is cannot be known.
            errors +=
                reportFailure(m_run, ReportKind::Error, failureText(backupPath, entry.failure));
            return TraversalStep<Below>::entry();
        }
        if (decision.reason == RemovalReason::LostCharacter) {
            writeEntryLine(m_run, ReportKind::Skipped, backupPath,
                             m_run.job.conditions.WriteReport);
            return TraversalStep<Below>::entry();
        }
        const Counterpart& counterpart = facts.counterpart();
        if (!counterpart.masterName.empty()) {
            masterPath.resize(masterLength);
            appendName(masterPath, counterpart.masterName);
        }
        UpdateProgress(m_run, backupPath);
        if (decision.reason == RemovalReason::LookupFailed) {
            m_walk.m_told.lookupErrorEntries.insert(masterPath);
            errors += reportFailure(m_run, ReportKind::Error,
                                    failureText(backupPath, counterpart.failure));
            return TraversalStep<Below>::entry();
        }
        const bool descends = m_run.job.conditions.ChildDir;
        if (decision.verdict == RemovalVerdict::Remove || decision.reason == RemovalReason::MountPointLeft) {
            // A backup entry of another kind than its twin is not the master's entry (a link
            // where the master has a folder): it goes like one the master lacks, and nothing is
            // looked at below it. The legacy removal goes entry by entry, never into another
            // volume: a mount point is left to the removal of the folder that holds it, and the
            // entries below go before the folder.
            m_goesAfterBelow = decision.verdict == RemovalVerdict::Remove;
            if (isFolder && m_run.program.LegacyCopy && !facts.legacyMountPoint() &&
                descends)
                return TraversalStep<Below>::descend(entry.below.get(), BackupBelow{MasterSide::Absent, nullptr});
            (void)afterBelow(entry, backupLength, masterLength, errors);
            return TraversalStep<Below>::entry();
        }
        // A twin that is a FIFO or device is never copied: its entry is kept.
        if (isFolder && counterpart.kind == EntryKind::Folder && descends)
            return TraversalStep<Below>::descend(entry.below.get(),
                                                 BackupBelow{MasterSide::Present, counterpart.masterBelow});
        return TraversalStep<Below>::entry();
    }

    bool afterBelow(const WalkedEntry& entry, std::size_t, std::size_t masterLength, int&)
    {
        if (!m_goesAfterBelow)
            return true;
        m_goesAfterBelow = false;
        const std::string& masterPath = m_walk.m_masterPath;
        m_walk.m_effect.backupOnly(m_run, m_walk.m_backupPath,
                                   std::string_view(masterPath).substr(0, masterLength), masterPath,
                                   entry);
        return true;
    }

private:
    BackupActions& m_walk;
    Run& m_run;
    Below m_below;
    const std::string m_masterFolderPath;
    const std::string m_backupFolderPath;
    LevelCase m_levelCase;
    MasterOfLevel m_master;
    bool m_goesAfterBelow = false;
};

template <typename Effect>
int walkBackupTree(Run& run, Effect& effect, BackupPassResult& told,
                   const std::string& masterFolder, const std::string& backupFolder)
{
    WalkPaths paths(masterFolder, backupFolder);
    BackupActions<Effect> actions(run, effect, told, paths.master, paths.backup);
    return Traversal(run, *run.backupTree, actions, paths.backup, paths.master)
        .walk(run.kept.backupOf(backupFolder),
              BackupBelow{MasterSide::Present, run.kept.masterOf(masterFolder)});
}

// More than the share of the backup's entries that may go without a user's yes, and more than a
// handful: most often a master that is not what it was (another stick, an emptied folder).
bool mayRemoveThatMany(Run& run, const BackupPass& pass, const std::string& backupFolder)
{
    const TreeCounts& backup = run.SurveyBackup;
    const std::int64_t total = std::int64_t{backup.folders} + backup.files;
    const std::int64_t limit = run.program.removalLimitPercent;
    if (RemovalPolicy::shareNeedsNoYes(pass.entriesToRemove, total, limit))
        return true;
    if (run.guard.attended) {
        Message question;
        question.text = "To のフォルダのファイルとフォルダ " + std::to_string(total) + " 個のうち "
                        + std::to_string(pass.entriesToRemove) + " 個を削除します。\n"
                        + "From のフォルダが正しいか確認して下さい。削除してもよろしいですか？";
        question.icon = MessageIcon::Exclamation;
        question.buttons = MessageButtons::OkCancel;
        question.defaultAnswer = MessageAnswer::Cancel;
        if (run.program.host.showMessage(question) == MessageAnswer::Ok)
            return true;
    }
    // A user's Cancel is an answer, not an error; unattended, the run is no success either (see
    // RunGuard::removalsRefused), yet nothing failed.
    const std::string line =
        "Not Removed : " + backupFolder + "(" + std::to_string(pass.entriesToRemove) + " of " +
        std::to_string(total) + " entries would be removed, more than " + std::to_string(limit) +
        "%: " + (run.guard.attended ? "Cancel was the answer" : "nobody was there to allow it") +
        ", nothing was removed)";
    writeEntryLine(run, ReportKind::PlainLine, line, run.job.conditions.WriteReport);
    if (!run.guard.attended)
        run.guard.removalsRefused = line;
    return false;
}

// What the last look before a removal knows of letter case in one master folder: asked of the
// folder's own volume (a volume mounted below another may answer otherwise), and where it ignores
// case, the names of both folders as they are now.
class FreshCase {
public:
  bool masterIgnoresCase(Run& run, const std::string& masterFolder)
  {
      if (masterFolder != m_masterFolder) {
          *this = FreshCase{};
          m_masterFolder = masterFolder;
          m_ignoresCase = run.program.fs.namesIgnoreCase(masterFolder);
      }
      return m_ignoresCase;
  }

    // The names of the removal's master folder and of its backup folder, read once per folder.
  SystemError load(Run& run, const PendingRemoval& removal)
  {
      if (m_loaded || m_failure.failed())
          return m_failure;
      Result<std::vector<std::string>> master = walkedNames(*run.masterTree, removal.masterFolder);
      Result<std::vector<std::string>> backup =
          walkedNames(*run.backupTree, folderOfEntry(removal.path, removal.name));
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

// The last look before one removal, at the master as it is now: the pass decided on what the
// survey read, and may have taken long.
class LastLook final : public LastLookFacts {
public:
  LastLook(Run& run, FreshCase& fresh, const PendingRemoval& removal, int& errors)
      : m_run(run), m_fresh(fresh), m_removal(removal), m_errors(errors)
  {
  }

  bool stopped() override { return m_run.stopping(); }
  bool masterStillHolds() override
  {
      return tarn::masterStillHolds(m_run, m_removal.masterFolder, m_errors);
  }

    MasterNow masterNow() override
    {
        Result<EntryStat> found =
            m_run.masterTree->lookup(inMaster(m_run, joinPath(m_removal.masterFolder, m_removal.name)));
        if (!found.ok()) {
            const std::uint32_t code = found.error().code;
            if (code == ErrorFileNotFound || code == ErrorPathNotFound)
                return MasterNow::Absent;
            m_failure = found.error();
            return MasterNow::LookupFailed;
        }
        return sameEntryKind(m_removal.kind, found.value().kind) ? MasterNow::SameKind : MasterNow::OtherKind;
    }

    bool masterIgnoresCase() override
    {
        return m_fresh.masterIgnoresCase(m_run, m_removal.masterFolder);
    }

    // On a master volume that ignores letter case the lookup finds the name in any spelling: the
    // master's own spelling tells whether it stands for the backup name, by the rule the pass
    // decided by (the exact spelling, or with Match case off its one twin).
    SpellingNow masterSpelling() override
    {
        if (const SystemError failure = m_fresh.load(m_run, m_removal); failure.failed()) {
            m_failure = failure;
            return SpellingNow::Unknown;
        }
        if (m_fresh.twins().masterHas(m_removal.name))
            return SpellingNow::StandsFor;
        const bool twin = !m_run.job.conditions.MatchCase &&
                          m_fresh.twins().masterTwinOf(m_removal.name).has_value();
        return twin ? SpellingNow::StandsFor : SpellingNow::Other;
    }

    [[nodiscard]] const SystemError& failure() const { return m_failure; }

private:
  Run& m_run;
  FreshCase& m_fresh;
  const PendingRemoval& m_removal;
  int& m_errors;
  SystemError m_failure{};
};

int makeRemovals(Run& run, BackupPass& pass, BackupPassResult& told)
{
    int errors = 0;
    FreshCase fresh;
    for (const PendingRemoval& removal : pass.removals) {
        run.program.host.processEvents();
        LastLook look(run, fresh, removal, errors);
        const RemovalDecision decision = RemovalPolicy::decideLastLook(look);
        if (decision.verdict == RemovalVerdict::EndFolder)
            break;
        if (decision.reason == RemovalReason::LookupFailedNow || decision.reason == RemovalReason::SpellingUnknown)
            errors +=
                reportFailure(run, ReportKind::Error, failureText(removal.path, look.failure()));
        if (decision.verdict != RemovalVerdict::Remove)
            continue;
        // What the survey read of this backup folder is no longer what it holds.
        told.changedFolders.insert(folderOfEntry(removal.path, removal.name));
        errors += removeEntry(run, removal.path, removal.isFolder);
    }
    return errors;
}

} // namespace

BackupPassResult WalkBackup(Run& run, const std::string& masterFolder,
                            const std::string& backupFolder)
{
    RemovalPlan plan;
    BackupPassResult result;
    result.errors = walkBackupTree(run, plan, result, masterFolder, backupFolder);
    BackupPass& pass = plan.pass;
    if (pass.removals.empty() || run.stopping() || run.guard.removalsHeld)
        return result;
    if (mayRemoveThatMany(run, pass, backupFolder))
        result.errors += makeRemovals(run, pass, result);
    return result;
}

int ListBackupOnly(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                   BackupOnlyAction& action)
{
    static_assert(!BackupOnlyListing::kRemoves, "a dry run never removes from the backup");
    BackupOnlyListing listing(action);
    BackupPassResult told;   // a dry run has no master pass after it to hand it to
    return walkBackupTree(run, listing, told, masterFolder, backupFolder);
}

} // namespace tarn
