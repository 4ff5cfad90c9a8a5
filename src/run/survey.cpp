#include "run/survey.h"

#include "core/path_text.h"
#include "core/run.h"
#include "engine/entry_names.h"
#include "engine/tree_count.h"
#include "progress/update_progress.h"
#include "run/run_mirror_job.h"

#include "platform/folder_walker.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tarn {

namespace {

constexpr const char* kCheckingMaster = "マスタードライブ　チェック中!!";
constexpr const char* kCheckingBackup = "バックアップドライブ　チェック中!!";


const char* runningText(SurveyMode mode)
{
    switch (mode) {
    case SurveyMode::Mirroring:
        return "ミラーリング　実行中!!";
    case SurveyMode::BackUp:
        return "バックアップ　実行中!!";
    case SurveyMode::Simulation:
        return "シミュレーション　実行中!!";
    case SurveyMode::RestoreBatch:
        break;
    }
    return "TWKDOS.BAT File　作成中!!";
}

std::int64_t entriesToVisit(const Run& run, SurveyMode mode, const TreeCounts& master,
                            const TreeCounts& backup)
{
    const std::int64_t masterEntries = std::int64_t{master.folders} + master.files;
    const std::int64_t backupEntries = std::int64_t{backup.folders} + backup.files;
    const bool backupListedToo = mode == SurveyMode::Mirroring ||
                                 (mode == SurveyMode::Simulation &&
                                  run.program.SimulationClasses.has(SimulationClass::BackupOnly));
    return backupListedToo ? masterEntries + backupEntries : masterEntries;
}

// Where either folder of a real run lies on a served volume (FUSE, network), the identities of
// folders cannot show that one tree holds the other through it: a probe of the program's own
// temporary naming left at each top, and found in the other tree's listing, does. Both are made
// before either tree is listed, so that no listing a server kept from before lacks them, and both
// go once the trees are read: from the folders, and from what the survey kept for the passes.
class OverlapProbes {
public:
  OverlapProbes(Run& run, const std::string& master, const std::string& backup)
      : m_run(run), m_master(master), m_backup(backup)
  {
      if (!run.guard.taken)
          return;
      m_masterServed = run.program.fs.isServedVolume(master);
      m_backupServed = run.program.fs.isServedVolume(backup);
      if (!m_masterServed && !m_backupServed)
          return;
      std::string unprobed;
      make(m_master, m_masterProbe, unprobed);
      make(m_backup, m_backupProbe, unprobed);
      if (!unprobed.empty())
          run.program.host.notice(
              "No probe could be left in" + unprobed +
              ": whether the From and To folders show each other through a network or FUSE volume "
              "cannot be told, and only their identities are compared.");
  }
    ~OverlapProbes() { remove(); }
    OverlapProbes(const OverlapProbes&) = delete;
    OverlapProbes& operator=(const OverlapProbes&) = delete;

    // What the count of the master tree looks for, and that of the backup tree.
    [[nodiscard]] const std::string* inMaster() const { return m_backupProbe.empty() ? nullptr : &m_backupProbe; }
    [[nodiscard]] const std::string* inBackup() const { return m_masterProbe.empty() ? nullptr : &m_masterProbe; }
    [[nodiscard]] bool masterServed() const { return m_masterServed; }
    [[nodiscard]] bool backupServed() const { return m_backupServed; }

    void remove()
    {
        removeOne(m_master, m_masterProbe, m_run.kept.master.get());
        removeOne(m_backup, m_backupProbe, m_run.kept.backup.get());
    }

private:
    void make(const std::string& top, std::string& probe, std::string& unprobed)
    {
        // The probe changes the folder's time; the time it had is given back once it is gone, so
        // that a master folder is left as it was found.
        ConfinedTree& tree = treeOf(top);
        Result<EntryStat> before = tree.lookup({});
        Result<std::string> made = tree.makeProbe({});
        if (made.ok()) {
            probe = made.value();
            if (before.ok())
                (&top == &m_master ? m_masterTime : m_backupTime) = before.value();
        }
        else
            unprobed += " " + top + " (Code:" + std::to_string(made.error().code) + " "
                        + describeError(made.error()) + ")";
    }

    void removeOne(const std::string& top, std::string& probe, WalkedFolder* kept)
    {
        if (probe.empty())
            return;
        if (kept != nullptr)
            std::erase_if(kept->entries, [&](const WalkedEntry& entry) { return entry.name == probe; });
        // One that cannot go stays, passed over by every walk as the program's temporaries are.
        ConfinedTree& tree = treeOf(top);
        const bool removed = tree.removeFile(probe).ok();
        probe.clear();
        // Only where it changed, and never on a FAT volume's top folder, which keeps no time:
        // fusefat ends when the time of its root is set. The top of any other volume (a share
        // mounted where the master is) is given its time back.
        const std::optional<EntryStat>& time = &top == &m_master ? m_masterTime : m_backupTime;
        if (!removed || !time ||
            (tree.isVolumeTop({}) &&
             m_run.program.fs.timeGranularitySeconds(top) == 2))
            return;
        Result<EntryStat> now = tree.lookup({});
        if (now.ok() && (now.value().modifiedSeconds != time->modifiedSeconds
                         || now.value().modifiedNanos != time->modifiedNanos))
            (void)tree.setFolderModified({}, time->modifiedSeconds, time->modifiedNanos);
    }

    // The tree whose top `top` is.
    ConfinedTree& treeOf(const std::string& top) { return &top == &m_master ? *m_run.masterTree : *m_run.backupTree; }

    Run& m_run;
    const std::string& m_master;
    const std::string& m_backup;
    std::string m_masterProbe;
    std::string m_backupProbe;
    std::optional<EntryStat> m_masterTime;
    std::optional<EntryStat> m_backupTime;
    bool m_masterServed = false;
    bool m_backupServed = false;
};

// Reads the whole tree for the run's passes, with as many threads as the machine and the
// settings allow; empty when it is too large to keep or a Stop came.
std::unique_ptr<WalkedFolder> keepTree(Run& run, ConfinedTree& tree, const std::string& top, EntryDetail detail,
                                       const FolderIdentity* stopAt)
{
    TreeRequest request;
    request.top = top;
    request.detail = detail;
    request.childFolders = run.job.conditions.ChildDir;
    if (stopAt != nullptr)
        request.stopAt = *stopAt;
    request.byteBudget = run.program.keptBytesPerTree;
    request.threads = treeReadingThreads(run.program.fs, run.program.listingThreads);
    return readWalkedTree(tree, request, [&run] {
        run.program.host.processEvents();
        return !run.stopping();
    });
}

} // namespace

bool GetDriveSpace(Program& program, const std::string& path, double& freeBytes, double& totalBytes)
{
    // A backup folder that does not exist yet lies on the volume of its nearest parent.
    std::string probe = path;
    for (;;) {
        Result<DriveSpace> space = program.fs.driveSpace(probe);
        if (space.ok()) {
            freeBytes = space.value().freeBytes;
            totalBytes = space.value().totalBytes;
            return true;
        }
        const std::size_t slash = probe.rfind(kSeparator);
        if (probe.empty() || probe == "/" || slash == std::string::npos)
            return false;
        probe.resize(slash == 0 ? 1 : slash);
    }
}

double DriveFreeBytes(Program& program, const std::string& path)
{
    double freeBytes = 0;
    double totalBytes = 0;
    return GetDriveSpace(program, path, freeBytes, totalBytes) ? freeBytes : 0;
}

bool SurveyRun(Run& run, const std::string& masterPath, const std::string& backupPath,
               SurveyMode mode)
{
    RunHost& host = run.program.host;
    host.showProgressWindow();
    host.setStopButtonVisible(true);
    host.setMainWindowEnabled(false);
    host.setProgressPaths(mode == SurveyMode::RestoreBatch ? std::string()
                                                     : masterPath + " ･･･> " + backupPath);
    ResetProgress(run);
    host.setBusyPointer(true);
    run.SurveyMaster = TreeCounts{};
    run.SurveyBackup = TreeCounts{};

    const auto giveUp = [&run]() {
        FinishRun(run);
        return false;
    };
    host.setPhase(kCheckingMaster, PhaseColour::Blue);
    if (run.stopping())
        return giveUp();
    // The master's files are summed one by one: the bytes in use on its volume are no bound of
    // that sum. A sparse file counts the blocks it holds, as its copy keeps its holes; a file of
    // several names counts once, as the backup keeps them as one file, except on FAT, which
    // keeps no hard links.
    const double freeBytes = DriveFreeBytes(run.program, backupPath);
    const bool namesCountOnce = run.program.fs.timeGranularitySeconds(backupPath) != 2;
    TreeCounts& master = run.SurveyMaster;
    // A real run looks out for the other tree's top below each of its own.
    const bool guarded = run.guard.taken;
    // What is read here serves the passes too: each tree is read once per run.
    run.kept.clear();
    run.kept.masterTop = masterPath;
    run.kept.backupTop = backupPath;
    OverlapProbes probes(run, masterPath, backupPath);
    run.kept.master =
        keepTree(run, *run.masterTree, masterPath, EntryDetail::Full, guarded ? &run.guard.backupTop : nullptr);
    if (run.stopping())
        return giveUp();
    const Lookout inMaster{guarded ? &run.guard.backupTop : nullptr, probes.inMaster(),
                           probes.masterServed()};
    master.bytes =
        countTree(run, *run.masterTree, masterPath, run.kept.master.get(), run.job.conditions.ChildDir,
                  EntryDetail::Full, ByteMeasure::Space, master, inMaster, namesCountOnce);

    host.setPhase(kCheckingBackup, PhaseColour::Red);
    if (run.stopping())
        return giveUp();
    // A real run's master pass compares with what is read here. Otherwise the backup's bytes
    // matter only when the master holds more than the free space, and its entries are counted
    // without looking each one up.
    const bool realRun = mode == SurveyMode::Mirroring || mode == SurveyMode::BackUp;
    const EntryDetail backupDetail = realRun || static_cast<double>(master.bytes) > freeBytes
                                         ? EntryDetail::Full
                                         : EntryDetail::Kinds;
    TreeCounts& backup = run.SurveyBackup;
    run.kept.backup =
        keepTree(run, *run.backupTree, backupPath, backupDetail, guarded ? &run.guard.masterTop : nullptr);
    if (run.stopping())
        return giveUp();
    const Lookout inBackup{guarded ? &run.guard.masterTop : nullptr, probes.inBackup(),
                           probes.backupServed()};
    backup.bytes = countTree(run, *run.backupTree, backupPath, run.kept.backup.get(), run.job.conditions.ChildDir,
                             backupDetail, ByteMeasure::Space, backup, inBackup, namesCountOnce);
    probes.remove();
    if (run.guard.overlapFound)
        return giveUp();

    if (mode != SurveyMode::RestoreBatch
        && static_cast<double>(master.bytes) > static_cast<double>(backup.bytes) + freeBytes) {
        Message question;
        question.text = " バックアップ用ディスクの空き容量を確認して下さい．\n  継続してもよろしいですか？";
        question.icon = MessageIcon::Critical;
        question.buttons = MessageButtons::OkCancel;
        if (host.showMessage(question) != MessageAnswer::Ok)
            return giveUp();
    }
    if (run.stopping())
        return giveUp();

    host.setPhase(runningText(mode), PhaseColour::Blue);
    StartProgressBar(run, entriesToVisit(run, mode, master, backup));
    host.setEstimateCaptionVisible(true);
    run.StartSeconds = run.program.clock.nowSeconds();
    run.StartTime = run.now();
    return true;
}

} // namespace tarn
