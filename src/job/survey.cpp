/*
 * Counts the entries and bytes of the master and backup trees before anything is walked, asks the
 * user when the space looks too small, and sets the progress bar's length. SurveyRun drives it:
 * countTree starts each count and countLevel recurses through the folders on one shared path
 * string. The totals stay in job.state, where the empty-master check of RunMirrorJob reads them
 * afterwards. An overlap met while counting is passed on through job.guard, whose top folder
 * identities have to be in place before the survey starts.
 */
#include "job/survey.h"

#include "engine/entry_names.h"
#include "job/job.h"
#include "job/path_text.h"
#include "job/run_mirror_job.h"
#include "progress/update_progress.h"

#include <optional>

namespace tarn {

namespace {

constexpr const char* kCheckingMaster = "マスタードライブ　チェック中!!";
constexpr const char* kCheckingBackup = "バックアップドライブ　チェック中!!";

const char* runningText(std::int16_t mode)
{
    switch (mode) {
    case SurveyMirroring:
        return "ミラーリング　実行中!!";
    case SurveyBackUp:
        return "バックアップ　実行中!!";
    case SurveySimulation:
        return "シミュレーション　実行中!!";
    default:
        return "TWKDOS.BAT File　作成中!!";
    }
}

// Mirroring walks both trees, so both are counted; a simulation adds the backup only when bit 32
// of WalkMode is set. With 210 master entries and 105 backup entries, Mirroring gives 315 and Back
// Up 210. The first operand is widened to 64 bits so that the sums cannot overflow 32.
std::int64_t entriesToVisit(const Job& job, std::int16_t mode, const TreeCounts& master,
                            const TreeCounts& backup)
{
    const std::int64_t masterEntries = std::int64_t{master.folders} + master.files;
    const std::int64_t backupEntries = std::int64_t{backup.folders} + backup.files;
    const bool backupListedToo =
        mode == SurveyMirroring || (mode == SurveySimulation && (job.state.WalkMode & 32) != 0);
    return backupListedToo ? masterEntries + backupEntries : masterEntries;
}

enum class Sizes : std::uint8_t {
    Summed,
    NotWanted,   // the entries are only counted, without looking each one up
};

// A folder of one tree that is the other tree's top folder: the two overlap through a mount.
bool isOtherTop(Job& job, FolderListing& listing, const FolderIdentity* otherTop)
{
    if (otherTop == nullptr)
        return false;
    // A folder whose identity cannot be had counts as no match, so counting goes on into it.
    const std::optional<FolderIdentity> identity = listing.identity();
    if (!identity || !(*identity == *otherTop))
        return false;
    // The flag ends the run, not the return value: countLevel leaves just this folder and its
    // siblings are still counted, until SurveyRun tests the flag after both counts.
    job.guard.overlapFound = true;
    return true;
}

// Counts one folder level into the totals; false when the listing ended with an error.
bool countLevel(Job& job, std::string& folder, std::int16_t childDir, Sizes sizes, TreeCounts& counts,
                const FolderIdentity* otherTop)
{
    Result<std::unique_ptr<FolderListing>> listing =
        sizes == Sizes::Summed ? job.fs.listFolder(folder) : job.fs.listFolderKinds(folder);
    // These two codes count as an empty level that is complete; any other error makes the level
    // incomplete, and its bytes are dropped by the caller.
    if (!listing.ok())
        return listing.error().code == ErrorNoMoreFiles || listing.error().code == ErrorFileNotFound;
    if (isOtherTop(job, *listing.value(), otherTop))
        return true;
    ListedEntry entry;
    for (;;) {
        job.host.processEvents();
        // A Stop ends the count at once; the run will not take place.
        if (job.stopping())
            return true;
        const Status fetched = listing.value()->next(entry);
        if (!fetched.ok())
            return fetched.error().code == ErrorNoMoreFiles || fetched.error().code == ErrorFileNotFound;
        const std::string_view name = NameBeforeNul(entry.name);
        if (name.empty())
            return true;
        // An entry that failed, or whose name is passed over, is neither counted nor descended
        // into, and does not make the level incomplete.
        if (entry.failure.failed() || isPassedOverName(job.fs, folder, name))
            continue;
        if (entry.stat.kind == EntryKind::Folder) {
            ++counts.folders;
            if (childDir != 0) {
                // The path grows in place and is cut back to this length after the recursion;
                // without that, the next sibling would be looked up below this folder.
                const std::size_t length = appendName(folder, name);
                // The running counts are carried in but the bytes start at 0, so a failed child
                // keeps its entries and loses its bytes. If 2 files of 500 bytes in all are read
                // before the error, files rises by 2 and bytes by 0. The failure goes no higher:
                // this level can still end complete.
                TreeCounts below;
                below.folders = counts.folders;
                below.files = counts.files;
                const bool complete = countLevel(job, folder, childDir, sizes, below, otherTop);
                counts.folders = below.folders;
                counts.files = below.files;
                counts.bytes += complete ? below.bytes : 0;
                folder.resize(length);
            }
        } else {
            ++counts.files;
            counts.bytes += entry.stat.size;
        }
    }
}

// Adds to the counts it is given, so a caller wanting this tree alone must zero them first. The
// bytes returned are for this tree only, and are 0 when the listing of the top folder broke off.
std::int64_t countTree(Job& job, const std::string& folder, std::int16_t childDir, Sizes sizes,
                       std::int32_t& folderCount, std::int32_t& fileCount,
                       const FolderIdentity* otherTop = nullptr)
{
    std::string path = folder;
    path.reserve(4096);
    TreeCounts counts;
    counts.folders = folderCount;
    counts.files = fileCount;
    const bool complete = countLevel(job, path, childDir, sizes, counts, otherTop);
    folderCount = counts.folders;
    fileCount = counts.files;
    return complete ? counts.bytes : 0;
}

} // namespace

std::int64_t CountTree(Job& job, const std::string& folder, std::int16_t childDir,
                       std::int32_t& folderCount, std::int32_t& fileCount)
{
    return countTree(job, folder, childDir, Sizes::Summed, folderCount, fileCount);
}

std::int64_t CountEntriesBelow(Job& job, const std::string& folder)
{
    // The -1 turns descent on whatever ChildDir says. The result of a broken listing or a Stop is
    // ignored, so the number can then be partial.
    std::int32_t folders = 0;
    std::int32_t files = 0;
    (void)countTree(job, folder, -1, Sizes::NotWanted, folders, files);
    return std::int64_t{folders} + files;
}

// Any failure, not just a missing folder, moves the probe one parent up: "/a/b" tries "/a/b",
// "/a", then "/". When the last one fails too, the result is false and both outputs are left
// unchanged.
bool GetDriveSpace(Job& job, const std::string& path, double& freeBytes, double& totalBytes)
{
    // A backup folder that does not exist yet lies on the volume of its nearest parent.
    std::string probe = path;
    for (;;) {
        Result<DriveSpace> space = job.fs.driveSpace(probe);
        if (space.ok()) {
            freeBytes = space.value().freeBytes;
            totalBytes = space.value().totalBytes;
            return true;
        }
        const std::size_t slash = probe.rfind(kSeparator);
        if (probe.empty() || probe == "/" || slash == std::string::npos)
            return false;
        // Keeping one character at slash 0 turns "/a" into "/" rather than into an empty path.
        probe.resize(slash == 0 ? 1 : slash);
    }
}

// Gives 0 for an unknown volume as well as for a full one. SurveyRun then sums the backup's sizes
// and asks as soon as the master holds more bytes than the backup.
double DriveFreeBytes(Job& job, const std::string& path)
{
    double freeBytes = 0;
    double totalBytes = 0;
    return GetDriveSpace(job, path, freeBytes, totalBytes) ? freeBytes : 0;
}

double DriveTotalBytes(Job& job, const std::string& path)
{
    double freeBytes = 0;
    double totalBytes = 0;
    return GetDriveSpace(job, path, freeBytes, totalBytes) ? totalBytes : 0;
}

// Returns -1 when the run may go on and 0 when it was given up; in the second case FinishRun has
// already restored the windows.
std::int16_t SurveyRun(Job& job, const std::string& masterPath, const std::string& backupPath,
                       std::int16_t mode)
{
    RunHost& host = job.host;
    host.showProgressWindow();
    host.setStopButtonVisible(true);
    host.setMainWindowEnabled(false);
    host.setProgressPaths(mode == SurveyRestoreBatch ? std::string()
                                                     : masterPath + " ･･･> " + backupPath);
    ResetProgress(job);
    host.setBusyPointer(true);
    // countTree adds to these totals, so those of an earlier run must be cleared first.
    job.state.SurveyMaster = TreeCounts{};
    job.state.SurveyBackup = TreeCounts{};

    const auto giveUp = [&job]() -> std::int16_t {
        FinishRun(job);
        return 0;
    };
    host.setPhase(kCheckingMaster, PhaseColour::Blue);
    if (job.stopping())
        return giveUp();
    // The master's sizes are summed as the files list them: the bytes in use on its volume are no
    // bound of that sum, which counts a hard-linked file at every name and a sparse file whole.
    const double freeBytes = DriveFreeBytes(job, backupPath);
    const Sizes masterSizes = mode == SurveyRestoreBatch ? Sizes::NotWanted : Sizes::Summed;
    TreeCounts& master = job.state.SurveyMaster;
    // A real run looks out for the other tree's top below each of its own.
    const bool guarded = job.guard.taken;
    // Each tree is searched for the top folder of the other, since either may hold the other
    // through a mount. With ChildDir off, only the top folders themselves are compared.
    master.bytes = countTree(job, masterPath, job.conditions.ChildDir, masterSizes, master.folders,
                             master.files, guarded ? &job.guard.backupTop : nullptr);

    host.setPhase(kCheckingBackup, PhaseColour::Red);
    if (job.stopping())
        return giveUp();
    // The backup's bytes matter only when the master holds more than the free space: otherwise
    // its entries are counted without looking each one up.
    const Sizes backupSizes =
        static_cast<double>(master.bytes) > freeBytes ? Sizes::Summed : Sizes::NotWanted;
    TreeCounts& backup = job.state.SurveyBackup;
    backup.bytes = countTree(job, backupPath, job.conditions.ChildDir, backupSizes, backup.folders,
                             backup.files, guarded ? &job.guard.masterTop : nullptr);
    // No message is shown here: RunMirrorJob tests the same flag before the return value and shows
    // the refusal.
    if (job.guard.overlapFound)
        return giveUp();

    // The backup's present bytes count as room. With 900 bytes in the master, 300 free and 500 in
    // the backup, 900 > 800 asks; with 700 in the backup it does not. A master that fits the free
    // space never asks, so the sizes left out of the backup count do no harm.
    if (mode < SurveyRestoreBatch
        && static_cast<double>(master.bytes) > static_cast<double>(backup.bytes) + freeBytes) {
        Message question;
        question.text = " バックアップ用ディスクの空き容量を確認して下さい．\n  継続してもよろしいですか？";
        question.icon = MessageIcon::Critical;
        question.buttons = MessageButtons::OkCancel;
        if (host.showMessage(question) != MessageAnswer::Ok)
            return giveUp();
    }
    // A Stop makes countLevel return early as if complete, so the totals may be partial and must
    // not start a run.
    if (job.stopping())
        return giveUp();

    host.setPhase(runningText(mode), PhaseColour::Blue);
    StartProgressBar(job, entriesToVisit(job, mode, master, backup));
    host.setEstimateCaptionVisible(true);
    // The start is taken after the survey, so the time spent counting and waiting for an answer is
    // not part of the run's.
    job.state.StartSeconds = job.clock.nowSeconds();
    job.state.StartTime = job.now();
    return -1;
}

} // namespace tarn
