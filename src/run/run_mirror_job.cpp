#include "run/run_mirror_job.h"

#include "core/path_text.h"
#include "core/run.h"
#include "core/run_trees.h"
#include "engine/report_text.h"
#include "engine/run_guard_checks.h"
#include "engine/up_to_date.h"
#include "engine/walk_backup.h"
#include "engine/walk_master.h"
#include "report/report_writer.h"
#include "run/background_flush.h"
#include "run/survey.h"
#include "run/volume_memory.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tarn {

namespace {

constexpr const char* kSizesComparedNote =
    "Size compared too: the last run of this job did not reach its end (a power cut, a crash or "
    "a kill), and a copy it made may have the time of its master file but not its contents.";
// Between two flushes beside the copying: back to back, each one forces a commit of the
// volume's journal, and the copies ran ten times slower.
constexpr std::chrono::milliseconds kEarlyFlushPause{10};
constexpr const char* kOverlapMessage = "From と To のフォルダが重なっています。バックアップを中止します。";

void refuse(Run& run, const char* text)
{
    Message message;
    message.text = text;
    message.icon = MessageIcon::Critical;
    message.buttons = MessageButtons::Ok;
    run.program.host.showMessage(message);
}

bool askOkCancel(Run& run, const std::string& text)
{
    Message question;
    question.text = text;
    question.icon = MessageIcon::Exclamation;
    question.buttons = MessageButtons::OkCancel;
    question.defaultAnswer = MessageAnswer::Cancel;
    return run.program.host.showMessage(question) == MessageAnswer::Ok;
}

bool confirmRun(Run& run, const std::string& masterPath, const std::string& backupPath)
{
    Message question;
    question.text = "  Copy from   ' " + masterPath + " '   to   ' " + backupPath + " '  ";
    question.icon = MessageIcon::Exclamation;
    question.buttons = MessageButtons::OkCancel;
    return run.program.host.showMessage(question) == MessageAnswer::Ok;
}

// Refusals that keep a run from ever walking: each shows its message and gives true.
bool refusedBeforeRun(Run& run, const std::string& masterPath, const std::string& backupPath)
{
    if (masterPath.empty() || backupPath.empty()) {
        refuse(run, "From または To のフォルダが指定されていません。バックアップを中止します。");
        return true;
    }
    // A relative text would name a folder below wherever the program was started (under cron, the
    // home folder): never a folder the user chose.
    if (masterPath.front() != kSeparator || backupPath.front() != kSeparator) {
        refuse(
            run,
            "From と To のフォルダは / から始まるパスで指定して下さい。バックアップを中止します。");
        return true;
    }
    if (masterPath == backupPath) {
        refuse(run, "指定したドライブまたはディレクトリが同じです。バックアップを中止します。");
        return true;
    }
    // Stays on until the user changes a folder: the next run would otherwise mirror whatever
    // has taken the missing folder's place.
    if (run.job.state.ConditionPathMissing) {
        refuse(run, "ｔｗｃファイルで指定したドライブまたはディレクトリが存在しません。バックアップ"
                    "を中止します。");
        return true;
    }
    // Mirroring into one's own subfolder, or over one's own parent, destroys the master.
    if (foldersOverlap(run.program.fs, masterPath, backupPath)) {
        refuse(run, kOverlapMessage);
        return true;
    }
    return false;
}

// An empty master top folder over a backup that holds something is most often an unmounted or
// emptied drive: removing the backup then needs a yes from a user.
bool mayClearBackup(Run& run, bool attended)
{
    const TreeCounts& master = run.SurveyMaster;
    const TreeCounts& backup = run.SurveyBackup;
    if (master.folders + master.files != 0 || backup.folders + backup.files == 0)
        return true;
    if (attended) {
        Message question;
        question.text = "From のフォルダが空です。To のファイルとフォルダをすべて削除しますか？";
        question.icon = MessageIcon::Exclamation;
        question.buttons = MessageButtons::OkCancel;
        question.defaultAnswer = MessageAnswer::Cancel;
        return run.program.host.showMessage(question) == MessageAnswer::Ok;
    }
    return false;
}

BackupPassResult removeWhatMasterLacks(Run& run, bool attended, const std::string& masterPath,
                                       const std::string& backupPath)
{
    BackupPassResult none;
    // A master top folder that cannot be opened gets its Scan Error from the master pass; no
    // removal is decided against it.
    if (!run.masterTree->openFolder({}).ok())
        return none;
    if (!mayClearBackup(run, attended)) {
        if (!attended)
            none.errors = reportFailure(
                run, ReportKind::Error,
                masterPath + "(From folder is empty: nothing was removed from " + backupPath + ")");
        return none;
    }
    return WalkBackup(run, masterPath, backupPath);
}

void showErrorCount(Run& run, int errors)
{
    Message message;
    message.text = "バックアップ中にエラーが " + std::to_string(errors)
                   + " 件発生しました。レポートファイルを参照して下さい。";
    message.icon = MessageIcon::Critical;
    message.buttons = MessageButtons::Ok;
    run.program.host.showMessage(message);
}

// The identities of the run's folders, taken at its start: the run's own, so that no later
// simulation or batch run takes them for its own.
void guardRun(Run& run, const std::string& master, const std::string& backup, bool attended)
{
    takeRunIdentities(run, master, backup);
    run.guard.attended = attended;
}

// A run that has begun to write the backup is marked so in the memory of its condition file
// before its first copy, and the mark is on the disk before the copy is: should the run not reach
// its end (a power cut, a kill), the next run sees it and compares sizes too, so that a copy with
// the master's time but not its contents is made again. A run that writes nothing costs nothing.
class MarkOfRun {
public:
    // `flush`, when given, starts with the first write, so that the disk takes the run's writes
    // while it copies on; only a file system whose copies may run on threads is given one.
    MarkOfRun(Run& run, BackgroundFlush* flush)
        : m_run(run), m_inherited(lastRunLeftUnended(run.program, run.job)), m_flush(flush)
    {
        run.sizesCompared = m_inherited;
        run.beforeBackupWrite = [this] { beforeWrite(); };
    }
    // The hook names this mark, which goes before the run does.
    ~MarkOfRun() { m_run.beforeBackupWrite = nullptr; }
    MarkOfRun(const MarkOfRun&) = delete;
    MarkOfRun& operator=(const MarkOfRun&) = delete;

    [[nodiscard]] bool inherited() const { return m_inherited; }
    [[nodiscard]] bool wrote() const { return m_wrote; }

    // The run ended in order with what it wrote on the disk. The last run's mark stays until a
    // run has compared every entry.
    void ended(bool walkedToEnd)
    {
        if ((m_wrote && !m_inherited) || (m_inherited && walkedToEnd))
            markRunEnded(m_run.program, m_run.job);
    }

private:
    void beforeWrite()
    {
        if (m_wrote)
            return;
        m_wrote = true;
        if (!m_inherited && !markRunBegun(m_run.program, m_run.job))
            m_run.program.host.notice(
                "The mark of a run under way could not be saved as this run began to write the "
                "backup: should the run not reach its end, the next run will not know to compare "
                "sizes.");
        if (m_flush != nullptr)
            m_flush->start();
    }

    Run& m_run;
    bool m_inherited;
    BackgroundFlush* m_flush;
    bool m_wrote = false;
};

// What the run wrote goes to the disk before anything tells of its end; false, with an Error line
// counted in `errors`, when it may not be there.
bool flushBackup(Run& run, const MarkOfRun& mark, const BackupPassResult& backupPass,
                 const std::string& backupPath, int& errors)
{
    // A run that wrote nothing does not wait for what other programs wrote to the volume.
    if (!mark.wrote() && backupPass.changedFolders.empty())
        return true;
    const Status flushed = run.backupTree->flushVolume();
    if (flushed.ok())
        return true;
    errors += reportFailure(
        run, ReportKind::Error,
        failureText(backupPath, flushed.error(), "what this run wrote may not be on the disk"));
    return false;
}

// The volumes of the folders against those of the last complete run of the condition file. False
// when the run must not take place: a backup drive that is not mounted, its empty mount point on
// the system's volume. Master folders not as remembered are held, unless a user says otherwise.
bool volumesAsRemembered(Run& run, bool attended, const VolumeMemory& then, const VolumeMemory& now,
                         const std::string& backupPath)
{
    if (backupNotAsRemembered(then, now, run.program.fs.volumeKey("/"))) {
        const std::string where = "To のフォルダ ' " + backupPath
                                  + " ' は、前回最後まで実行したときとは別の、システムまたは From と同じボリュームにあります。"
                                    "バックアップ用のドライブがマウントされていない可能性があります。";
        if (!attended) {
            refuse(run, (where + "\nバックアップを中止します。").c_str());
            return false;
        }
        if (!askOkCancel(run, where + "\n実行してもよろしいですか？"))
            return false;
    }
    // Only removals depend on the master's volume.
    if (run.job.conditions.MirrorMode == JobMode::BackUp)
        return true;
    for (const std::string& folder : mastersNotAsRemembered(then, now)) {
        if (attended &&
            askOkCancel(run,
                        "' " + folder +
                            " ' は、前回最後まで実行したときとは別のボリュームにあるか、"
                            "マウントされていません。\n"
                            "From にないファイルとフォルダを To から削除してもよろしいですか？"))
            continue;
        run.guard.heldBelow.push_back(folder);
    }
    return true;
}

// Each folder held by the volume memory gets its Error line, once the report is open.
int reportHeldFolders(Run& run)
{
    int errors = 0;
    for (const std::string& folder : run.guard.heldBelow) {
        errors +=
            reportFailure(run, ReportKind::Error,
                          folder + "(Not on the volume of the last complete run, or not mounted: "
                                   "nothing below it was removed)");
        if (folder == run.guard.masterTopPath)
            run.guard.removalsHeld = true;
    }
    return errors;
}

void tellReportBusy(Run& run)
{
    Message message;
    message.text = "現在、他のＴＷＫ３２が実行中か、レポートファイルに書き込みできません。\n"
                   "もう少し待ってから、実行してみて下さい。";
    message.icon = MessageIcon::Exclamation;
    message.buttons = MessageButtons::Ok;
    run.program.host.showMessage(message);
}

enum class ReportAccess : std::uint8_t {
    Free,
    Busy,       // another opener holds it
    Unusable,   // read-only, a folder that cannot be written, not a file: waiting will not help
};

ReportAccess accessOf(const Result<std::unique_ptr<OutputFile>>& opened)
{
    if (opened.ok())
        return ReportAccess::Free;
    return opened.error().code == ErrorSharingViolation ? ReportAccess::Busy : ReportAccess::Unusable;
}

// Opens "report.twr" as the writer will, and closes it at once.
ReportAccess probeReport(Run& run)
{
    Result<std::unique_ptr<OutputFile>> opened =
        run.program.fs.openAppendExclusive(reportFilePath(run.program.AppFolder));
    if (opened.ok() && !opened.value()->close().ok())
        return ReportAccess::Unusable;
    return accessOf(opened);
}

// Takes the report's lock when it is not held yet, then looks at the report itself, which a run
// that takes no lock may hold. A lock that cannot be made (a full or read-only program folder)
// leaves the decision to the report's own check.
ReportAccess tryReport(Run& run, std::unique_ptr<OutputFile>& lock)
{
    if (!lock) {
        Result<std::unique_ptr<OutputFile>> opened =
            run.program.fs.openAppendExclusive(reportLockPath(run.program.AppFolder));
        if (accessOf(opened) == ReportAccess::Busy)
            return ReportAccess::Busy;
        if (opened.ok())
            lock = std::move(opened.value());
    }
    return probeReport(run);
}

enum class Hold : std::uint8_t {
    Held,
    Busy,      // or unusable; the user has been told
    Stopped,   // an interrupt ended the wait
};

// While `look` answers busy, tells what is waited for once and looks again about once a second.
// The wait ends by the clock or by its count of looks, whichever comes first, so a clock set
// back cannot make it last for ever. False when an interrupt ended it.
template <typename Look>
bool waitWhileBusy(Run& run, const std::string& waitedFor, ReportAccess& access, Look look)
{
    if (access != ReportAccess::Busy)
        return true;
    run.program.host.notice(
        waitedFor + " is in use by another run of this program; waiting up to " +
        std::to_string(kReportWaitSeconds / 60) + " minutes for it to be free.");
    run.program.StopRequested = false;
    const std::int64_t until = run.program.clock.nowSeconds() + kReportWaitSeconds;
    for (int count = 0; count < kReportWaitSeconds && access == ReportAccess::Busy &&
                        run.program.clock.nowSeconds() < until;
         ++count) {
        run.program.host.pauseOneSecond();
        if (run.stopping())
            return false;
        access = look();
    }
    return true;
}

// Two jobs of one program folder started together (two cron lines) must both run: an unattended
// run waits for the other to finish, telling so once. An attended run is told at once, as ever.
Hold holdReport(Run& run, bool wait, std::unique_ptr<OutputFile>& lock)
{
    ReportAccess access = tryReport(run, lock);
    if (wait && !waitWhileBusy(run, "The report " + reportFilePath(run.program.AppFolder), access,
                               [&] { return tryReport(run, lock); }))
        return Hold::Stopped;
    if (access == ReportAccess::Free)
        return Hold::Held;
    tellReportBusy(run);
    return Hold::Busy;
}

void tellBackupBusy(Run& run, const std::string& backupPath)
{
    Message message;
    message.text = "現在、他のＴＷＫ３２が同じバックアップ先 ' " + backupPath + " ' に実行中です。\n"
                   "もう少し待ってから、実行してみて下さい。";
    message.icon = MessageIcon::Exclamation;
    message.buttons = MessageButtons::Ok;
    run.program.host.showMessage(message);
}

ReportAccess tryBackup(Run& run, const std::string& backupPath, std::unique_ptr<FolderLock>& lock)
{
    Result<std::unique_ptr<FolderLock>> taken = run.program.fs.lockFolder(backupPath);
    if (taken.ok()) {
        lock = std::move(taken.value());
        return ReportAccess::Free;
    }
    return taken.error().code == ErrorSharingViolation ? ReportAccess::Busy : ReportAccess::Unusable;
}

// One run at a time writes into a backup folder, whatever program folder or window it comes
// from: the lock of the backup's top folder is waited for as the report is, or the user is told.
// A lock that cannot be taken (a backup folder not made yet, a volume that cannot lock) keeps no
// run out.
Hold holdBackup(Run& run, bool wait, const std::string& backupPath,
                std::unique_ptr<FolderLock>& lock)
{
    ReportAccess access = tryBackup(run, backupPath, lock);
    if (wait && !waitWhileBusy(run, "The backup folder " + backupPath, access,
                               [&] { return tryBackup(run, backupPath, lock); }))
        return Hold::Stopped;
    if (access != ReportAccess::Busy)
        return Hold::Held;
    tellBackupBusy(run, backupPath);
    return Hold::Busy;
}

// The first failure of the open report's writes.
struct ReportFailure {
    std::optional<SystemError> error;
};

// The open report, watched. Its writer drops what the disk cannot take and lets the run go on;
// the outcome learns here that the record of the run is incomplete.
class WatchedReport final : public OutputFile {
public:
    WatchedReport(std::unique_ptr<OutputFile> file, std::shared_ptr<ReportFailure> failure)
        : m_file(std::move(file)), m_failure(std::move(failure))
    {
    }
    Status write(std::string_view text) override { return watched(m_file->write(text)); }
    Status close() override { return watched(m_file->close()); }

private:
    Status watched(Status status)
    {
        if (!status.ok() && !m_failure->error)
            m_failure->error = status.error();
        return status;
    }

    std::unique_ptr<OutputFile> m_file;
    std::shared_ptr<ReportFailure> m_failure;
};

std::shared_ptr<ReportFailure> watchReport(Run& run)
{
    auto failure = std::make_shared<ReportFailure>();
    if (run.ReportFileNo)
        run.ReportFileNo = std::make_unique<WatchedReport>(std::move(run.ReportFileNo), failure);
    return failure;
}

// Records how the run ended and tells what the exit status alone would not: a stop, a report
// the disk did not take.
RunOutcome& endedAs(Run& run, RunOutcome& outcome, RunEnd end,
                    const ReportFailure* reportFailure = nullptr, bool attended = false)
{
    outcome.end = end;
    if (end == RunEnd::Stopped)
        run.program.host.notice("Stopped before the end.");
    if (reportFailure == nullptr || !reportFailure->error)
        return outcome;
    outcome.reportLost = true;
    const SystemError& error = *reportFailure->error;
    const std::string text = "The report " + reportFilePath(run.program.AppFolder) +
                             " could not be written (Error Code : " + std::to_string(error.code) +
                             "  " + describeError(error) +
                             "): the record of this run is incomplete.";
    if (attended && !run.program.EndRequested) {
        Message message;
        message.text = text;
        message.icon = MessageIcon::Critical;
        run.program.host.showMessage(message);
    } else {
        run.program.host.notice(text);
    }
    return outcome;
}

RunOutcome runMirror(Run& run, const std::string& masterPath, const std::string& backupPath,
                     bool unattended)
{
    RunOutcome outcome;
    if (refusedBeforeRun(run, masterPath, backupPath))
        return outcome;
    const bool attended = !unattended && !run.program.ExitAfterRun;
    // After the refusals, so that a run that cannot run is refused at once rather than after a
    // wait; held until the run returns.
    std::unique_ptr<OutputFile> reportLock;
    if (run.job.conditions.WriteReport) {
        const Hold hold = holdReport(run, !attended, reportLock);
        if (hold != Hold::Held)
            return endedAs(run, outcome, hold == Hold::Stopped ? RunEnd::Stopped : RunEnd::NotRun);
    }
    std::unique_ptr<FolderLock> backupLock;
    if (const Hold hold = holdBackup(run, !attended, backupPath, backupLock); hold != Hold::Held)
        return endedAs(run, outcome, hold == Hold::Stopped ? RunEnd::Stopped : RunEnd::NotRun);
    if (attended && !confirmRun(run, masterPath, backupPath))
        return outcome;

    run.program.StopRequested = false;
    run.backupTimeGranularity = run.program.fs.timeGranularitySeconds(backupPath);
    run.backupTimeLimits = run.program.fs.storableTimes(backupPath);
    run.backupLinksKeepTimes = !run.program.fs.isServedVolume(backupPath);
    run.backupIdentitiesTell = run.backupLinksKeepTimes;
    // From the survey to the footer the run's calls stay inside its two folders: no link in either
    // tree, not even one swapped in meanwhile, takes a write or a removal elsewhere.
    openRunTrees(run, masterPath, backupPath);
    // Every removal of the run is checked against the folders as they are now.
    guardRun(run, masterPath, backupPath, attended);
    const VolumeMemory now = currentVolumes(run, masterPath, backupPath);
    if (!volumesAsRemembered(run, attended, recallVolumes(run.program, run.job, now), now, backupPath))
        return endedAs(run, outcome, RunEnd::NotRun);
    // Ended before the run tells its end, and before the trees are let go.
    BackgroundFlush earlyFlush(*run.backupTree, kEarlyFlushPause);
    MarkOfRun mark(run, run.program.fs.copiesFromThreads() ? &earlyFlush : nullptr);
    const bool surveyed =
        SurveyRun(run, masterPath, backupPath,
                  run.job.conditions.MirrorMode == JobMode::Mirroring ? SurveyMode::Mirroring
                                                                      : SurveyMode::BackUp);
    if (run.guard.overlapFound) {
        // One tree holds the other's top folder through a mount, which no text shows.
        refuse(run, kOverlapMessage);
        return endedAs(run, outcome, RunEnd::NotRun);
    }
    if (!surveyed)
        return endedAs(run, outcome, run.program.StopRequested ? RunEnd::Stopped : RunEnd::NotRun);

    WriteReportHeader(run, run.job.conditions.WriteReport, masterPath, backupPath);
    // The report could not be rotated or opened, or a volume label read: the program ends.
    if (run.program.EndRequested) {
        run.program.host.notice("No run took place: the report could not be begun.");
        return outcome;
    }
    outcome.ran = true;
    const std::shared_ptr<ReportFailure> reportFailure = watchReport(run);
    if (mark.inherited())
        WriteReportEntry(run, ReportKind::PlainLine, kSizesComparedNote,
                         run.job.conditions.WriteReport);
    int errors = reportHeldFolders(run);
    BackupPassResult backupPass;
    if (run.job.conditions.MirrorMode == JobMode::Mirroring && !run.stopping()) {
        backupPass = removeWhatMasterLacks(run, attended, masterPath, backupPath);
        errors += backupPass.errors;
    }
    if (!run.stopping()) {
        // Reading ahead keeps the disk busy while the master pass compares and copies. It goes
        // through the master tree and stays a bounded number of the master pass's entries
        // ahead, so it starts with that pass, after the backup pass's removals.
        // What the backup pass removed from is looked up again; the rest is as it was read.
        TreeReadAhead readAhead(*run.masterTree, *run.backupTree, run.job.conditions.ChildDir,
                                run.kept.masterOf(masterPath),
                                backupPass.changedFolders.empty() ? run.kept.backupOf(backupPath)
                                                                  : nullptr,
                                likelyCopiedBy(run));
        run.readAhead = &readAhead;
        errors += WalkMaster(run, masterPath, backupPath, backupPass);
        run.readAhead = nullptr;
    }
    earlyFlush.stop();
    const bool flushed = flushBackup(run, mark, backupPass, backupPath, errors);
    // A backup unmounted lazily (or replaced) under the run takes the copies written since
    // with it, without a single failed call.
    const bool backupThere = backupStillThere(run, backupPath, errors);
    outcome.errors = errors;
    outcome.heldRemovals = run.guard.removalsRefused;
    // Only a run that went to its end, with nothing held back, tells what the volumes should be.
    if (flushed && backupThere && !run.stopping() && !run.guard.removalsHeld &&
        run.guard.heldBelow.empty())
        rememberVolumes(run.program, run.job, now);
    if (flushed && backupThere)
        mark.ended(!run.stopping());
    if (run.program.EndRequested)
        return endedAs(run, outcome, RunEnd::Stopped, reportFailure.get());

    FinishRun(run);
    if (run.ReportFileNo)
        WriteReportFooter(run, run.job.conditions.WriteReport);
    run.program.host.setBusyPointer(false);
    // Read when the footer was written, so that the status says what the footer does.
    endedAs(run, outcome, run.program.StopRequested ? RunEnd::Stopped : RunEnd::Walked,
            reportFailure.get(), attended);
    if (run.program.EndRequested)
        return outcome;
    if (!run.program.ExitAfterRun)
        run.program.host.refreshAfterRun();
    if (!run.program.ExitAfterRun && errors > 0)
        showErrorCount(run, errors);
    return outcome;
}

} // namespace

RunOutcome RunMirrorJob(Program& program, Job& job, const std::string& masterPath,
                        const std::string& backupPath, bool unattended)
{
    Run run{program, job};
    return RunMirrorJob(run, masterPath, backupPath, unattended);
}

RunOutcome RunMirrorJob(Run& run, const std::string& masterPath, const std::string& backupPath,
                        bool unattended)
{
    RunOutcome outcome = runMirror(run, masterPath, backupPath, unattended);
    outcome.errorLines = run.ErrorLines;
    return outcome;
}

int exitStatusOf(const RunOutcome& outcome)
{
    switch (outcome.end) {
    case RunEnd::NotRun:
        return 2;
    case RunEnd::Stopped:
        return 3;
    case RunEnd::Walked:
        break;
    }
    return outcome.errors > 0 || outcome.reportLost || !outcome.heldRemovals.empty() ? 1 : 0;
}

std::string reportLockPath(const std::string& programFolder)
{
    return joinPath(programFolder, "report.lock");
}

void FinishRun(Run& run)
{
    // The walks are over: what the survey kept of the trees is not wanted any more.
    run.kept.clear();
    run.FinishSeconds = run.program.clock.nowSeconds();
    run.FinishTime = localDateTimeFromSeconds(run.FinishSeconds).value_or(DateTime{});
    run.program.host.setPhase("Finished!!", PhaseColour::Blue);
    run.program.host.setStopButtonVisible(false);
    run.program.host.setProgressBarVisible(false);
    run.program.host.setMainWindowEnabled(true);
    run.program.host.setBusyPointer(false);
}

} // namespace tarn
