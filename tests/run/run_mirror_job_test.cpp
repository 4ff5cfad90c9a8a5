/*
 * Drives RunMirrorJob on temporary folders and checks what surrounds its walk: refusals,
 * questions, the wait for a held report, the space check, stops and exit statuses. Driver prepares
 * the trees, and each test then steers the run through program, job, faults set in fs, or
 * host.onProcessEvents, the hook through which a test moves the clock or requests a stop while the
 * job is busy. What the user would have seen is read back from host, what was done from the
 * folders, the report and the RunOutcome. The last argument of RunMirrorJob is 0 for an attended
 * run and 1 for a timer run.
 */
#include "core/path_text.h"
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Driver : public JobFixture {
protected:
    Driver()
    {
        // The trees share no name: a mirroring run has to delete stale.txt and copy a.txt, so the
        // names left in the backup tell by themselves whether it walked.
        writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
        writeTree(backup, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
        job.conditions.MirrorMode = JobMode::Mirroring;
    }
    // Nothing changed in either tree and no report block written.
    void expectNoRun(const RunOutcome& outcome)
    {
        EXPECT_FALSE(outcome.ran);
        EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
        EXPECT_THAT(folderNames(master), ElementsAre("a.txt"));
        EXPECT_EQ(readFile(app + "/report.twr"), "");
        EXPECT_EQ(host.progressWindowShown, 0);
    }
};

struct RefusalCase {
    const char* name;
    std::string from;   // relative to the temporary folder; "" stays empty
    std::string to;
    const char* message;
};

class Refusal : public Driver, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // An empty side has to reach the job as empty text. Joined to dir it would name the temporary
    // folder itself, and the cases for a folder not given would test something else.
    std::string pathOf(const std::string& relative)
    {
        return relative.empty() ? std::string() : preparePathText(dir / relative);
    }
};

constexpr const char* kEmpty = "From または To のフォルダが指定されていません。バックアップを中止します。";
constexpr const char* kSame = "指定したドライブまたはディレクトリが同じです。バックアップを中止します。";
constexpr const char* kOverlap = "From と To のフォルダが重なっています。バックアップを中止します。";

TEST_P(Refusal, ShowsItsMessageAndWalksNothing)
{
    // Made in every case, though SameThroughALink alone names it; it lies beside master, so the
    // other cases are not affected.
    ASSERT_EQ(::symlink(master.c_str(), (dir / "master-link").c_str()), 0);
    const RefusalCase& c = GetParam();
    const RunOutcome outcome = RunMirrorJob(program, job, pathOf(c.from), pathOf(c.to), 0);
    // Must stop the test when it fails, as the lines below index the first message. One message
    // also means that a refused job goes on to no second question.
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, c.message);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::Ok);
    expectNoRun(outcome);
}

// The expected messages show two separate checks. A trailing separator still counts as the same
// text, while a link or ".." gives a different text for the same folder and is caught as an
// overlap. The test creates neither "inner" folder, so the overlap has to be found without its
// help.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    ::testing::Values(RefusalCase{"EmptyFrom", "", "backup", kEmpty},
                      RefusalCase{"EmptyTo", "master", "", kEmpty},
                      RefusalCase{"SameText", "master", "master", kSame},
                      RefusalCase{"TrailingSeparator", "master/", "master", kSame},
                      RefusalCase{"BackupInsideMaster", "master", "master/inner", kOverlap},
                      RefusalCase{"MasterInsideBackup", "backup/inner", "backup", kOverlap},
                      RefusalCase{"SameThroughALink", "master-link", "master", kOverlap},
                      RefusalCase{"SameThroughDotDot", "backup/../master", "master", kOverlap}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST_F(Driver, FoldersDifferingOnlyInCaseAreDifferent)
{
    // An empty folder beside master, differing from it in case alone. It is the From side here and
    // master the To side, so the pair would be refused if case were ignored.
    const std::string upper = dir / "MASTER";
    makeFolder(upper);
    EXPECT_TRUE(RunMirrorJob(program, job, upper, master, 0).ran);
}

TEST_F(Driver, AMissingConditionFolderRefusesEveryRunUntilCleared)
{
    job.state.ConditionPathMissing = true;
    // Two attempts, because the refusal must not clear the flag itself: each one adds its own
    // message, and the run is allowed only after the test resets the flag.
    for (int attempt = 0; attempt < 2; ++attempt)
        expectNoRun(RunMirrorJob(program, job, master, backup, 1));
    ASSERT_EQ(host.messages.size(), 2U);
    EXPECT_EQ(host.messages[1].text,
              "ｔｗｃファイルで指定したドライブまたはディレクトリが存在しません。バックアップを中止します。");
    job.state.ConditionPathMissing = false;
    EXPECT_TRUE(RunMirrorJob(program, job, master, backup, 1).ran);
}

TEST_F(Driver, AttendedRunAsksFirstAndCancelRunsNothing)
{
    program.ExitAfterRun = false;
    // No answer is queued in host.answers, and a question without one does not let the run go on.
    // Tests that need consent queue MessageAnswer::Ok first.
    expectNoRun(RunMirrorJob(program, job, master, backup, 0));
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, "  Copy from   ' " + master + " '   to   ' " + backup + " '  ");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::OkCancel);
}

TEST_F(Driver, TimerRunsAreNotConfirmed)
{
    program.ExitAfterRun = false;
    // The question needs both ExitAfterRun off and a last argument of 0. Here the 1 alone
    // suppresses it, while the refresh at the end still takes place.
    EXPECT_TRUE(RunMirrorJob(program, job, master, backup, 1).ran);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(Driver, ExitAfterRunNeitherRefreshesNorCountsAloud)
{
    // The number picks the call that fails: 1 the first on that path, 2 the second, 0 every one.
    // The failed copy must show in outcome.errors even though no message tells of it.
    fs.failCall(FsOperation::CopyFile, master + "/a.txt", 1, errorFromErrno(EACCES));
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 0);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
}

TEST_F(Driver, AttendedRunTellsTheErrorCount)
{
    program.ExitAfterRun = false;
    // One answer for the confirmation, which is messages[0]; the error count follows as
    // messages[1].
    host.answers = {MessageAnswer::Ok};
    fs.failCall(FsOperation::CopyFile, master + "/a.txt", 1, errorFromErrno(EACCES));
    RunMirrorJob(program, job, master, backup, 0);
    ASSERT_EQ(host.messages.size(), 2U);
    EXPECT_EQ(host.messages[1].text,
              "バックアップ中にエラーが 1 件発生しました。レポートファイルを参照して下さい。");
    EXPECT_EQ(host.messages[1].icon, MessageIcon::Critical);
    EXPECT_TRUE(host.mainWindowEnabled);
}

// Shown both for a report that another run holds and for one that cannot be opened for writing;
// only the first of these is worth waiting for.
constexpr const char* kBusy = "現在、他のＴＷＫ３２が実行中か、レポートファイルに書き込みできません。\n"
                             "もう少し待ってから、実行してみて下さい。";

TEST_F(Driver, AttendedRunIsRefusedAtOnceWhileTheReportIsHeld)
{
    program.ExitAfterRun = false;
    // The holder lives in the test's own process, so the exclusive opening must shut out a second
    // one from the same process too.
    Result<std::unique_ptr<OutputFile>> holder = posix.openAppendExclusive(app + "/report.twr");
    ASSERT_TRUE(holder.ok());
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 0);
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(exitStatusOf(outcome), 2);
    ASSERT_EQ(host.messages.size(), 1U);
    // ExitAfterRun is off, so this run would also ask for confirmation. That the busy text is the
    // only message shows that the report is checked before the question.
    EXPECT_EQ(host.messages[0].text, kBusy);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(host.eventsProcessed, 0);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));

    // Without a report the lock does not matter.
    job.conditions.WriteReport = false;
    // The holder is still open here. With a report to write, a timer run would wait for it.
    EXPECT_TRUE(RunMirrorJob(program, job, master, backup, 1).ran);
    (void)holder.value()->close();
}

// Another run holds the report (a run of this program holds its lock as well; an older one only
// the report): an unattended run looks again about once a second by the job's clock.
class ReportWait : public Driver, public ::testing::WithParamInterface<const char*> {
protected:
    // ASSERT_ macros cannot be used in a constructor, so each test checks holder.ok() before it
    // relies on the lock.
    ReportWait() { holder = posix.openAppendExclusive(app + "/" + GetParam()); }
    Result<std::unique_ptr<OutputFile>> holder{nullptr};
};

TEST_P(ReportWait, TellsOnceThenRunsWhenTheOtherRunEnds)
{
    ASSERT_TRUE(holder.ok());
    // Each look at the report processes events once and so calls this hook. Five looks take five
    // seconds of the job's clock, then the holder lets go and the run proceeds. The hook stays set
    // during the walk, and comparing with == closes the holder only once.
    host.onProcessEvents = [&](int count) {
        clock.advance(1);
        if (count == 5)
            (void)holder.value()->close();
    };
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_EQ(outcome.end, RunEnd::Walked);
    EXPECT_EQ(exitStatusOf(outcome), 0);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
    EXPECT_THAT(host.notices, ElementsAre("The report " + app + "/report.twr is in use by another run "
                                          "of this program; waiting up to 10 minutes for it to be free."));
    EXPECT_THAT(folderNames(backup), ElementsAre("a.txt"));
    // The removal is recorded before the copy.
    EXPECT_THAT(reportEvents(), ElementsAre("Delete File : " + backup + "/stale.txt",
                                            "New File : " + backup + "/a.txt"));
}

TEST_P(ReportWait, GivesUpAfterTenMinutesByTheClockWithTheBusyMessage)
{
    ASSERT_TRUE(holder.ok());
    // A minute passes per look, so the tenth look reaches 10 * 60 = 600 seconds and ends the wait.
    host.onProcessEvents = [&](int) { clock.advance(60); };
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_EQ(exitStatusOf(outcome), 2);
    EXPECT_EQ(host.eventsProcessed, 10);
    EXPECT_THAT(host.messageTexts(), ElementsAre(kBusy));
    EXPECT_EQ(host.notices.size(), 1U);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
    (void)holder.value()->close();
}

TEST_P(ReportWait, EndsByItsCountOfLooksWhenTheClockIsSetBack)
{
    ASSERT_TRUE(holder.ok());
    // An hour back at each look: the elapsed time never reaches the limit, so only the count of
    // looks can end the wait. Without that second bound the job would wait forever.
    host.onProcessEvents = [&](int) { clock.advance(-3600); };
    EXPECT_EQ(exitStatusOf(RunMirrorJob(program, job, master, backup, 1)), 2);
    EXPECT_EQ(host.eventsProcessed, kReportWaitSeconds);
    (void)holder.value()->close();
}

TEST_P(ReportWait, AnInterruptEndsTheWaitAsAStop)
{
    ASSERT_TRUE(holder.ok());
    program.StopRequested = true; // left from an earlier run: no stop of this one
    host.onProcessEvents = [&](int count) {
        clock.advance(1);
        if (count == 3)
            program.StopRequested = true;
    };
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_EQ(host.eventsProcessed, 3);
    // A stop during the wait gives 3, not the 2 of a wait that ran out, so a caller can tell them
    // apart.
    EXPECT_EQ(exitStatusOf(outcome), 3);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
    (void)holder.value()->close();
}

INSTANTIATE_TEST_SUITE_P(Holders, ReportWait, ::testing::Values("report.twr", "report.lock"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the file name with its dot cannot serve. The std::string
                             // makes this a comparison of text, not of pointers.
                             return std::string(param.param) == "report.twr" ? "Report" : "Lock";
                         });

TEST_F(Driver, TheReportStaysTakenFromTheCheckToTheEnd)
{
    // Two jobs started together both found the report free, surveyed, and one then found it
    // taken at the header and ended without a word.
    std::vector<bool> freeDuringRun;
    // Tries the lock at each processing of events, as a second job would while this one surveys
    // and walks.
    host.onProcessEvents = [&](int) {
        freeDuringRun.push_back(posix.openAppendExclusive(app + "/report.lock").ok());
    };
    EXPECT_EQ(exitStatusOf(RunMirrorJob(program, job, master, backup, 1)), 0);
    // Each(false) also holds for an empty list, so the hook must be shown to have run at least
    // once.
    ASSERT_FALSE(freeDuringRun.empty());
    EXPECT_THAT(freeDuringRun, ::testing::Each(false));
    EXPECT_TRUE(posix.openAppendExclusive(app + "/report.lock").ok());
}

TEST_F(Driver, ReadOnlyReportRefusesTheRunWithoutWaiting)
{
    // Access denied does not pass with time as a lock does, so even a timer run gives up with no
    // look at all.
    fs.failCall(FsOperation::OpenAppend, app + "/report.twr", 1, errorFromErrno(EACCES));
    EXPECT_EQ(exitStatusOf(RunMirrorJob(program, job, master, backup, 1)), 2);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, kBusy);
    EXPECT_EQ(host.eventsProcessed, 0);
}

TEST_F(Driver, ShortOfSpaceAsksAndCancelRunsNothing)
{
    // A volume whose space cannot be read has none free; the master holds more than the backup.
    writeFile(master + "/a.txt", "more bytes than the backup holds");
    fs.failCall(FsOperation::DriveSpace, "", 0, errorFromCode(ErrorNotReady));
    // A timer run, yet the question is asked: lack of space is put to the user even where the
    // confirmation is skipped. With no answer queued, nothing runs.
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text,
              " バックアップ用ディスクの空き容量を確認して下さい．\n  継続してもよろしいですか？");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(outcome.ran);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
    EXPECT_EQ(readFile(app + "/report.twr"), "");
    EXPECT_TRUE(host.mainWindowEnabled);
}

TEST_F(Driver, SparseFilesCountTheBlocksTheyHoldInTheSpaceCheck)
{
    // A disk image of 1 GiB holding a few bytes of data, onto 8 MiB: its copy keeps the holes.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small backup volume";
    // The mounts must come before the image is written, as they hide what Driver put into both
    // folders; disk.img is then the only file to copy.
    ScopedMount small = ScopedMount::tmpfs(backup, "size=8M");
    ScopedMount sparseMaster = ScopedMount::tmpfs(master, "size=8M");
    if (!small.mounted() || !sparseMaster.mounted())
        GTEST_SKIP() << small.reason() << sparseMaster.reason();
    // 1 GiB is 128 times the 8 MiB volume, so a check that added up st_size would ask about space.
    // truncate extends the three bytes with a hole that takes no blocks.
    constexpr off_t kImageSize = off_t{1} << 30;
    writeFile(master + "/disk.img", "MBR");
    ASSERT_EQ(::truncate((master + "/disk.img").c_str(), kImageSize), 0);
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.errors, 0);
    struct stat copied {};
    ASSERT_EQ(::stat((backup + "/disk.img").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_size, kImageSize);
    // st_blocks counts units of 512 bytes, so the copy must hold fewer than 2048 of them. The size
    // alone would not show whether the holes were kept.
    EXPECT_LT(copied.st_blocks * 512, off_t{1} << 20);
}

TEST_F(Driver, NamesOfOneFileCountOnceInTheSpaceCheck)
{
    // 3 MiB under three names, 9 MiB by the files' own sizes, onto 5 MiB: the backup keeps the
    // names as one file.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small backup volume";
    ScopedMount small = ScopedMount::tmpfs(backup, "size=5M");
    if (!small.mounted())
        GTEST_SKIP() << small.reason();
    writeFile(master + "/one", std::string(3 << 20, 'x'));
    makeFolder(master + "/more");
    // The names are spread over two folders, so the file has to be recognised across the whole
    // tree and not just within one folder.
    ASSERT_EQ(::link((master + "/one").c_str(), (master + "/more/two").c_str()), 0);
    ASSERT_EQ(::link((master + "/one").c_str(), (master + "/more/three").c_str()), 0);
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_EQ(readFile(backup + "/more/three").size(), std::size_t{3} << 20);
}

TEST_F(Driver, StopDuringTheSurveyRunsNothing)
{
    // The first processing of events already falls in the survey, before anything is written. The
    // phase still ends as "Finished!!", so the window is not left showing a survey.
    host.onProcessEvents = [&](int count) {
        if (count == 1)
            program.StopRequested = true;
    };
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(exitStatusOf(outcome), 3);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
    EXPECT_EQ(host.phases.back(), "Finished!!");
}

// The exit status of every way a run can end.
// What a case may arm before the run.
struct RunArena {
    // References, so that a case changes the fixture's own objects. The functions in the table are
    // not members of the fixture and cannot reach its protected fields by themselves.
    Program& program;
    Job& job;
    FaultInjectingFileSystem& fs;
    std::string master;
    std::string app;
};

struct EndCase {
    const char* name;
    std::function<void(RunArena&)> prepare;
    // 0 is a walk without errors; 1 a walk with errors or with a report that was lost; 2 a run
    // refused, declined or given up over its report or volume label; 3 a stop.
    int status;
};

class RunEnds : public Driver, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEnds, GiveTheirExitStatus)
{
    // Must outlive the run: a case may leave a hook in fs that refers to this object and is called
    // during RunMirrorJob.
    RunArena arena{program, job, fs, master, app};
    GetParam().prepare(arena);
    // Run with 0, since DeclinedAtTheConfirmation would not be asked anything in a timer run.
    EXPECT_EQ(exitStatusOf(RunMirrorJob(program, job, master, backup, 0)), GetParam().status)
        << ::testing::PrintToString(host.messageTexts());
}

// Reports name errors by their Windows codes, so ENOSPC appears as 112, ERROR_DISK_FULL, in the
// notice tested further down.
const SystemError kDiskFull = errorFromErrno(ENOSPC);

INSTANTIATE_TEST_SUITE_P(
    Table, RunEnds,
    ::testing::Values(
        EndCase{"WalkedWithoutErrors", [](RunArena&) {}, 0},
        EndCase{"WalkedWithAnError",
                [](RunArena& d) {
                    d.fs.failCall(FsOperation::CopyFile, d.master + "/a.txt", 1, errorFromErrno(EACCES));
                },
                1},
        // The opening of the report fails after the check found it free: its question takes
        // the safe answer, and the program ends before anything is walked.
        EndCase{"ReportCannotBeOpened",
                [](RunArena& d) {
                    d.fs.failCall(FsOperation::OpenAppend, d.app + "/report.twr", 2, kDiskFull);
                },
                2},
        EndCase{"ReportCannotBeRotated",
                [](RunArena& d) {
                    // With a limit of 0 the 11 bytes written below are already too much, so the
                    // run has to rename the old report before it starts its own.
                    d.program.ReportSizeLimitKB = 0;
                    writeFile(d.app + "/report.twr", "old block\r\n");
                    d.fs.failCall(FsOperation::RenameNoReplace, d.app + "/report.twr", 1, errorFromErrno(EACCES));
                },
                2},
        EndCase{"VolumeLabelCannotBeRead",
                [](RunArena& d) {
                    d.fs.failCall(FsOperation::VolumeLabel, d.master, 1, errorFromErrno(EIO));
                },
                2},
        EndCase{"DeclinedAtTheConfirmation",
                [](RunArena& d) { d.program.ExitAfterRun = false; }, 2},
        EndCase{"ReportNeverWritten",
                [](RunArena& d) {
                    // Every write fails, yet the status is 1 and not 2: the mirroring itself is
                    // carried out, and only its record is missing.
                    d.fs.failCall(FsOperation::Write, d.app + "/report.twr", 0, kDiskFull);
                },
                1},
        EndCase{"ReportNotClosed",
                [](RunArena& d) {
                    d.fs.failCall(FsOperation::Close, d.app + "/report.twr", 2, kDiskFull);
                },
                1},
        EndCase{"StoppedInTheMasterPass",
                [](RunArena& d) {
                    // Sets the stop just before a copy, so the request arrives in the middle of
                    // the walk and not in the survey.
                    d.fs.beforeCall = [&d](FsOperation operation, const std::string&) {
                        if (operation == FsOperation::CopyFile)
                            d.program.StopRequested = true;
                    };
                },
                3}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

TEST_F(Driver, AStoppedRunEndsItsBlockWithTheStopAndSaysSo)
{
    fs.beforeCall = [&](FsOperation operation, const std::string&) {
        if (operation == FsOperation::CopyFile)
            program.StopRequested = true;
    };
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, 1).end, RunEnd::Stopped);
    const std::vector<std::string> lines = reportLines();
    // Guards the index below: size() is unsigned, and with fewer than three lines the subtraction
    // would wrap around. The stop line is third from the end, as two more lines close the block.
    ASSERT_GE(lines.size(), 3U);
    EXPECT_THAT(lines[lines.size() - 3], ::testing::StartsWith("Stopped in the working : "));
    EXPECT_THAT(host.notices, ElementsAre("Stopped before the end."));
}

TEST_F(Driver, AReportTheDiskDidNotTakeIsToldWithItsError)
{
    fs.failCall(FsOperation::Write, app + "/report.twr", 0, kDiskFull);
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_TRUE(outcome.reportLost);
    // The lost report is kept apart from the count of errors, which covers the mirroring;
    // reportLost alone makes the exit status 1.
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_THAT(folderNames(backup), ElementsAre("a.txt"));
    ASSERT_EQ(host.notices.size(), 1U);
    EXPECT_THAT(host.notices[0],
                ::testing::StartsWith("The report " + app + "/report.twr could not be written (Error Code : 112  "));
    EXPECT_THAT(host.notices[0], ::testing::EndsWith("): the record of this run is incomplete."));

    // An attended run shows it.
    program.ExitAfterRun = false;
    // The fault still holds for every write, so the second run loses its report too. The answer is
    // for the confirmation, messages[0].
    host.answers = {MessageAnswer::Ok};
    RunMirrorJob(program, job, master, backup, 0);
    ASSERT_EQ(host.messages.size(), 2U);
    // notices[0] is still the one from the first run: the same text goes to a notice when
    // unattended and to a message box when attended.
    EXPECT_EQ(host.messages[1].text, host.notices[0]);
    EXPECT_EQ(host.messages[1].icon, MessageIcon::Critical);
}

TEST_F(Driver, SurveySizesTheBarToTheEntriesOfBothTrees)
{
    // Adds to the tree from Driver, so master now holds a.txt, sub and sub/b. Folders count as
    // entries too: 3 there and stale.txt in the backup make the 4 expected below.
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"b", TreeFile{"b"}}}}}}});
    EXPECT_TRUE(RunMirrorJob(program, job, master, backup, 1).ran);
    EXPECT_EQ(host.barMaximum, 3 + 1);
    EXPECT_EQ(host.progressPaths, master + " ･･･> " + backup);
    EXPECT_THAT(host.phases, ElementsAre("マスタードライブ　チェック中!!", "バックアップドライブ　チェック中!!",
                                         "ミラーリング　実行中!!", "Finished!!"));
    EXPECT_TRUE(host.estimateCaptionVisible);
    EXPECT_FALSE(host.stopVisible);
    EXPECT_FALSE(host.barVisible);
}

} // namespace
} // namespace tarn::test
