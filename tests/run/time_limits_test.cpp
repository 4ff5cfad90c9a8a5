// A master time that the backup volume cannot keep (ext4 ends in 2446): the file is copied once,
// with an Error line that says so, and not again on every later run.
#include "run/run_mirror_job.h"
#include "support/fat_times_file_system.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <optional>
#include <string>

namespace tarn::test {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr std::int64_t kYear2500 = 16'725'225'600;

class TimeLimits : public JobFixture {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount an ext4 image and a tmpfs";
    }

    // The backup on ext4 (which keeps times up to 2446), the master on a tmpfs (which keeps
    // later ones); the reason where either cannot be mounted.
    std::optional<std::string> mountBothVolumes()
    {
        m_ext4.emplace(ScopedMount::image(backup, dir / "ext4.img", "truncate -s 16M %s && mkfs.ext4 -q -F -I 256 %s"));
        if (!m_ext4->mounted())
            return m_ext4->reason();
        m_memory.emplace(ScopedMount::tmpfs(master, "size=1M"));
        if (!m_memory->mounted())
            return m_memory->reason();
        return std::nullopt;
    }

    std::optional<ScopedMount> m_ext4;
    std::optional<ScopedMount> m_memory;
};

TEST_F(TimeLimits, ATimeTheBackupCannotKeepIsCopiedOnceWithAnErrorLine)
{
    if (const std::optional<std::string> why = mountBothVolumes())
        GTEST_SKIP() << *why;
    writeTree(master, TreeFolder{{{"future.txt", TreeFile{"f", kYear2500}}, {"now.txt", TreeFile{"n"}}}});

    const RunOutcome first = RunMirrorJob(program, job, master, backup, -1);
    EXPECT_EQ(first.errors, 1);
    EXPECT_THAT(reportEvents(), ::testing::Contains(StartsWith("Error : " + backup + "/future.txt(Code:1901 ")));
    EXPECT_EQ(readFile(backup + "/future.txt"), "f");

    const RunOutcome second = RunMirrorJob(program, job, master, backup, -1);
    EXPECT_EQ(second.errors, 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
}

// Two names of one such file stay two names of one copy: the copy keeps the nearest time the
// volume can, and is the master file all the same.
TEST_F(TimeLimits, TwoNamesOfATimeTheBackupCannotKeepStayOneFile)
{
    if (const std::optional<std::string> why = mountBothVolumes())
        GTEST_SKIP() << *why;
    writeTree(master, TreeFolder{{{"future.txt", TreeFile{"f", kYear2500}}}});
    ASSERT_EQ(::link((master + "/future.txt").c_str(), (master + "/again.txt").c_str()), 0);

    (void)RunMirrorJob(program, job, master, backup, -1);
    struct stat first {};
    struct stat second {};
    ASSERT_EQ(::stat((backup + "/future.txt").c_str(), &first), 0);
    ASSERT_EQ(::stat((backup + "/again.txt").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, -1).errors, 0);
    EXPECT_THAT(reportEvents(), IsEmpty());

    // Names kept as two copies (by a run before links were kept) become one again.
    ASSERT_EQ(::unlink((backup + "/again.txt").c_str()), 0);
    writeFile(backup + "/again.txt", "f", first.st_mtim.tv_sec);
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, -1).errors, 0);
    ASSERT_EQ(::stat((backup + "/future.txt").c_str(), &first), 0);
    ASSERT_EQ(::stat((backup + "/again.txt").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
}

// FAT keeps its limits in local time: west of Greenwich the nearest time it keeps for a folder of
// before 1980 lies some hours after the first time it can keep in UTC. That folder is up to date
// as a file of that time is, and a run with nothing to do sets no time on it.
TEST_F(TimeLimits, AFolderOfATimeFatCannotKeepIsNotGivenItsTimeOnEveryRun)
{
    constexpr std::int64_t kYear1970 = 2 * 86'400;
    constexpr std::int64_t kMidnightInNewYork = FatTimes::kRange.earliest + 5 * 3600;
    writeTree(master, TreeFolder{{{"old", TreeFolder{{{"f.txt", TreeFile{"f"}}}}}}});
    writeTree(backup, TreeFolder{{{"old", TreeFolder{{{"f.txt", TreeFile{"f"}}}}}}});
    const auto setModified = [](const std::string& path, std::int64_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    setModified(master + "/old", kYear1970);
    setModified(backup + "/old", kMidnightInNewYork);
    FatTimes fat(fs);
    Program onFatProgram(fat, host, clock);
    setUpLikeTheFixture(onFatProgram);
    EXPECT_EQ(RunMirrorJob(onFatProgram, job, master, backup, -1).errors, 0);
    EXPECT_EQ(fs.callCount(FsOperation::SetFolderModified, backup + "/old"), 0);
}

} // namespace
} // namespace tarn::test
