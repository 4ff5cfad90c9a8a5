#include "job/path_text.h"
#include "job/run_mirror_job.h"
#include "support/job_fixture.h"

#include <unistd.h>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each tree starts with one file that the other lacks, so a complete run shows on the backup
// twice: stale.txt goes and a.txt arrives. A backup that still lists stale.txt alone was not
// touched.
class Driver : public JobFixture {
protected:
    Driver()
    {
        writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
        writeTree(backup, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
        job.conditions.MirrorMode = -1;
    }
    // Nothing changed in either tree and no report block written.
    void expectNoRun(const RunOutcome& outcome)
    {
        EXPECT_FALSE(outcome.ran);
        EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
        EXPECT_THAT(folderNames(master), ElementsAre("a.txt"));
        // Compares the content, so a report that was opened for a check and left empty passes as
        // well.
        EXPECT_EQ(readFile(app + "/report.twr"), "");
        EXPECT_EQ(host.progressWindowShown, 0);
    }
};

struct RefusalCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::string from;   // relative to the temporary folder; "" stays empty
    std::string to;
    const char* message;
};

class Refusal : public Driver, public ::testing::WithParamInterface<RefusalCase> {
protected:
    std::string pathOf(const std::string& relative)
    {
        // Joining an empty name to dir would give the path of a real folder, and the EmptyFrom and
        // EmptyTo cases would no longer pass an empty argument.
        return relative.empty() ? std::string() : preparePathText(dir / relative);
    }
};

constexpr const char* kEmpty = "From または To のフォルダが指定されていません。バックアップを中止します。";
constexpr const char* kSame = "指定したドライブまたはディレクトリが同じです。バックアップを中止します。";
constexpr const char* kOverlap = "From と To のフォルダが重なっています。バックアップを中止します。";

TEST_P(Refusal, ShowsItsMessageAndWalksNothing)
{
    // Made for every row of the table, though SameThroughALink is the one that uses it; the other
    // rows are not affected by it.
    ASSERT_EQ(::symlink(master.c_str(), (dir / "master-link").c_str()), 0);
    const RefusalCase& c = GetParam();
    const RunOutcome outcome = RunMirrorJob(job, pathOf(c.from), pathOf(c.to), 0);
    // An ASSERT, because the lines below index messages[0] and must not be reached when the list
    // is empty.
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, c.message);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::Ok);
    expectNoRun(outcome);
}

// Two rules show in the messages. Paths whose prepared texts are equal get kSame, so "master/"
// against "master" is the same folder. Paths that differ as text but lead to the same folder, or
// to one inside the other, get kOverlap: "backup/../master" ends at master although its text
// differs. Nesting is refused in both directions.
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

// MASTER and master are two folders on a case-sensitive file system. A comparison that ignored
// case would take the pair for one folder and refuse it.
TEST_F(Driver, FoldersDifferingOnlyInCaseAreDifferent)
{
    const std::string upper = dir / "MASTER";
    makeFolder(upper);
    EXPECT_TRUE(RunMirrorJob(job, upper, master, 0).ran);
}

TEST_F(Driver, AMissingConditionFolderRefusesEveryRunUntilCleared)
{
    job.state.ConditionPathMissing = -1;
    // Two attempts show that a refused run leaves the flag set. If the first one cleared it, the
    // second would run and change the backup.
    for (int attempt = 0; attempt < 2; ++attempt)
        expectNoRun(RunMirrorJob(job, master, backup, 1));
    ASSERT_EQ(host.messages.size(), 2U);
    EXPECT_EQ(host.messages[1].text,
              "ｔｗｃファイルで指定したドライブまたはディレクトリが存在しません。バックアップを中止します。");
    job.state.ConditionPathMissing = 0;
    EXPECT_TRUE(RunMirrorJob(job, master, backup, 1).ran);
}

TEST_F(Driver, AttendedRunAsksFirstAndCancelRunsNothing)
{
    job.conditions.ExitAfterRun = 0;
    // No answer is queued in host.answers, so this test relies on the host treating an unanswered
    // question as declined. Tests that need the run to go on queue MessageAnswer::Ok.
    expectNoRun(RunMirrorJob(job, master, backup, 0));
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, "  Copy from   ' " + master + " '   to   ' " + backup + " '  ");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::OkCancel);
}

TEST_F(Driver, TimerRunsAreNotConfirmed)
{
    // With this value an attended run would ask first, as the test above shows; here it is the
    // last argument, 1, that keeps the question away. The value also accounts for the refresh
    // expected below, which the next test does not get.
    job.conditions.ExitAfterRun = 0;
    EXPECT_TRUE(RunMirrorJob(job, master, backup, 1).ran);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(Driver, ExitAfterRunNeitherRefreshesNorCountsAloud)
{
    // The first copy of a.txt fails, which gives the one error counted below. ExitAfterRun keeps
    // the non-zero value the fixture gave it, so neither a question nor an error count is shown
    // even though the last argument is 0.
    fs.failCall(FsOperation::CopyFile, master + "/a.txt", 1, errorFromErrno(EACCES));
    const RunOutcome outcome = RunMirrorJob(job, master, backup, 0);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
}

TEST_F(Driver, AttendedRunTellsTheErrorCount)
{
    job.conditions.ExitAfterRun = 0;
    // One answer for the confirmation, which is messages[0]; without it the run would end there
    // and the error count in messages[1] would not appear.
    host.answers = {MessageAnswer::Ok};
    fs.failCall(FsOperation::CopyFile, master + "/a.txt", 1, errorFromErrno(EACCES));
    RunMirrorJob(job, master, backup, 0);
    ASSERT_EQ(host.messages.size(), 2U);
    EXPECT_EQ(host.messages[1].text,
              "バックアップ中にエラーが 1 件発生しました。レポートファイルを参照して下さい。");
    EXPECT_EQ(host.messages[1].icon, MessageIcon::Critical);
    // The window must be usable again after a run that ended with errors.
    EXPECT_TRUE(host.mainWindowEnabled);
}

TEST_F(Driver, ReportHeldByAnotherOpenerRefusesTheRun)
{
    Result<std::unique_ptr<OutputFile>> holder = posix.openAppendExclusive(app + "/report.twr");
    ASSERT_TRUE(holder.ok());
    const RunOutcome outcome = RunMirrorJob(job, master, backup, 1);
    EXPECT_FALSE(outcome.ran);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, "現在、他のＴＷＫ３２が実行中か、レポートファイルに書き込みできません。\n"
                                     "もう少し待ってから、実行してみて下さい。");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));

    // Without a report the lock does not matter.
    job.conditions.WriteReport = 0;
    EXPECT_TRUE(RunMirrorJob(job, master, backup, 1).ran);
    (void)holder.value()->close();
}

TEST_F(Driver, ReadOnlyReportRefusesTheRun)
{
    fs.failCall(FsOperation::OpenAppend, app + "/report.twr", 1, errorFromErrno(EACCES));
    EXPECT_FALSE(RunMirrorJob(job, master, backup, 1).ran);
    EXPECT_EQ(host.messages.size(), 1U);
}

TEST_F(Driver, ShortOfSpaceAsksAndCancelRunsNothing)
{
    // A volume whose space cannot be read has none free; the master holds more than the backup.
    writeFile(master + "/a.txt", "more bytes than the backup holds");
    // An nth of 0 fails every reading and not just the first. The master's file has 32 bytes
    // against the single byte of stale.txt, so the run needs more room than the backup gives back.
    fs.failCall(FsOperation::DriveSpace, "", 0, errorFromCode(ErrorNotReady));
    // Unattended, and still asked: a lack of space is put to the user in either mode. With no
    // answer queued it counts as cancelled.
    const RunOutcome outcome = RunMirrorJob(job, master, backup, 1);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text,
              " バックアップ用ディスクの空き容量を確認して下さい．\n  継続してもよろしいですか？");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_FALSE(outcome.ran);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
    EXPECT_EQ(readFile(app + "/report.twr"), "");
    EXPECT_TRUE(host.mainWindowEnabled);
}

TEST_F(Driver, StopDuringTheSurveyRunsNothing)
{
    host.onProcessEvents = [&](int count) {
        if (count == 1)
            job.state.StopRequested = -1;
    };
    const RunOutcome outcome = RunMirrorJob(job, master, backup, 1);
    EXPECT_FALSE(outcome.ran);
    EXPECT_THAT(folderNames(backup), ElementsAre("stale.txt"));
    EXPECT_EQ(host.phases.back(), "Finished!!");
}

TEST_F(Driver, SurveySizesTheBarToTheEntriesOfBothTrees)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"b", TreeFile{"b"}}}}}}});
    EXPECT_TRUE(RunMirrorJob(job, master, backup, 1).ran);
    // The master holds a.txt, sub and sub/b, which makes 3, since writeTree adds to the seeded
    // tree; the backup adds stale.txt. Folders count as entries too.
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
