// What keeps a Mirroring run from removing the backup of a master that is not what it was: a
// master replaced or unmounted during the run, one folder under two names, a removal of most of
// the backup.
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cstdio>

namespace tarn::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class RemovalGuard : public JobFixture {
protected:
    RemovalGuard() { job.conditions.MirrorMode = JobMode::Mirroring; }

    RunOutcome run(std::int16_t unattended = 0) { return RunMirrorJob(program, job, master, backup, unattended); }

    void writeFiles(const std::string& folder, int count, const std::string& prefix = "f")
    {
        TreeFolder tree;
        for (int i = 0; i < count; ++i)
            tree.entries.emplace(prefix + std::to_string(i), TreeFile{"x", 1'600'000'000});
        writeTree(folder, tree);
    }
};

TEST_F(RemovalGuard, MostOfTheBackupIsRemovedOnlyAfterAYes)
{
    writeFiles(master, 10);
    writeFiles(backup, 10);
    writeFiles(backup, 30, "old");   // 30 of 40 entries would go
    program.ExitAfterRun = false;

    host.answers = {MessageAnswer::Ok, MessageAnswer::Cancel};   // the run's confirmation, then No
    RunOutcome outcome = run();
    // Cancel is the user's answer: a line that says so, no error, and no error count shown.
    ASSERT_THAT(host.messages, SizeIs(2));
    EXPECT_THAT(host.messages[1].text, HasSubstr("40 個のうち 30 個を削除します"));
    EXPECT_EQ(host.messages[1].defaultAnswer, MessageAnswer::Cancel);
    EXPECT_EQ(host.messages[1].icon, MessageIcon::Exclamation);
    EXPECT_THAT(folderNames(backup), SizeIs(40));
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_EQ(exitStatusOf(outcome), 0);
    EXPECT_THAT(reportEvents(), Contains("Not Removed : " + backup
                                         + "(30 of 40 entries would be removed, more than 50%: Cancel was the "
                                           "answer, nothing was removed)"));

    host.messages.clear();
    host.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    outcome = run();
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_THAT(folderNames(backup), SizeIs(10));
}

TEST_F(RemovalGuard, UnattendedRemovesNothingAndTheMasterPassStillRuns)
{
    writeFiles(master, 5);
    writeFile(master + "/new.txt", "n");
    writeFiles(backup, 5);
    writeFiles(backup, 25, "old");
    const RunOutcome outcome = run(-1);
    // Nothing failed, yet the run is no success: nobody could allow the removals.
    const std::string line = "Not Removed : " + backup
                             + "(25 of 30 entries would be removed, more than 50%: nobody was there to allow "
                               "it, nothing was removed)";
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_EQ(outcome.heldRemovals, line);
    EXPECT_EQ(exitStatusOf(outcome), 1);
    EXPECT_THAT(reportEvents(), Contains(line));
    EXPECT_THAT(folderNames(backup), SizeIs(31));
    EXPECT_TRUE(entryExists(backup + "/new.txt"));
}

TEST_F(RemovalGuard, AShareOfOneHundredTurnsItOffAndFewRemovalsNeverAsk)
{
    writeFiles(backup, 20, "old");   // twenty of twenty: a handful, never asked about
    writeFile(master + "/m", "m");
    EXPECT_EQ(run(-1).errors, 0);
    EXPECT_THAT(folderNames(backup), SizeIs(1));

    writeFiles(backup, 40, "old");
    program.removalLimitPercent = 100;
    EXPECT_EQ(run(-1).errors, 0);
    EXPECT_THAT(folderNames(backup), SizeIs(1));
}

TEST_F(RemovalGuard, AMasterReplacedDuringTheRunRemovesNothingMore)
{
    writeTree(master, TreeFolder{{{"a", TreeFolder{{{"keep", TreeFile{"k"}}}}},
                                  {"b", TreeFolder{{{"keep", TreeFile{"k"}}}}}}});
    writeTree(backup, TreeFolder{{{"a", TreeFolder{{{"keep", TreeFile{"k"}}}}},
                                  {"b", TreeFolder{{{"keep", TreeFile{"k"}}, {"stale", TreeFile{"s"}}}}}}});
    // While the survey counts the backup, the master is swapped for an empty folder of its name
    // (an unplugged stick leaves its empty mount point).
    bool swapped = false;
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        if (!swapped && operation == FsOperation::ListFolder && path == backup) {
            swapped = true;
            ASSERT_EQ(std::rename(master.c_str(), (dir / "moved").c_str()), 0);
            makeFolder(master);
        }
    };
    const RunOutcome outcome = run(-1);
    EXPECT_TRUE(swapped);
    EXPECT_GE(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), Contains(HasSubstr("Error : " + master
                                                   + "(The From folder is no longer the folder this run started with")));
    EXPECT_TRUE(entryExists(backup + "/a/keep"));
    EXPECT_TRUE(entryExists(backup + "/b/keep"));
    EXPECT_TRUE(entryExists(backup + "/b/stale"));
}

// The backup taken away under the run (a lazy unmount does it too, with every call answered):
// the run is no success.
TEST_F(RemovalGuard, ABackupReplacedDuringTheRunIsAnError)
{
    writeTree(master, TreeFolder{{{"a", TreeFile{"a"}}, {"b", TreeFile{"b"}}}});
    bool swapped = false;
    fs.beforeCall = [&](FsOperation operation, const std::string&) {
        if (!swapped && operation == FsOperation::CopyFile) {
            swapped = true;
            ASSERT_EQ(std::rename(backup.c_str(), (dir / "moved").c_str()), 0);
            makeFolder(backup);
        }
    };
    const RunOutcome outcome = run(-1);
    EXPECT_TRUE(swapped);
    EXPECT_GE(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), Contains(HasSubstr("Error : " + backup
                                                   + "(The To folder is no longer the folder this run started with")));
}

class MountedRemovalGuard : public RemovalGuard {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount";
    }
};

TEST_F(MountedRemovalGuard, ANestedMasterVolumeUnmountedDuringTheRunRemovesNothingBelowIt)
{
    makeFolder(master + "/photos");
    ScopedMount photos = ScopedMount::tmpfs(master + "/photos", "size=4M");
    if (!photos.mounted())
        GTEST_SKIP() << photos.reason();
    writeFiles(master + "/photos", 3);
    writeFile(master + "/top.txt", "t");
    writeFiles(backup + "/photos", 3);
    writeFile(backup + "/top.txt", "t");
    bool unmounted = false;
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        // While the survey reads the master: what it keeps of the folder is the bare mount point.
        if (!unmounted && operation == FsOperation::ListFolder && path == master + "/photos") {
            unmounted = ::umount2((master + "/photos").c_str(), MNT_DETACH) == 0;
        }
    };
    const RunOutcome outcome = run(-1);
    EXPECT_TRUE(unmounted);
    EXPECT_GE(outcome.errors, 1);
    EXPECT_THAT(folderNames(backup + "/photos"), SizeIs(3));
}

TEST_F(MountedRemovalGuard, AFolderOfTheMasterBindMountedAsTheBackupIsRefused)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"precious", TreeFile{"p"}}}}}, {"m", TreeFile{"m"}}}});
    const std::string elsewhere = dir / "elsewhere";
    makeFolder(elsewhere);
    ScopedMount bind = ScopedMount::byCommand(elsewhere, "mount --bind '" + master + "/sub' '" + elsewhere + "'");
    if (!bind.mounted())
        GTEST_SKIP() << bind.reason();
    const RunOutcome outcome = RunMirrorJob(program, job, master, elsewhere, -1);
    EXPECT_FALSE(outcome.ran);
    ASSERT_THAT(host.messages, SizeIs(1));
    EXPECT_EQ(host.messages[0].text, "From と To のフォルダが重なっています。バックアップを中止します。");
    EXPECT_EQ(readFile(master + "/sub/precious"), "p");
    EXPECT_THAT(folderNames(master + "/sub"), SizeIs(1));

    // The other way round: the master reached inside the backup through a bind mount.
    host.messages.clear();
    makeFolder(backup + "/inner");
    ScopedMount inner = ScopedMount::byCommand(backup + "/inner", "mount --bind '" + master + "' '" + backup + "/inner'");
    if (!inner.mounted())
        GTEST_SKIP() << inner.reason();
    EXPECT_FALSE(RunMirrorJob(program, job, master + "/sub", backup, -1).ran);
    EXPECT_THAT(host.messages, SizeIs(1));
    EXPECT_EQ(readFile(master + "/sub/precious"), "p");
}

} // namespace
} // namespace tarn::test
