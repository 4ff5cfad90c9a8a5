// A run that writes the backup is marked as begun before its first copy and as ended when it
// ends in order; the next run after one that never ended compares sizes too. What a run wrote is
// flushed once, at its end, and only when it wrote something.
#include "engine/report_text.h"
#include "run/run_mirror_job.h"
#include "run/volume_memory.h"
#include "support/job_fixture.h"
#include "support/memory_settings.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kNote =
    "Size compared too: the last run of this job did not reach its end (a power cut, a crash or "
    "a kill), and a copy it made may have the time of its master file but not its contents.";

class UnendedRun : public JobFixture {
protected:
    UnendedRun()
    {
        program.settings = &settings;
        job.state.ConditionFileName = "daily.twc";
        job.conditions.MirrorMode = JobMode::Mirroring;
        job.conditions.CheckSize = false;
        program.copiesAtOnce = 1; // the copies on the walk's thread, where the test's hooks run
    }

    RunOutcome run() { return RunMirrorJob(program, job, master, backup, -1); }
    // A copy cut short by a power cut: the master's time, none of its contents.
    void cutCopy(const std::string& name) { writeFile(backup + "/" + name, "", modifiedSeconds(master + "/" + name)); }
    void leaveMark() { ASSERT_TRUE(markRunBegun(program, job)); }
    int flushes() const { return fs.callCount(FsOperation::FlushVolume, ""); }
    int marksSaved() const { return fs.callCount(FsOperation::ReplaceTextFile, mark); }

    std::string mark = app + "/daily.twc.unended";

    MemorySettings settings;
};

TEST_F(UnendedRun, TheNextRunComparesSizesOnceSaysSoAndEndsTheMark)
{
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"alpha"}}, {"b.txt", TreeFile{"beta"}}}});
    writeTree(backup, TreeFolder{{{"b.txt", TreeFile{"beta"}}}});
    cutCopy("a.txt");

    // Without the mark the copy passes for up to date: CheckSize is off.
    EXPECT_EQ(run().errors, 0);
    EXPECT_EQ(readFile(backup + "/a.txt"), "");

    leaveMark();
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_EQ(readFile(backup + "/a.txt"), "alpha");
    EXPECT_THAT(reportEvents(), ElementsAre(kNote, "Size : " + backup + "/a.txt  0byte -> 5byte"));
    EXPECT_FALSE(lastRunLeftUnended(program, job));

    // The mark is gone: the run after compares as the conditions say, and says nothing of it.
    cutCopy("b.txt");
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
    EXPECT_EQ(readFile(backup + "/b.txt"), "");
}

TEST_F(UnendedRun, TheMarkIsSavedBeforeTheFirstCopyAndEndedAfterTheFlush)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"a.txt", TreeFile{"a"}}}}}, {"b.txt", TreeFile{"b"}}}});
    std::vector<std::string> seen;
    fs.beforeCall = [&](FsOperation operation, const std::string&) {
        if (operation == FsOperation::CopyFile || operation == FsOperation::CreateFolder
            || operation == FsOperation::FlushVolume)
            seen.push_back(std::string(entryExists(mark) ? "begun" : "not begun") + "/"
                           + std::to_string(marksSaved()));
    };
    EXPECT_EQ(run().errors, 0);
    // Saved once, before the first write; the flush comes before the end is marked.
    EXPECT_THAT(seen, ElementsAre("begun/1", "begun/1", "begun/1", "begun/1"));
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(lastRunLeftUnended(program, job));
    EXPECT_EQ(describeTree(backup), describeTree(master));
}

TEST_F(UnendedRun, ARunWithNothingToDoMarksNothingAndFlushesNothing)
{
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    writeTree(backup, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    EXPECT_EQ(run().errors, 0);
    EXPECT_EQ(marksSaved(), 0);
    EXPECT_EQ(flushes(), 0);
    EXPECT_FALSE(lastRunLeftUnended(program, job));

    // Removals are writes as well.
    writeFile(backup + "/gone.txt", "g");
    EXPECT_EQ(run().errors, 0);
    EXPECT_EQ(flushes(), 1);
}

TEST_F(UnendedRun, AFailedFlushIsAnErrorAndKeepsTheMarkAndTheOldMemory)
{
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    fs.failCall(FsOperation::FlushVolume, backup, 0, errorFromErrno(EIO));
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(exitStatusOf(outcome), 1);
    std::string line = "Error : " + failureText(backup, errorFromErrno(EIO));
    line.insert(line.size() - 1, ": what this run wrote may not be on the disk");
    EXPECT_THAT(reportEvents(), Contains(line));
    EXPECT_TRUE(lastRunLeftUnended(program, job));
    EXPECT_TRUE(
        recallVolumes(program, job, currentVolumes(JobFixture::run, master, backup)).masterFolder.empty());
}

TEST_F(UnendedRun, AStoppedRunEndsItsOwnMarkButNotTheOneItFound)
{
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}, {"b.txt", TreeFile{"b"}}, {"c.txt", TreeFile{"c"}}}});
    const auto stopAtSecondCopy = [&] {
        int copies = 0;
        fs.beforeCall = [&, copies](FsOperation operation, const std::string&) mutable {
            if (operation == FsOperation::CopyFile && ++copies == 2)
                program.StopRequested = true;
        };
    };
    stopAtSecondCopy();
    EXPECT_EQ(run().end, RunEnd::Stopped);
    EXPECT_FALSE(lastRunLeftUnended(program, job));   // what it copied is on the disk

    std::filesystem::remove_all(backup);
    makeFolder(backup);
    leaveMark();
    stopAtSecondCopy();
    EXPECT_EQ(run().end, RunEnd::Stopped);
    EXPECT_TRUE(lastRunLeftUnended(program, job));   // not every copy was compared yet
    fs.beforeCall = nullptr;
    EXPECT_EQ(run().end, RunEnd::Walked);
    EXPECT_FALSE(lastRunLeftUnended(program, job));
}

TEST_F(UnendedRun, ARunThatOnlyLinksANameOrSetsATimeMarksAndFlushes)
{
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    writeTree(backup, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    std::filesystem::create_hard_link(master + "/a.txt", master + "/b.txt");
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_TRUE(entryExists(backup + "/b.txt"));
    EXPECT_EQ(marksSaved(), 1);
    EXPECT_EQ(flushes(), 1);

    // A folder whose time alone differs.
    makeFolder(master + "/sub");
    makeFolder(backup + "/sub");
    const timespec older[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (master + "/sub").c_str(), older, 0), 0);
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_EQ(modifiedSeconds(backup + "/sub"), 1'600'000'000);
    EXPECT_EQ(marksSaved(), 2);
    EXPECT_EQ(flushes(), 2);
}

TEST_F(UnendedRun, AMarkThatCannotBeSavedIsToldAndTheRunGoesOn)
{
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    fs.failCall(FsOperation::ReplaceTextFile, mark, 0, errorFromErrno(EROFS));
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_THAT(host.notices, Contains(::testing::HasSubstr("the next run will not know to compare sizes")));
    EXPECT_EQ(readFile(backup + "/a.txt"), "a");
}

} // namespace
} // namespace tarn::test
