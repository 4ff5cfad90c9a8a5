// A run reads each tree once, in its survey, and its passes work from what was read: whether the
// survey reads on one thread or several, or keeps nothing (past its memory budget) and the passes
// read every folder again, the report and the backup come out the same.
#include "engine/copies_in_flight.h"
#include "platform/thread_start.h"
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace tarn::test {
namespace {

using ::testing::IsEmpty;

constexpr std::int64_t kOld = 1'600'000'000;
constexpr std::int64_t kNew = 1'650'000'000;

TreeFolder manyFiles(int folders, int files)
{
    TreeFolder tree;
    for (int f = 0; f < folders; ++f) {
        TreeFolder folder;
        for (int i = 0; i < files; ++i)
            folder.entries.emplace("file" + std::to_string(i), TreeFile{"x" + std::to_string(i), kOld});
        tree.entries.emplace("folder" + std::to_string(f), folder);
    }
    return tree;
}

// Over a mebibyte, told apart by its first byte and its length.
std::string largeContents(int index)
{
    return std::string((std::size_t{1} << 20) + 4096 * static_cast<std::size_t>(index), static_cast<char>('a' + index));
}

// Every kind of decision a Mirroring run makes, with enough folders to give several threads work.
void writeMixedTrees(const std::string& master, const std::string& backup)
{
    TreeFolder masterTree = manyFiles(12, 15);
    TreeFolder backupTree = manyFiles(12, 15);
    masterTree.entries.emplace("same.txt", TreeFile{"s", kOld});
    backupTree.entries.emplace("same.txt", TreeFile{"s", kOld});
    masterTree.entries.emplace("changed.txt", TreeFile{"new", kNew});
    backupTree.entries.emplace("changed.txt", TreeFile{"old", kOld});
    masterTree.entries.emplace("new.txt", TreeFile{"n", kNew});
    backupTree.entries.emplace("gone.txt", TreeFile{"g", kOld});
    backupTree.entries.emplace("gone", TreeFolder{{{"x", TreeFile{"x"}}, {"y", TreeFolder{{{"z", TreeFile{"z"}}}}}}});
    masterTree.entries.emplace("was_folder", TreeFile{"now a file", kNew});
    backupTree.entries.emplace("was_folder", TreeFolder{{{"inside", TreeFile{"i"}}}});
    masterTree.entries.emplace("link", TreeLink{"same.txt"});
    backupTree.entries.emplace("link", TreeFile{"a file", kOld});
    masterTree.entries.emplace("deep", TreeFolder{{{"a", TreeFolder{{{"b", TreeFolder{{{"c.txt", TreeFile{"c", kNew}}}}}}}}}});
    backupTree.entries.emplace("deep", TreeFolder{{{"a", TreeFolder{{{"stale", TreeFile{"s"}}}}}}});
    // The folders themselves stay: one may be a mount point.
    for (const std::string& top : {master, backup}) {
        for (const auto& entry : std::filesystem::directory_iterator(top))
            std::filesystem::remove_all(entry.path());
    }
    writeTree(master, masterTree);
    writeTree(backup, backupTree);
    // A link is made with the time of now: the same time on every tree, so that two runs compare.
    const timespec times[2] = {{kOld, 0}, {kOld, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (master + "/link").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class KeptListings : public JobFixture {
protected:
    KeptListings()
    {
        job.conditions.MirrorMode = JobMode::Mirroring;
        program.ExitAfterRun = true;
    }

};

TEST_F(KeptListings, OneThreadSeveralOrNoneKeptGiveTheSameReportAndBackup)
{
    struct Way {
        const char* name;
        bool throughWrapper;   // the wrapper cannot be called from threads: one thread
        int threads;
        std::size_t budget;
        int threadsToBeHad = -1;   // a limit of threads: those beyond are refused
    };
    const Way ways[] = {
        {"one thread", false, 1, std::size_t{128} << 20},
        {"four threads", false, 4, std::size_t{128} << 20},
        {"eight threads, nothing kept", false, 8, 1},
        {"one thread, nothing kept", true, 1, 1},
        {"four threads asked, none to be had", false, 4, std::size_t{128} << 20, 0},
        {"four threads asked, one to be had", false, 4, std::size_t{128} << 20, 1},
        {"eight threads asked, three to be had, nothing kept", false, 8, 1, 3},
    };
    std::vector<std::string> firstEvents;
    std::vector<std::string> firstBackup;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        writeMixedTrees(master, backup);
        Program& direct = programOnPosixAlone();
        Program& runProgram = way.throughWrapper ? program : direct;
        runProgram.listingThreads = way.threads;
        runProgram.keptBytesPerTree = way.budget;
        std::optional<ThreadStartsRefused> limit;
        if (way.threadsToBeHad >= 0)
            limit.emplace(way.threadsToBeHad);
        const RunOutcome outcome = RunMirrorJob(runProgram, job, master, backup, -1);
        limit.reset();
        EXPECT_TRUE(outcome.ran);
        EXPECT_EQ(outcome.errors, 0);
        EXPECT_EQ(describeTree(backup), describeTree(master));
        if (firstEvents.empty()) {
            firstEvents = reportEvents();
            firstBackup = describeTree(backup);
            EXPECT_THAT(firstEvents, ::testing::SizeIs(::testing::Gt(8U)));
            continue;
        }
        EXPECT_EQ(reportEvents(), firstEvents);
        EXPECT_EQ(describeTree(backup), firstBackup);
    }
}

// On a backup volume that does not rotate, small files are copied several at once: the report
// keeps the walk's order, the sync lines of the walk (a folder made, a kind that differs, a file
// skipped) between the lines of copies made on other threads.
TEST_F(KeptListings, CopiesMadeSeveralAtOnceGiveTheSameReportAsOneAtATime)
{
    const ScopedMount memory = ScopedMount::tmpfs(backup, "size=64M");
    if (!memory.mounted())
        GTEST_SKIP() << memory.reason();
    ASSERT_EQ(posix.copiesAtOnce(backup), 4);
    for (const JobMode mirroring : {JobMode::Mirroring, JobMode::BackUp}) {
        std::vector<std::string> oneAtATime;
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(std::string(mirroring == JobMode::Mirroring ? "Mirroring, " : "Back Up, ") + std::to_string(threads));
            writeMixedTrees(master, backup);
            ASSERT_EQ(::mkfifo((master + "/folder3/fifo").c_str(), 0644), 0);   // skipped, on the walk's thread
            // Many copies: whole folders that the backup lacks, and files it holds an older copy of.
            for (int f = 2; f < 10; ++f)
                std::filesystem::remove_all(backup + "/folder" + std::to_string(f));
            for (int i = 0; i < 15; i += 2)
                writeFile(backup + "/folder0/file" + std::to_string(i), "older", kOld - 100);
            // Large files, copied side by side even within one folder, among the small ones.
            for (int i = 0; i < 5; ++i)
                writeFile(master + "/folder5/large" + std::to_string(i), largeContents(i), kNew);
            writeFile(master + "/folder0/large", largeContents(9), kNew);
            writeFile(backup + "/folder0/large", "older", kOld);
            Program& direct = programOnPosixAlone();
            Job directJob = job;
            directJob.conditions.MirrorMode = mirroring;
            direct.listingThreads = threads;
            direct.copiesAtOnce = threads == 1 ? 1 : 4;
            const RunOutcome outcome = RunMirrorJob(direct, directJob, master, backup, -1);
            EXPECT_TRUE(outcome.ran);
            if (threads == 1) {
                oneAtATime = reportEvents();
                EXPECT_THAT(oneAtATime, ::testing::SizeIs(::testing::Gt(120U)));
            } else {
                EXPECT_EQ(reportEvents(), oneAtATime);
            }
            // Back Up keeps what the master no longer has, and the entries of another kind.
            if (mirroring == JobMode::Mirroring) {
                EXPECT_EQ(outcome.errors, 0);
            }
            EXPECT_EQ(readFile(backup + "/folder7/file3"), "x3");
            EXPECT_EQ(readFile(backup + "/folder5/large3"), largeContents(3));
            EXPECT_EQ(readFile(backup + "/folder0/large"), largeContents(9));
        }
    }
}

// Copies go to several folders at once and the walk runs ahead of them. A Stop ends the walk
// at its next entry; copies no thread has begun are not made, and every line of the report
// stands for a file that is in the backup whole, every file in the backup for a line.
TEST_F(KeptListings, AStopWhileCopiesAreUnderWayLeavesEveryLineTrue)
{
    const ScopedMount memory = ScopedMount::tmpfs(backup, "size=64M");
    if (!memory.mounted())
        GTEST_SKIP() << memory.reason();
    writeTree(master, manyFiles(80, 40));
    Program& direct = programOnPosixAlone();
    Job directJob = job;
    direct.listingThreads = 8;
    direct.copiesAtOnce = 4;
    // Stopped half way through the walk, which is ahead of the copies by then.
    host.onProcessEvents = [&](int count) {
        if (count == 1600)
            direct.StopRequested = true;
    };
    const RunOutcome outcome = RunMirrorJob(direct, directJob, master, backup, -1);
    EXPECT_EQ(outcome.errors, 0);
    std::set<std::string> reported;
    for (const std::string& line : reportEvents()) {
        const std::size_t at = line.find(backup + "/");
        if (at != std::string::npos && line.find("/file") != std::string::npos)
            reported.insert(line.substr(at + backup.size() + 1));
    }
    std::set<std::string> copied;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(backup)) {
        if (!entry.is_regular_file())
            continue;
        const std::string relative = entry.path().string().substr(backup.size() + 1);
        copied.insert(relative);
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(readFile(entry.path().string()), "x" + name.substr(4)) << relative;
    }
    EXPECT_EQ(reported, copied);
    EXPECT_GT(copied.size(), 40U);
    EXPECT_LT(copied.size(), 3200U);
    EXPECT_THAT(reportLines(), ::testing::Contains(::testing::StartsWith("Stopped in the working : ")));
}

// The walk hands on hundreds of copies in a moment and then waits for their lines; each copy
// is made in far less than a turn of the window, and still the window gets its turns meanwhile.
TEST_F(KeptListings, TheWindowGetsItsTurnsWhileTheLinesOfManyQuickCopiesAreWritten)
{
    writeTree(master, manyFiles(1, 400));
    makeFolder(backup + "/folder0");
    Program& direct = programOnPosixAlone();
    Job directJob = job;
    directJob.conditions.WriteReport = false;
    tarn::Run directRun{direct, directJob};
    const std::unique_ptr<ConfinedTree> masterTree = std::move(posix.openTree(master).value());
    const std::unique_ptr<ConfinedTree> backupTree = std::move(posix.openTree(backup).value());
    CopiesInFlight copies(*masterTree, *backupTree, 4);
    for (int i = 0; i < 400; ++i) {
        const std::string name = "/folder0/file" + std::to_string(i);
        copies.start(directRun, QueuedCopy{master + name, backup + name, EntryKind::File,
                                           ReportKind::NewFile, "New File", 2});
    }
    const int turnsWhileHandingOn = host.eventsProcessed;
    EXPECT_EQ(copies.finish(directRun), 0);
    EXPECT_GT(host.eventsProcessed, turnsWhileHandingOn + 100);
    EXPECT_EQ(readFile(backup + "/folder0/file399"), "x399");
}

// Under a limit of threads the copies are made by the threads there are, or by the walk's own.
TEST_F(KeptListings, CopiesHandedOnWithFewOrNoThreadsAreAllMade)
{
    for (const int threadsToBeHad : {0, 1}) {
        SCOPED_TRACE(threadsToBeHad);
        writeTree(master, manyFiles(3, 20));
        std::filesystem::remove_all(backup);
        writeTree(backup, manyFiles(3, 0));
        Program& direct = programOnPosixAlone();
        Job directJob = job;
        directJob.conditions.WriteReport = false;
        tarn::Run directRun{direct, directJob};
        const ThreadStartsRefused limit(threadsToBeHad);
        const std::unique_ptr<ConfinedTree> masterTree = std::move(posix.openTree(master).value());
        const std::unique_ptr<ConfinedTree> backupTree = std::move(posix.openTree(backup).value());
        CopiesInFlight copies(*masterTree, *backupTree, 4);
        for (int folder = 0; folder < 3; ++folder) {
            for (int file = 0; file < 20; ++file) {
                const std::string name = "/folder" + std::to_string(folder) + "/file" + std::to_string(file);
                copies.start(directRun, QueuedCopy{master + name, backup + name, EntryKind::File,
                                                   ReportKind::NewFile, "New File", 2});
            }
        }
        EXPECT_EQ(copies.finish(directRun), 0);
        EXPECT_EQ(describeTree(backup), describeTree(master));
    }
}

TEST_F(KeptListings, EachFolderIsReadOnceWhenTheTreesAreKept)
{
    job.conditions.MatchCase = true;
    writeMixedTrees(master, backup);
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, -1).errors, 0);
    // 12 folders, deep, deep/a, deep/a/b and the top, each read once by the survey alone.
    EXPECT_EQ(fs.callCount(FsOperation::ListFolder, master), 16);
    // The backup's were read by the survey; the folders the master pass makes are new.
    EXPECT_EQ(fs.callCount(FsOperation::ListFolder, backup), 18);
}

TEST_F(KeptListings, ARunWithNothingToDoLooksUpNoEntryOneByOne)
{
    writeTree(master, manyFiles(3, 10));
    writeTree(backup, manyFiles(3, 10));
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, -1).errors, 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
    // Both trees were read by the survey, which the passes took every entry from.
    EXPECT_EQ(fs.callCount(FsOperation::LookupIn, master), 0);
    EXPECT_EQ(fs.callCount(FsOperation::LookupIn, backup), 0);
    // The top itself, once, for its time.
    EXPECT_EQ(fs.callCount(FsOperation::Lookup, backup + "/"), 1);
}

TEST_F(KeptListings, AnEntryTheMasterHasAgainWhenItWouldBeRemovedIsKept)
{
    writeFile(master + "/a.txt", "a");
    writeFile(backup + "/a.txt", "a");
    writeFile(backup + "/back.txt", "the master's own again");
    makeFolder(backup + "/again");
    writeFile(backup + "/again/inside", "i");
    // The survey read the master without them; they are back before the pass removes anything.
    bool putBack = false;
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        if (!putBack && operation == FsOperation::Lookup && path.starts_with(master + "/")) {
            putBack = true;
            writeFile(master + "/back.txt", "the master's own again");
            makeFolder(master + "/again");
        }
    };
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, -1);
    EXPECT_TRUE(putBack);
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_TRUE(entryExists(backup + "/back.txt"));
    EXPECT_TRUE(entryExists(backup + "/again/inside"));
    for (const std::string& line : reportEvents())
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("Delete")));
}

} // namespace
} // namespace tarn::test
