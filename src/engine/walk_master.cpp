#include "engine/walk_master.h"

#include "core/path_text.h"
#include "core/run.h"
#include "core/run_trees.h"
#include "core/walk_actions.h"
#include "engine/attributes_not_stored.h"
#include "engine/copies_in_flight.h"
#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "engine/folder_times.h"
#include "engine/hard_links.h"
#include "engine/kept_names.h"
#include "engine/report_text.h"
#include "engine/run_guard_checks.h"
#include "engine/traversal.h"
#include "engine/walk_backup.h"
#include "platform/folder_walker.h"
#include "platform/own_temporaries.h"
#include "progress/update_progress.h"
#include "report/report_writer.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tarn {

namespace {

int scanError(Run& run, const BackupPassResult& backupPass, const std::string& masterFolder,
              const SystemError& error)
{
    if (backupPass.scanErrorFolders.contains(masterFolder))
        return 0;
    return reportFailure(
        run, ReportKind::ScanError,
        masterFolder + "(Scanning Error on Master Disk Code : " + std::to_string(error.code) + ")");
}

// What one level of a real run knows of letter case on its backup folder, found out when an entry
// first needs it.
class BackupCase {
public:
    BackupCase(const std::string& masterFolder, const std::string& backupFolder,
               const WalkedFolder& masterListing)
        : m_masterFolder(masterFolder), m_backupFolder(backupFolder), m_masterListing(masterListing) {}

    bool ignoresCase(Run& run)
    {
        if (!m_ignoresCase)
            m_ignoresCase = run.program.fs.namesIgnoreCase(m_backupFolder);
        return *m_ignoresCase;
    }

    bool masterIgnoresCase(Run& run)
    {
        if (!m_masterIgnoresCase)
            m_masterIgnoresCase = run.program.fs.namesIgnoreCase(m_masterFolder);
        return *m_masterIgnoresCase;
    }

    // The backup folder's kept listing, where it still tells what the folder holds.
    void useKeptBackup(KeptNames* kept) { m_keptBackup = kept; }

    // On a backup volume that ignores case: the master name of the same letters that an earlier
    // entry of this folder was handed on under, or null when the name is the first of its letters.
    const std::string* takenBefore(std::string_view name)
    {
        const auto [at, added] = m_taken.emplace(upperAscii(name), std::string(name));
        return added ? nullptr : &at->second;
    }

    // On a backup volume that keeps case, with Match case off: the backup name spelled otherwise
    // that stands for the master name (CaseTwins). Nothing when the backup holds the exact name,
    // or when it cannot be told (the lookups then go by the exact name and say why). The exact
    // lookup answers nearly every entry; the folders are listed only when it finds nothing.
    std::optional<std::string> backupTwinOf(Run& run, FolderHandle* backupFolder,
                                            std::string_view name)
    {
        if (m_keptBackup != nullptr) {
            if (m_keptBackup->find(name) != nullptr)
                return std::nullopt;
            if (!m_twins.hasBackupNames())
                m_twins.setBackupNames(walkedNamesOf(m_keptBackup->folder()));
        } else {
            Result<EntryStat> exact = backupFolder != nullptr
                                          ? run.backupTree->lookupIn(*backupFolder, name)
                                          : run.backupTree->lookup(inBackup(run, joinPath(m_backupFolder, name)));
            if (exact.ok() || exact.error().code != ErrorFileNotFound)
                return std::nullopt;
            if (!m_twins.hasBackupNames() && !loadBackupNames(run))
                return std::nullopt;
        }
        if (!m_twins.hasMasterNames())
            m_twins.setMasterNames(walkedNamesOf(m_masterListing));
        return m_twins.backupTwinOf(name);
    }

private:
    // The backup folder is read as it is now: the backup pass may have changed it.
  bool loadBackupNames(Run& run)
  {
      if (m_listingFailed)
          return false;
      Result<std::vector<std::string>> names = walkedNames(*run.backupTree, m_backupFolder);
      m_listingFailed = !names.ok();
      if (m_listingFailed)
          return false;
      m_twins.setBackupNames(names.value());
      return true;
  }

    const std::string& m_masterFolder;
    const std::string& m_backupFolder;
    const WalkedFolder& m_masterListing;
    std::optional<bool> m_ignoresCase;
    std::optional<bool> m_masterIgnoresCase;
    std::unordered_map<std::string, std::string> m_taken;
    CaseTwins m_twins;
    bool m_listingFailed = false;
    KeptNames* m_keptBackup = nullptr;
};

// The backup entry that the entry at the end of `backupPath` is, from the folder's kept listing;
// unknown where there is none or the entry could not be looked up then. `below` is set to the
// kept listing of a backup folder (an empty one where the backup has no such entry).
KnownBackupEntry knownBackupEntry(KeptNames* kept, const std::string& backupPath, const WalkedFolder*& below)
{
    below = nullptr;
    if (kept == nullptr)
        return {};
    const WalkedEntry* found = kept->find(std::string_view(backupPath).substr(backupPath.rfind(kSeparator) + 1));
    if (found == nullptr) {
        // A folder the backup lacks is made now, and holds nothing but what this walk puts there.
        static const WalkedFolder madeNow = [] {
            WalkedFolder folder;
            folder.opened = true;
            return folder;
        }();
        below = &madeNow;
        return KnownBackupEntry{true, nullptr};
    }
    if (found->failure.failed())
        return {};
    if (found->isFolder())
        below = found->below.get();
    return KnownBackupEntry{true, &found->stat};
}

// On a backup volume that tells letter case, with Match case off: sets `backupPath` to the backup
// entry spelled otherwise that stands for the master entry, where the master's volume ignores
// case (there the two spellings name one entry). Where both volumes tell case, two spellings are
// two entries and the exact name is the rule. The simulation and the restore batch take the same
// backup entry as a real run.
void matchBackupSpelling(Run& run, BackupCase& backupCase, FolderHandle* backupFolder,
                         std::string& backupPath, std::size_t backupLength, std::string_view name)
{
    if (run.job.conditions.MatchCase)
        return;
    // Asked of the volumes only where a twin is there: a re-run with nothing to do asks nothing.
    const std::optional<std::string> twin = backupCase.backupTwinOf(run, backupFolder, name);
    if (twin && backupCase.masterIgnoresCase(run)) {
        backupPath.resize(backupLength);
        appendName(backupPath, *twin);
    }
}

// Letter case in a real run: gives an Error line's count for a master entry that the backup cannot
// keep (the backup volume ignores case and holds an earlier entry of the same letters under this
// name), and otherwise sets `backupPath` to the backup entry that stands for the master entry.
int matchBackupCase(Run& run, BackupCase& backupCase, FolderHandle& backupFolder,
                    const std::string& masterPath, std::string& backupPath,
                    std::size_t backupLength, std::string_view name, bool& keep)
{
    keep = true;
    if (backupCase.ignoresCase(run)) {
        if (const std::string* kept = backupCase.takenBefore(name)) {
            keep = false;
            return reportFailure(run, ReportKind::Error,
                                 caseClashText(backupPath, masterPath,
                                               joinPath(folderOfEntry(masterPath, name), *kept)));
        }
        return 0;
    }
    matchBackupSpelling(run, backupCase, &backupFolder, backupPath, backupLength, name);
    return 0;
}

bool holdsLeftover(const WalkedFolder& listing)
{
    for (const WalkedEntry& entry : listing.entries) {
        if (entry.ownTemporary && isLeftoverTemporary(entry.name))
            return true;
    }
    return false;
}

// Back Up's removal of what killed runs left in one backup folder. The survey's listing of the
// folder, taken before this run copied anything, names them without a second listing. Where it
// cannot tell (not kept, or changed since), the folder is listed now; a name of this run's own
// that it shows may be a copy still under way, so the copies are waited for and the folder is
// read again before anything is removed.
int removeLeftovers(Run& run, std::string& backupFolder, const WalkedFolder* keptBackup,
                    const std::unordered_set<std::string>& changedFolders)
{
    const bool keptTells =
        keptBackup != nullptr && keptBackup->complete() && !changedFolders.contains(backupFolder);
    if (!keptTells) {
        if (!holdsLeftover(readWalkedFolder(*run.backupTree, backupFolder, EntryDetail::Kinds)))
            return 0;
        if (run.copies != nullptr)
            run.copies->writeLinesBefore(run);
        return RemoveLeftoverTemporaries(run, backupFolder);
    }
    int errors = 0;
    for (const WalkedEntry& entry : keptBackup->entries) {
        if (entry.ownTemporary && isLeftoverTemporary(entry.name))
            errors += RemoveLeftoverTemporary(run, backupFolder, entry.name);
    }
    return errors;
}

// What a real run's master pass carries from folder to folder: the backup folders whose times it
// sets at its end, and the master files of more than one name.
struct MasterPass {
    FolderTimes times;
    HardLinks links;
};

// The master folder that a level of a real run walks, and its backup folder as the listing of
// the level above showed it (null where it was made now or could not be looked up).
struct LevelFolders {
    const EntryStat* master = nullptr;
    const EntryStat* listedBackup = nullptr;
};

// Entries whose backup twin a real run must see itself: folders (for their times) and files of
// more than one name (for their links).
bool needsBackupTwin(const FileInfo& info, const EntryStat& master)
{
    return info.isFolder() || (info.Kind == EntryKind::File && master.links > 1);
}

// The backup twin looked up in the open backup folder, for the decision to take as known: it is
// not looked up twice. Unknown where the lookup fails otherwise than "not found".
KnownBackupEntry lookUpBackupTwin(Run& run, FolderHandle& backupFolder,
                                  const std::string& backupPath, EntryStat& found)
{
    Result<EntryStat> looked = run.backupTree->lookupIn(
        backupFolder, std::string_view(backupPath).substr(backupPath.rfind(kSeparator) + 1));
    if (looked.ok()) {
        found = looked.value();
        return KnownBackupEntry{true, &found};
    }
    if (looked.error().code == ErrorFileNotFound)
        return KnownBackupEntry{true, nullptr};
    return {};
}

// A further name of a master file whose first name the pass met before: true when it is taken
// care of here, up to date already (its backup twin is a name of the first name's backup copy)
// or to be made a name of that copy at the end of the pass; false when the decision takes it as
// any file (a first name, which `first` then points to, or a name it reports on).
bool takeFurtherName(Run& run, MasterPass& pass, const std::string& masterPath,
                     const std::string& backupPath, const EntryStat& master, const FileInfo& info,
                     KnownBackupEntry known, HardLinks::FirstName*& first)
{
    first = nullptr;
    if (info.Kind != EntryKind::File || master.links < 2 || !known.known)
        return false;
    bool isFirst = false;
    HardLinks::FirstName& name = pass.links.nameOf(run, master, backupPath, known.stat, isFirst);
    if (isFirst) {
        first = &name;
        return false;
    }
    if (HardLinks::linkedAlready(run, name, master, known.stat) ||
        HardLinks::takeInstead(run, name, master, backupPath, known.stat))
        return true;
    const FileInfo backup = ReadBackupEntry(run, backupPath, nullptr, known);
    std::optional<ChangeLine> line = lineOfWrittenFile(run, masterPath, backupPath, info, backup);
    if (!line)
        return false;
    pass.links.add(masterPath, backupPath, name, master, std::move(*line));
    run.beginBackupWrite();
    return true;
}

// What a folder of the master walk hands to the folder below it: the backup folder's kept
// listing (where the survey read it) and, in a real run, the two folders as the level above
// listed them, for the backup folder's time.
struct MasterBelow {
    const WalkedFolder* keptBackup = nullptr;
    LevelFolders folders;
};

// What the master walk does with each entry. The real run decides and copies (and in Back Up
// clears away a killed run's temporaries); a dry run (the simulation's rows, the restore batch's
// lines) hands each entry to its action, and its walk holds no code that writes into the backup.
struct CopyingPass {
    static constexpr bool kWritesBackup = true;
    MasterPass pass;
};

struct DryRunEntries {
    static constexpr bool kWritesBackup = false;
    MasterEntryAction& action;
};

template <typename Effect>
class MasterActions : public RunWalkTraits {
public:
    using Below = MasterBelow;
    class Level;

    MasterActions(Run& run, std::string& masterPath, std::string& backupPath, Effect& effect,
                  const BackupPassResult& backupPass)
        : m_run(run), m_masterPath(masterPath), m_backupPath(backupPath), m_effect(effect),
          m_backupPass(backupPass), m_changedFolders(backupPass.changedFolders)
    {
    }

    [[nodiscard]] EntryDetail detail() const { return EntryDetail::Full; }
    void beforeReading(const Below&) {}
    bool isOtherTop(const WalkedFolder& listing)
    {
        return reachesOtherTop(m_run, listing, m_run.guard.backupTop);
    }
    int otherTreeReached(const std::string& masterFolder, const Below&)
    {
        return reportOtherTreeReached(m_run, masterFolder);
    }
    int scanError(const std::string& masterFolder, const SystemError& error, const Below&)
    {
        return tarn::scanError(m_run, m_backupPass, masterFolder, error);
    }
    std::unique_ptr<Level> enter(const WalkedFolder& listing, const Below& below, int& errors);

private:
  Run& m_run;
  std::string& m_masterPath;
  std::string& m_backupPath;
  Effect& m_effect;
  const BackupPassResult& m_backupPass;
  // The backup folders whose survey listing no longer holds: the backup pass's, and those that
  // another run made meanwhile.
  std::unordered_set<std::string> m_changedFolders;
};

// One master folder and its backup folder.
template <typename Effect>
class MasterActions<Effect>::Level {
public:
  Level(MasterActions& walk, const WalkedFolder& listing, const Below& below)
      : m_walk(walk), m_run(walk.m_run), m_below(below), m_masterFolderPath(walk.m_masterPath),
        m_backupFolderPath(walk.m_backupPath),
        m_backupCase(m_masterFolderPath, m_backupFolderPath, listing)
  {
  }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // In a real run every entry's counterpart is looked up in this one backup folder.
    void start(int& errors)
    {
        if constexpr (Effect::kWritesBackup) {
            Result<std::unique_ptr<FolderHandle>> opened =
                m_run.backupTree->openFolder(inBackup(m_run, m_backupFolderPath));
            if (opened.ok())
                m_backupFolder = std::move(opened.value());
        }
        // What the survey read of the backup folder stands for lookups while nothing was removed
        // from it since, and where names are compared as the listing spells them (letter case kept).
        const WalkedFolder* keptBackup = m_below.keptBackup;
        if ((m_backupFolder || !Effect::kWritesBackup) && keptBackup != nullptr &&
            keptBackup->complete() && !m_walk.m_changedFolders.contains(m_backupFolderPath) &&
            !m_backupCase.ignoresCase(m_run)) {
            m_keptNames = std::make_unique<KeptNames>(*keptBackup);
            m_backupCase.useKeptBackup(m_keptNames.get());
        }
        // Mirroring's backup pass has met the leftovers of a killed run already; Back Up has no
        // such pass and looks for them here.
        const std::uint64_t writesBeforeLevel = m_run.backupWrites;
        if constexpr (Effect::kWritesBackup) {
            if (m_backupFolder && m_run.job.conditions.MirrorMode == JobMode::BackUp)
                errors += removeLeftovers(m_run, m_walk.m_backupPath, keptBackup,
                                          m_walk.m_changedFolders);
        }
        // Something was written into the backup folder or removed from it.
        m_changed = m_walk.m_changedFolders.contains(m_backupFolderPath) ||
                    m_run.backupWrites != writesBeforeLevel;
    }

    bool holdsBack() { return false; }
    bool ownTemporary(std::string_view, int&) { return true; }
    bool afterBelow(const WalkedEntry&, std::size_t, std::size_t, int&) { return true; }

    TraversalStep<Below> entry(const WalkedEntry& entry, std::size_t, std::size_t backupLength, int& errors)
    {
        std::string& masterPath = m_walk.m_masterPath;
        std::string& backupPath = m_walk.m_backupPath;
        const std::string_view name = entry.name;
        const std::optional<FileInfo> info =
            entry.failure.failed() ? std::nullopt : fileInfoOf(name, entry.stat);
        if (entry.failure.failed()) {
            // The backup pass may have told of this entry already.
            if (!m_walk.m_backupPass.lookupErrorEntries.contains(masterPath))
                errors +=
                    reportFailure(m_run, ReportKind::Error, failureText(masterPath, entry.failure));
            return TraversalStep<Below>::entry();
        }
        if (!info) {
            errors += reportFailure(m_run, ReportKind::Error,
                                    masterPath + "(Code:" + std::to_string(ErrorInvalidParameter) +
                                        " File Time Culc Error)");
            return TraversalStep<Below>::entry();
        }
        if (info->isFolder() && !m_run.job.conditions.ChildDir)
            return TraversalStep<Below>::entry();
        if (m_run.readAhead != nullptr)
            m_run.readAhead->entryTaken();
        UpdateProgress(m_run, masterPath);
        bool mayDescend = true;
        if (m_backupFolder && info->Kind != EntryKind::Special)
            errors += matchBackupCase(m_run, m_backupCase, *m_backupFolder, masterPath, backupPath,
                                      backupLength, name, mayDescend);
        else if (!Effect::kWritesBackup && !m_run.job.conditions.MatchCase &&
                 info->Kind != EntryKind::Special && !m_backupCase.ignoresCase(m_run))
            matchBackupSpelling(m_run, m_backupCase, nullptr, backupPath, backupLength, name);
        const WalkedFolder* backupBelow = nullptr;
        KnownBackupEntry known = knownBackupEntry(m_keptNames.get(), backupPath, backupBelow);
        HardLinks::FirstName* firstName = nullptr;
        bool taken = false;
        const std::uint64_t writesBefore = m_run.backupWrites;
        if constexpr (Effect::kWritesBackup) {
            if (m_backupFolder && mayDescend && !known.known && needsBackupTwin(*info, entry.stat))
                known = lookUpBackupTwin(m_run, *m_backupFolder, backupPath, m_looked);
            taken = m_backupFolder && mayDescend &&
                    takeFurtherName(m_run, m_walk.m_effect.pass, masterPath, backupPath, entry.stat,
                                    *info, known, firstName);
        }
        if (mayDescend && !taken)
            errors += act(masterPath, backupPath, name, *info, known, mayDescend);
        if (m_run.backupWrites != writesBefore) {
            m_changed = true;
            if (firstName != nullptr) {
                firstName->backupKnown = false;   // copied now: its copy is another file
                firstName->holdsMaster = true;
            }
        }
        if (!info->isFolder() || !mayDescend)
            return TraversalStep<Below>::entry();
        return TraversalStep<Below>::descend(
            entry.below.get(), MasterBelow{backupBelow, LevelFolders{&entry.stat, known.known ? known.stat : nullptr}});
    }

    // Once its whole listing is handled, the backup folder takes the master folder's time.
    void end(bool listingRead, int&)
    {
        if constexpr (Effect::kWritesBackup) {
            const LevelFolders& folders = m_below.folders;
            if (m_backupFolder && listingRead && folders.master != nullptr &&
                FolderTimes::needed(m_run, *folders.master, folders.listedBackup, m_changed))
                m_walk.m_effect.pass.times.add(m_backupFolderPath, *folders.master);
        }
    }

private:
    int act(const std::string& masterPath, const std::string& backupPath, std::string_view name,
            const FileInfo& info, KnownBackupEntry known, bool& mayDescend)
    {
        mayDescend = true;
        if constexpr (Effect::kWritesBackup) {
            return DecideMasterEntry(m_run, masterPath, backupPath, info, m_backupFolder.get(),
                                     &mayDescend, known, &m_walk.m_changedFolders);
        } else {
            // The actions take the folders and the names apart.
            const std::string_view backupName = std::string_view(backupPath).substr(backupPath.rfind(kSeparator) + 1);
            return m_walk.m_effect.action.onMasterEntry(m_run, folderOfEntry(masterPath, name),
                                                        folderOfEntry(backupPath, backupName), name,
                                                        backupName, info);
        }
    }

    MasterActions& m_walk;
    Run& m_run;
    Below m_below;
    const std::string m_masterFolderPath;
    const std::string m_backupFolderPath;
    BackupCase m_backupCase;
    std::unique_ptr<FolderHandle> m_backupFolder;
    std::unique_ptr<KeptNames> m_keptNames;
    bool m_changed = false;
    // The backup twin as looked up now, which the folder below takes as its backup folder.
    EntryStat m_looked{};
};

template <typename Effect>
std::unique_ptr<typename MasterActions<Effect>::Level>
MasterActions<Effect>::enter(const WalkedFolder& listing, const Below& below, int& errors)
{
    auto level = std::make_unique<Level>(*this, listing, below);
    level->start(errors);
    return level;
}

// The two top folders as they are before the master pass, for the time of the backup's top.
LevelFolders topFolders(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                        EntryStat& master, EntryStat& backup)
{
    Result<EntryStat> masterTop = run.masterTree->lookup(inMaster(run, masterFolder));
    Result<EntryStat> backupTop = run.backupTree->lookup(inBackup(run, backupFolder));
    // A top given as a link to a folder keeps its time: the link is the user's. So does the top of
    // a volume, whose time is the volume's own (FAT keeps none, and fusefat ends when asked to).
    if (!masterTop.ok() || masterTop.value().kind != EntryKind::Folder || !backupTop.ok() ||
        backupTop.value().kind != EntryKind::Folder || run.backupTree->isVolumeTop(inBackup(run, backupFolder)))
        return {};
    master = masterTop.value();
    backup = backupTop.value();
    return LevelFolders{&master, &backup};
}

} // namespace

int WalkMaster(Run& run, const std::string& masterFolder, const std::string& backupFolder,
               const BackupPassResult& backupPass)
{
    WalkPaths paths(masterFolder, backupFolder);
    const std::unique_ptr<CopiesInFlight> copies = copiesForMasterPass(run, backupFolder);
    run.copies = copies.get();
    run.linesWaiting = copies.get();
    CopyingPass copying;
    MasterPass& pass = copying.pass;
    EntryStat masterTop{};
    EntryStat backupTop{};
    const LevelFolders top = topFolders(run, masterFolder, backupFolder, masterTop, backupTop);
    MasterActions actions(run, paths.master, paths.backup, copying, backupPass);
    int errors = Traversal(run, *run.masterTree, actions, paths.master, paths.backup)
                     .walk(run.kept.masterOf(masterFolder),
                           MasterBelow{run.kept.backupOf(backupFolder), top});
    if (copies) {
        errors += copies->finish(run);
        run.copies = nullptr;
        run.linesWaiting = nullptr;
    }
    // After every copy: the further names are names of copies, and the folder times come after
    // everything written into the folders.
    errors += pass.links.make(run);
    errors += pass.times.apply(run);
    errors += reportAttributesNotStored(run);
    return errors;
}

int WalkMasterDry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                  MasterEntryAction& action)
{
    WalkPaths paths(masterFolder, backupFolder);
    static_assert(!DryRunEntries::kWritesBackup, "a dry run never writes into the backup");
    DryRunEntries dry{action};
    const BackupPassResult noBackupPass; // no backup pass before it hands it anything
    MasterActions actions(run, paths.master, paths.backup, dry, noBackupPass);
    int errors = Traversal(run, *run.masterTree, actions, paths.master, paths.backup)
                     .walk(run.kept.masterOf(masterFolder),
                           MasterBelow{run.kept.backupOf(backupFolder), {}});
    errors += reportAttributesNotStored(run);
    return errors;
}

} // namespace tarn
