#include "job/run_mirror_job.h"

#include "engine/report_text.h"
#include "engine/walk_backup.h"
#include "engine/walk_master.h"
#include "job/job.h"
#include "job/path_text.h"
#include "job/survey.h"
#include "job/volume_memory.h"
#include "report/report_writer.h"

namespace tarn {

namespace {

constexpr const char* kOverlapMessage = "From と To のフォルダが重なっています。バックアップを中止します。";

void refuse(Job& job, const char* text)
{
    Message message;
    message.text = text;
    message.icon = MessageIcon::Critical;
    message.buttons = MessageButtons::Ok;
    job.host.showMessage(message);
}

bool askOkCancel(Job& job, const std::string& text)
{
    Message question;
    question.text = text;
    question.icon = MessageIcon::Exclamation;
    question.buttons = MessageButtons::OkCancel;
    question.defaultAnswer = MessageAnswer::Cancel;
    return job.host.showMessage(question) == MessageAnswer::Ok;
}

bool confirmRun(Job& job, const std::string& masterPath, const std::string& backupPath)
{
    Message question;
    question.text = "  Copy from   ' " + masterPath + " '   to   ' " + backupPath + " '  ";
    question.icon = MessageIcon::Exclamation;
    question.buttons = MessageButtons::OkCancel;
    return job.host.showMessage(question) == MessageAnswer::Ok;
}

// Refusals that keep a run from ever walking: each shows its message and gives true.
bool refusedBeforeRun(Job& job, const std::string& masterPath, const std::string& backupPath)
{
    if (masterPath.empty() || backupPath.empty()) {
        refuse(job, "From または To のフォルダが指定されていません。バックアップを中止します。");
        return true;
    }
    if (job.conditions.WriteReport != 0 && CheckReportFileFree(job) == -1)
        return true;
    if (masterPath == backupPath) {
        refuse(job, "指定したドライブまたはディレクトリが同じです。バックアップを中止します。");
        return true;
    }
    // Stays on until the user changes a folder: the next run would otherwise mirror whatever
    // has taken the missing folder's place.
    if (job.state.ConditionPathMissing != 0) {
        refuse(job, "ｔｗｃファイルで指定したドライブまたはディレクトリが存在しません。バックアップを中止します。");
        return true;
    }
    // Mirroring into one's own subfolder, or over one's own parent, destroys the master.
    if (foldersOverlap(job.fs, masterPath, backupPath)) {
        refuse(job, kOverlapMessage);
        return true;
    }
    return false;
}

// An empty master top folder over a backup that holds something is most often an unmounted or
// emptied drive: removing the backup then needs a yes from a user.
bool mayClearBackup(Job& job, bool attended)
{
    const TreeCounts& master = job.state.SurveyMaster;
    const TreeCounts& backup = job.state.SurveyBackup;
    if (master.folders + master.files != 0 || backup.folders + backup.files == 0)
        return true;
    if (attended) {
        Message question;
        question.text = "From のフォルダが空です。To のファイルとフォルダをすべて削除しますか？";
        question.icon = MessageIcon::Exclamation;
        question.buttons = MessageButtons::OkCancel;
        question.defaultAnswer = MessageAnswer::Cancel;
        return job.host.showMessage(question) == MessageAnswer::Ok;
    }
    return false;
}

int removeWhatMasterLacks(Job& job, bool attended, const std::string& masterPath,
                          const std::string& backupPath)
{
    // A master top folder that cannot be opened gets its Scan Error from the master pass; no
    // removal is decided against it.
    if (!job.fs.openFolder(masterPath).ok())
        return 0;
    if (!mayClearBackup(job, attended)) {
        if (attended)
            return 0;
        return reportFailure(job, ReportError,
                             masterPath + "(From folder is empty: nothing was removed from "
                                 + backupPath + ")");
    }
    return WalkBackup(job, masterPath, backupPath);
}

void showErrorCount(Job& job, int errors)
{
    Message message;
    message.text = "バックアップ中にエラーが " + std::to_string(errors)
                   + " 件発生しました。レポートファイルを参照して下さい。";
    message.icon = MessageIcon::Critical;
    message.buttons = MessageButtons::Ok;
    job.host.showMessage(message);
}

// From the survey to the footer the run's calls stay inside its two folders: no link in either
// tree, not even one swapped in meanwhile, takes a write or a removal elsewhere.
class ConfinedRun {
public:
    ConfinedRun(FileSystem& fs, const std::string& master, const std::string& backup) : m_fs(fs)
    {
        m_fs.confineTo({master, backup});
    }
    ~ConfinedRun() { m_fs.releaseConfinement(); }
    ConfinedRun(const ConfinedRun&) = delete;
    ConfinedRun& operator=(const ConfinedRun&) = delete;

private:
    FileSystem& m_fs;
};

// The volumes of the folders against those of the last complete run of the condition file. False
// when the run must not take place: a backup drive that is not mounted, its empty mount point on
// the system's volume. Master folders not as remembered are held, unless a user says otherwise.
bool volumesAsRemembered(Job& job, bool attended, const VolumeMemory& then, const VolumeMemory& now,
                         const std::string& backupPath)
{
    if (backupNotAsRemembered(then, now, job.fs.volumeKey("/"))) {
        const std::string where = "To のフォルダ ' " + backupPath
                                  + " ' は、前回最後まで実行したときとは別の、システムまたは From と同じボリュームにあります。"
                                    "バックアップ用のドライブがマウントされていない可能性があります。";
        if (!attended) {
            refuse(job, (where + "\nバックアップを中止します。").c_str());
            return false;
        }
        if (!askOkCancel(job, where + "\n実行してもよろしいですか？"))
            return false;
    }
    // Only removals depend on the master's volume.
    if (job.conditions.MirrorMode == 0)
        return true;
    for (const std::string& folder : mastersNotAsRemembered(then, now)) {
        if (attended
            && askOkCancel(job, "' " + folder + " ' は、前回最後まで実行したときとは別のボリュームにあるか、"
                                                "マウントされていません。\n"
                                                "From にないファイルとフォルダを To から削除してもよろしいですか？"))
            continue;
        job.guard.heldBelow.push_back(folder);
    }
    return true;
}

// Each folder held by the volume memory gets its Error line, once the report is open.
int reportHeldFolders(Job& job)
{
    int errors = 0;
    for (const std::string& folder : job.guard.heldBelow) {
        errors += reportFailure(job, ReportError,
                                folder + "(Not on the volume of the last complete run, or not mounted: "
                                         "nothing below it was removed)");
        if (folder == job.guard.masterTopPath)
            job.guard.removalsHeld = true;
    }
    return errors;
}

} // namespace

RunOutcome RunMirrorJob(Job& job, const std::string& masterPath, const std::string& backupPath,
                        std::int16_t unattended)
{
    RunOutcome outcome;
    if (refusedBeforeRun(job, masterPath, backupPath))
        return outcome;
    const bool attended = unattended == 0 && job.conditions.ExitAfterRun == 0;
    if (attended && !confirmRun(job, masterPath, backupPath))
        return outcome;

    job.state.StopRequested = 0;
    job.backupTimeGranularity = job.fs.timeGranularitySeconds(backupPath);
    // Every removal of the run is checked against the folders as they are now.
    const ConfinedRun confined(job.fs, masterPath, backupPath);
    takeRunIdentities(job, masterPath, backupPath);
    job.guard.attended = attended;
    const VolumeMemory now = currentVolumes(job, masterPath, backupPath);
    if (!volumesAsRemembered(job, attended, recallVolumes(job), now, backupPath)) {
        job.guard = RunGuard{};
        return outcome;
    }
    const std::int16_t surveyed = SurveyRun(job, masterPath, backupPath, job.conditions.MirrorMode);
    if (job.guard.overlapFound) {
        // One tree holds the other's top folder through a mount, which no text shows.
        refuse(job, kOverlapMessage);
        job.guard = RunGuard{};
        return outcome;
    }
    if (surveyed == 0) {
        job.guard = RunGuard{};
        return outcome;
    }
    outcome.ran = true;

    WriteReportEntry(job, ReportHeader, "", job.conditions.WriteReport, masterPath, backupPath);
    int errors = reportHeldFolders(job);
    {
        // Reading ahead keeps the disk busy while the walks compare and copy.
        TreeReadAhead readAhead(masterPath, backupPath, job.conditions.ChildDir != 0);
        job.readAhead = &readAhead;
        if (job.conditions.MirrorMode != 0 && !job.stopping())
            errors += removeWhatMasterLacks(job, attended, masterPath, backupPath);
        if (!job.stopping())
            errors += WalkMaster(job, masterPath, backupPath);
        job.readAhead = nullptr;
    }
    outcome.errors = errors;
    // Only a run that went to its end, with nothing held back, tells what the volumes should be.
    if (!job.stopping() && !job.guard.removalsHeld && job.guard.heldBelow.empty())
        rememberVolumes(job, now);
    job.guard = RunGuard{};
    if (job.state.EndRequested)
        return outcome;

    FinishRun(job);
    if (job.state.ReportFileNo)
        WriteReportEntry(job, ReportFooter, "", job.conditions.WriteReport);
    job.host.setBusyPointer(false);
    if (job.state.EndRequested)
        return outcome;
    if (job.conditions.ExitAfterRun != 1)
        job.host.refreshAfterRun();
    if (job.conditions.ExitAfterRun == 0 && errors > 0)
        showErrorCount(job, errors);
    return outcome;
}

std::int16_t CheckReportFileFree(Job& job)
{
    Result<std::unique_ptr<OutputFile>> opened = job.fs.openAppendExclusive(reportFilePath(job));
    if (opened.ok() && opened.value()->close().ok())
        return 0;
    Message message;
    message.text = "現在、他のＴＷＫ３２が実行中か、レポートファイルに書き込みできません。\n"
                   "もう少し待ってから、実行してみて下さい。";
    message.icon = MessageIcon::Exclamation;
    message.buttons = MessageButtons::Ok;
    job.host.showMessage(message);
    return -1;
}

void FinishRun(Job& job)
{
    job.state.FinishSeconds = job.clock.nowSeconds();
    job.state.FinishTime = localDateTimeFromSeconds(job.state.FinishSeconds).value_or(DateTime{});
    job.host.setPhase("Finished!!", PhaseColour::Blue);
    job.host.setStopButtonVisible(false);
    job.host.setProgressBarVisible(false);
    job.host.setMainWindowEnabled(true);
    job.host.setBusyPointer(false);
}

} // namespace tarn
