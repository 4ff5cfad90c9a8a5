#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/memory_settings.h"
#include "support/scoped_mount.h"

#include <unistd.h>

#include <gmock/gmock.h>

#include <climits>
#include <filesystem>
#include <optional>

namespace tarn::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

// A real tree, a real run through the driver, and the backup compared with the master entry by
// entry: contents, modification times to the second, permission bits, links.
class EndToEnd : public JobFixture {
protected:
    EndToEnd()
    {
        job.state.ConditionFileName = "daily.twc";
        writeTree(master, TreeFolder{{
            {"docs", TreeFolder{{
                {"report 2026.txt", TreeFile{"annual", 1'699'000'000, 0600}},
                {"日本語のファイル.txt", TreeFile{"こんにちは", 1'699'500'000}},
                {"private", TreeFolder{{{"key", TreeFile{"k", 1'690'000'000, 0400}}}, 0700}},
            }}},
            {"empty folder", TreeFolder{}},
            {"script.sh", TreeFile{"#!/bin/sh\n", 1'698'000'000, 0755}},
            {"latest", TreeLink{"docs/report 2026.txt"}},
            {"dangling", TreeLink{"no/such/file"}},
            {"unchanged.txt", TreeFile{"same", 1'650'000'000}},
        }});
        writeTree(backup, TreeFolder{{
            {"unchanged.txt", TreeFile{"same", 1'650'000'000}},
            {"script.sh", TreeFile{"old script", 1'600'000'000, 0644}},
            {"removed", TreeFolder{{{"x", TreeFile{"x"}}}}},
            {"removed.txt", TreeFile{"r"}},
        }});
    }

    std::string labelled(const std::string& folder)
    {
        Result<std::string> label = posix.volumeLabel(folder);
        return (label.ok() && !label.value().empty() ? "[" + label.value() + "]" : "") + folder;
    }
};

TEST_F(EndToEnd, MirroringMakesTheBackupEqualAndReportsEveryEvent)
{
    job.conditions.MirrorMode = JobMode::Mirroring;
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 0);

    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_THAT(describeTree(backup), ElementsAreArray(describeTree(master)));

    const std::vector<std::string> lines = reportLines();
    const std::string rule(63, '-');
    const std::vector<std::string> header = {
        "** File Mirroring Report **   Ver.2.60    daily.twc   Linux Ver.6.1",
        "Mirroring from " + labelled(master) + " to " + labelled(backup) + " on 23/11/15",
        "  Conditions  *Mode=Mirroring *UpDate=UpDate *Size=NotCheck *Report=Write",
        "              *ChildDir=Include *TrashBox=NotUse *XOption=Yes",
        "              *Timer=No *OnceForAll=No *MatchCase=NotCheck",
        "Start Time : 23/11/15 7:13:20",
        rule,
    };
    const std::vector<std::string> footer = {
        rule, "Finished Time : 23/11/15 7:13:20   所要時間 : 0:00:00", "", ""};
    ASSERT_EQ(lines.size(), header.size() + 11 + footer.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), header);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), footer);
    EXPECT_THAT(reportEvents(),
                UnorderedElementsAre(
                    "Remove Directory: " + backup + "/removed",
                    "Delete File : " + backup + "/removed.txt",
                    "Make Directory : " + backup + "/docs",
                    "New File : " + backup + "/docs/report 2026.txt",
                    "New File : " + backup + "/docs/日本語のファイル.txt",
                    "Make Directory : " + backup + "/docs/private",
                    "New File : " + backup + "/docs/private/key",
                    "Make Directory : " + backup + "/empty folder",
                    "UpDate File : " + backup + "/script.sh  20/09/13 21:26:40 -> 23/10/23 3:40:00",
                    "New File : " + backup + "/latest",
                    "New File : " + backup + "/dangling"));
}

TEST_F(EndToEnd, BackUpCopiesButNeverRemoves)
{
    job.conditions.MirrorMode = JobMode::BackUp;
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, 0).errors, 0);
    EXPECT_TRUE(entryExists(backup + "/removed/x"));
    EXPECT_TRUE(entryExists(backup + "/removed.txt"));
    EXPECT_EQ(readFile(backup + "/script.sh"), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(backup + "/script.sh"), 0755U);
    EXPECT_EQ(reportLines()[2], "  Conditions  *Mode=BackUp *UpDate=UpDate *Size=NotCheck *Report=Write");

    // A second run finds nothing to do and appends a block without events.
    const std::size_t firstBlock = reportLines().size();
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, 0).errors, 0);
    EXPECT_EQ(reportLines().size(), firstBlock + 11);
    EXPECT_TRUE(reportEvents().empty());
}


// A folder text that does not begin at the root names a folder only through the working folder
// of the moment (under cron, the home folder): the run would then take the working folder, or
// its parent, for the backup. Such a text names no folder; the run is refused.
TEST_F(EndToEnd, AFolderTextThatIsNotAbsoluteIsRefused)
{
    job.conditions.MirrorMode = JobMode::Mirroring;
    const std::string working = dir / "work";
    writeTree(working, TreeFolder{{{"precious.txt", TreeFile{"the user's"}},
                                   {"sub", TreeFolder{{{"notes", TreeFile{"n"}}}}}}});
    const std::vector<std::string> before = describeTree(working);
    char previous[PATH_MAX];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir((working + "/sub").c_str()), 0);
    const RunOutcome outcome = RunMirrorJob(program, job, master, "..", 0);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(exitStatusOf(outcome), 2);
    EXPECT_EQ(describeTree(working), before);
}


// A master that is a bind mount of a folder of the system's disk, unmounted between two runs
// with a file of its own left in the mount point: the master-identity guard must remove nothing
// below it, whatever else of that disk is mounted elsewhere.
TEST_F(EndToEnd, AMasterBindMountThatIsGoneRemovesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    MemorySettings settings;
    program.settings = &settings;
    job.conditions.MirrorMode = JobMode::Mirroring;
    const std::string real = dir / "real";
    writeTree(real, TreeFolder{{{"a", TreeFile{"a"}}, {"b", TreeFile{"b"}}, {"c", TreeFile{"c"}}}});
    std::filesystem::remove_all(master);   // not the fixture's tree: this test's own
    writeTree(master, TreeFolder{{{"marker", TreeFile{"left in the mount point"}}}});
    makeFolder(dir / "x");
    makeFolder(dir / "y");
    std::optional<ScopedMount> bound(ScopedMount::byCommand(master, "mount --bind '" + real + "' '" + master + "'"));
    // Another bind mount of the same disk, as a container or a service has.
    const ScopedMount other = ScopedMount::byCommand(dir / "y", "mount --bind '" + dir / "x" + "' '" + dir / "y" + "'");
    const ScopedMount drive = ScopedMount::tmpfs(backup, "size=1M");
    if (!bound->mounted() || !other.mounted() || !drive.mounted())
        GTEST_SKIP() << "cannot mount here";
    ::rmdir((backup + "/lost+found").c_str());
    ASSERT_EQ(RunMirrorJob(program, job, master, backup, 1).errors, 0);
    ASSERT_THAT(folderNames(backup), ::testing::ElementsAre("a", "b", "c"));

    bound.reset();
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 1);
    EXPECT_THAT(folderNames(backup), ::testing::IsSupersetOf({"a", "b", "c"}));
    EXPECT_EQ(exitStatusOf(outcome), 1);
}

} // namespace
} // namespace tarn::test
