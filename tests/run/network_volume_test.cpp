// Runs onto and from volumes served over the network (sshfs to an ssh server of the test's own):
// nothing outside the two folders is reached through them.
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/test_sshd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <optional>

namespace tarn::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

class NetworkVolume : public JobFixture {
protected:
    void SetUp() override
    {
        sshd.emplace(dir / "sshd");
        if (!sshd->running())
            GTEST_SKIP() << sshd->reason();
    }
    void TearDown() override
    {
        mounts.clear();
        sshd.reset();
    }

    // The folder of this machine served at the mount point.
    bool serve(const std::string& served, const std::string& mountPoint, bool serverCaches = false)
    {
        mounts.push_back(sshd->mount(served, mountPoint, serverCaches));
        return mounts.back().mounted();
    }

    RunOutcome run() { return RunMirrorJob(program, job, master, backup, -1); }

    std::optional<TestSshd> sshd;
    std::vector<ScopedMount> mounts;
};

std::vector<std::string> eventsStartingWith(const std::vector<std::string>& events, const std::string& label)
{
    std::vector<std::string> found;
    for (const std::string& line : events) {
        if (line.rfind(label, 0) == 0)
            found.push_back(line);
    }
    return found;
}

TEST_F(NetworkVolume, AMasterLinkCopiedToSshfsChangesNothingItNamesAndIsCopiedOnce)
{
    job.conditions.MirrorMode = JobMode::Mirroring;
    // A file of another user outside both folders, which two master links name.
    const std::string outside = dir / "outside.txt";
    writeFile(outside, "not ours", 1'600'000'000, 0600);
    ASSERT_EQ(::chown(outside.c_str(), 1234, 1234), 0);
    writeFile(master + "/file.txt", "f");
    for (const char* name : {"link", "second link"}) {
        const std::string link = master + "/" + name;
        ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
        const timespec times[2] = {{1'650'000'000, 0}, {1'650'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    const std::string served = dir / "served";
    makeFolder(served);
    if (!serve(served, backup))
        GTEST_SKIP() << mounts.back().reason();

    const RunOutcome first = run();

    EXPECT_EQ(exitStatusOf(first), 0);
    struct stat st {};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234U);
    EXPECT_EQ(st.st_gid, 1234U);
    EXPECT_EQ(st.st_mtime, 1'600'000'000);
    EXPECT_EQ(readFile(outside), "not ours");
    char target[256] = {};
    ASSERT_GT(::readlink((served + "/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), outside);
    const std::vector<std::string> told = eventsStartingWith(reportEvents(), "Attribute : ");
    ASSERT_THAT(told, SizeIs(1));
    EXPECT_THAT(told[0], StartsWith("Attribute : " + backup + "/"));
    EXPECT_THAT(eventsStartingWith(reportEvents(), "New File : "), SizeIs(3));

    // The links' times are those of their copies: the next run finds them up to date all the same,
    // and a master link that names another file is copied again.
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
    job.conditions.AllFiles = Selection::AllFiles;
    ASSERT_EQ(::unlink((master + "/second link").c_str()), 0);
    ASSERT_EQ(::symlink("file.txt", (master + "/second link").c_str()), 0);
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(reportEvents(), Contains(StartsWith("UpDate File : " + backup + "/second link")));
    EXPECT_THAT(eventsStartingWith(reportEvents(), "UpDate File : "), SizeIs(1));
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234U);
    EXPECT_EQ(st.st_mtime, 1'600'000'000);
}

TEST_F(NetworkVolume, NamesOfOneMasterFileOnSshfsAreCopiedOnceAndThenLeftAlone)
{
    // sshfs numbers each name of its own and shows every file with one name, so the names of one
    // backup file cannot be told from files of their own there.
    job.conditions.MirrorMode = JobMode::Mirroring;
    writeFile(master + "/first.txt", "one file", 1'650'000'000);
    makeFolder(master + "/other");
    ASSERT_EQ(::link((master + "/first.txt").c_str(), (master + "/other/second.txt").c_str()), 0);
    const std::string served = dir / "served";
    makeFolder(served);
    if (!serve(served, backup))
        GTEST_SKIP() << mounts.back().reason();

    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(eventsStartingWith(reportEvents(), "New File : "), SizeIs(2));
    EXPECT_EQ(readFile(served + "/other/second.txt"), "one file");

    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(reportEvents(), IsEmpty());

    // A change of the master file reaches both names.
    writeFile(master + "/first.txt", "one file, changed", 1'660'000'000);
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(eventsStartingWith(reportEvents(), "UpDate File : "), SizeIs(2));
    EXPECT_EQ(readFile(served + "/other/second.txt"), "one file, changed");
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
}

TEST_F(NetworkVolume, TopFoldersOfSshfsVolumesKeepTheirTimesThroughTheProbe)
{
    // A share mounted where the master is, and another where the backup is: the probe left at
    // the top of each changes nothing a user sees there.
    job.conditions.MirrorMode = JobMode::Mirroring;
    const std::string servedMaster = dir / "served master";
    const std::string servedBackup = dir / "served backup";
    writeTree(servedMaster, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    makeFolder(servedBackup);
    if (!serve(servedMaster, master) || !serve(servedBackup, backup))
        GTEST_SKIP() << mounts.back().reason();
    const timespec oldTime[2] = {{0, UTIME_OMIT}, {946684800, 0}};
    for (const std::string& top : {servedMaster, servedBackup})
        ASSERT_EQ(::utimensat(AT_FDCWD, top.c_str(), oldTime, 0), 0);
    const auto modified = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
    };

    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_EQ(modified(servedMaster), 946684800);
    EXPECT_EQ(readFile(servedBackup + "/a.txt"), "a");
    ASSERT_EQ(::utimensat(AT_FDCWD, servedBackup.c_str(), oldTime, 0), 0);
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
    EXPECT_EQ(modified(servedMaster), 946684800);
    EXPECT_EQ(modified(servedBackup), 946684800);
}

// ---- one tree seen inside the other through sshfs -------------------------------------------

struct OverlapCase {
    const char* name;
    const char* served;     // the folder of this machine that sshfs serves
    const char* mountedAt;  // where it is mounted
    const char* master;
    const char* backup;
};
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class NetworkOverlap : public NetworkVolume, public ::testing::WithParamInterface<OverlapCase> {};

// Device and inode differ across the mount, so only the probe can tell: the run is refused with
// the overlap message, nothing is removed or copied, and no probe is left behind. Also where the
// server answers the listings from what it kept of them before the run.
TEST_P(NetworkOverlap, OneTreeShownInsideTheOtherIsRefused)
{
    const OverlapCase& c = GetParam();
    job.conditions.MirrorMode = JobMode::Mirroring;
    const std::string data = dir / "data";
    writeTree(data, TreeFolder{{{"photos", TreeFolder{{{"a.jpg", TreeFile{"a"}},
                                                      {"sub", TreeFolder{{{"b.jpg", TreeFile{"b"}}}}}}}},
                                {"other.txt", TreeFile{"o"}}}});
    makeFolder(dir / c.mountedAt);
    const std::vector<std::string> before = describeTree(data);
    for (const bool serverCaches : {false, true}) {
        SCOPED_TRACE(serverCaches ? "listings kept by the server" : "nothing kept");
        mounts.clear();
        if (!serve(dir / c.served, dir / c.mountedAt, serverCaches))
            GTEST_SKIP() << mounts.back().reason();
        (void)describeTree(dir / c.mountedAt);
        host.messages.clear();

        const RunOutcome outcome = RunMirrorJob(program, job, dir / c.master, dir / c.backup, -1);

        EXPECT_FALSE(outcome.ran);
        EXPECT_EQ(exitStatusOf(outcome), 2);
        ASSERT_THAT(host.messages, SizeIs(1));
        EXPECT_EQ(host.messages[0].text, "From と To のフォルダが重なっています。バックアップを中止します。");
        EXPECT_EQ(describeTree(data), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, NetworkOverlap,
    ::testing::Values(OverlapCase{"BackupShowsTheMastersParent", "data", "view", "data/photos", "view"},
                      OverlapCase{"BackupShowsAFolderInsideTheMaster", "data/photos/sub", "view", "data/photos",
                                  "view"},
                      OverlapCase{"MasterShowsTheBackupsParent", "data", "view", "view", "data/photos"},
                      OverlapCase{"BackupShowsTheMasterItself", "data/photos", "view", "data/photos", "view"}),
    [](const ::testing::TestParamInfo<OverlapCase>& param) { return std::string(param.param.name); });

TEST_F(NetworkVolume, ABackupOnSshfsThatShowsNeitherTreeRunsAndKeepsNoProbe)
{
    job.conditions.MirrorMode = JobMode::Mirroring;
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}, {"sub", TreeFolder{{{"b.txt", TreeFile{"b"}}}}}}});
    const std::string served = dir / "served";
    writeTree(served, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
    if (!serve(served, backup))
        GTEST_SKIP() << mounts.back().reason();
    // The master top keeps the time it had: the probe left in it changes nothing a user sees.
    const timespec oldTime[2] = {{0, UTIME_OMIT}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, master.c_str(), oldTime, 0), 0);

    EXPECT_EQ(exitStatusOf(run()), 0);
    struct stat top {};
    ASSERT_EQ(::stat(master.c_str(), &top), 0);
    EXPECT_EQ(top.st_mtim.tv_sec, 946684800);
    EXPECT_THAT(reportEvents(), ::testing::UnorderedElementsAre("Delete File : " + backup + "/stale.txt",
                                                                "New File : " + backup + "/a.txt",
                                                                "Make Directory : " + backup + "/sub",
                                                                "New File : " + backup + "/sub/b.txt"));
    EXPECT_EQ(folderNames(master), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_EQ(folderNames(served), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_THAT(host.notices, IsEmpty());
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(reportEvents(), IsEmpty());

    // A master that cannot take a probe: said once, and the run goes on as before.
    ScopedMount readOnly = ScopedMount::byCommand(
        master, "mount --bind '" + master + "' '" + master + "' && mount -o remount,ro,bind '" + master + "'");
    if (!readOnly.mounted())
        GTEST_SKIP() << readOnly.reason();
    EXPECT_EQ(exitStatusOf(run()), 0);
    ASSERT_THAT(host.notices, SizeIs(1));
    EXPECT_THAT(host.notices[0], StartsWith("No probe could be left in " + master + " (Code:19 "));
    EXPECT_EQ(folderNames(served), (std::vector<std::string>{"a.txt", "sub"}));
}

} // namespace
} // namespace tarn::test
