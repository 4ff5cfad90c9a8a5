// One run at a time per backup folder: another run's lock of the backup's top folder is waited
// for unattended and told attended, whatever the report; the lock leaves no trace in the backup.
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"

#include <sys/stat.h>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BackupLock : public JobFixture {
protected:
    BackupLock()
    {
        writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
        job.conditions.MirrorMode = JobMode::Mirroring;
        job.conditions.WriteReport = false;   // "Report File: None": no report lock to meet first
        held = posix.lockFolder(backup);
    }

    Result<std::unique_ptr<FolderLock>> held{nullptr};
};

TEST_F(BackupLock, AnUnattendedRunWaitsForTheOtherRunThenRuns)
{
    ASSERT_TRUE(held.ok());
    host.onProcessEvents = [&](int count) {
        clock.advance(1);
        if (count == 5)
            held.value().reset();   // the other run ends
    };
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_EQ(exitStatusOf(outcome), 0);
    EXPECT_THAT(host.messageTexts(), IsEmpty());
    EXPECT_THAT(host.notices, ElementsAre("The backup folder " + backup + " is in use by another run of this "
                                          "program; waiting up to 10 minutes for it to be free."));
    // Nothing of the lock is in the backup, nor did it change the time of its top folder.
    EXPECT_EQ(describeTree(backup), describeTree(master));
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(::stat(backup.c_str(), &before), 0);
    EXPECT_EQ(exitStatusOf(RunMirrorJob(program, job, master, backup, 1)), 0);
    ASSERT_EQ(::stat(backup.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(BackupLock, AnUnattendedRunGivesUpAfterTenMinutesAndWritesNothing)
{
    ASSERT_TRUE(held.ok());
    host.onProcessEvents = [&](int) { clock.advance(60); };
    EXPECT_EQ(exitStatusOf(RunMirrorJob(program, job, master, backup, 1)), 2);
    EXPECT_EQ(host.eventsProcessed, 10);
    EXPECT_THAT(host.messageTexts(), ElementsAre("現在、他のＴＷＫ３２が同じバックアップ先 ' " + backup
                                                 + " ' に実行中です。\nもう少し待ってから、実行してみて下さい。"));
    EXPECT_THAT(folderNames(backup), IsEmpty());
}

TEST_F(BackupLock, AnAttendedRunIsToldAtOnceAndAskedNothing)
{
    ASSERT_TRUE(held.ok());
    program.ExitAfterRun = false;
    host.answers = {MessageAnswer::Ok};   // would confirm the run, were it asked
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 0);
    EXPECT_FALSE(outcome.ran);
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_THAT(host.messages[0].text, ::testing::HasSubstr("同じバックアップ先 ' " + backup + " '"));
    EXPECT_EQ(host.eventsProcessed, 0);
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
}

TEST_F(BackupLock, ALockThatCannotBeMadeKeepsNoRunOut)
{
    held.value().reset();
    fs.failCall(FsOperation::LockFolder, backup, 0, errorFromErrno(EROFS));
    EXPECT_EQ(exitStatusOf(RunMirrorJob(program, job, master, backup, 1)), 0);
    EXPECT_THAT(folderNames(backup), ElementsAre("a.txt"));
}

} // namespace
} // namespace tarn::test
