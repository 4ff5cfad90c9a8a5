// A run that writes the backup flushes its volume beside the copying, on a thread of its own that
// has ended before the run flushes one last time and tells its end, however the run ends.
#include "run/background_flush.h"
#include "platform/thread_start.h"
#include "run/run_mirror_job.h"
#include "support/forwarding_file_system.h"
#include "support/job_fixture.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;

// The real file system, counting the flushes of the run's thread and of any other, and the
// other threads that flushed and have ended since.
class CountedFlushes final : public ForwardingFileSystem {
public:
    explicit CountedFlushes(FileSystem& inner) : ForwardingFileSystem(inner) {}

    std::atomic<int> ownFlushes{0};
    std::atomic<int> otherFlushes{0};
    std::atomic<int> otherThreadsEnded{0};
    std::atomic<int> endedAtOwnFlush{-1};
    bool otherFlushesFail = false;          // set before the run
    std::function<void()> beforeCopy;       // on the run's thread

    Status flushVolume(const std::string& f) override
    {
        if (std::this_thread::get_id() == m_runThread) {
            endedAtOwnFlush = otherThreadsEnded.load();
            ++ownFlushes;
            return inner().flushVolume(f);
        }
        // Destroyed as the thread ends, before a join can return.
        struct EndOfThread {
            std::atomic<int>& ended;
            ~EndOfThread() { ++ended; }
        };
        thread_local const EndOfThread end{otherThreadsEnded};
        (void)end;
        ++otherFlushes;
        return otherFlushesFail ? errorFromErrno(EIO) : inner().flushVolume(f);
    }
    bool copiesFromThreads() const override { return true; }
    bool callableFromThreads() const override { return true; }
    Status copyFile(const std::string& f, const std::string& t) override
    {
        if (beforeCopy)
            beforeCopy();
        return inner().copyFile(f, t);
    }
    Status copyFileOfKind(const std::string& f, const std::string& t, EntryKind k) override
    {
        if (beforeCopy)
            beforeCopy();
        return inner().copyFileOfKind(f, t, k);
    }

    Result<std::unique_ptr<FolderListing>> listFolderKinds(const std::string& p) override
    {
        return inner().listFolderKinds(p);
    }
    Status createFolderLike(const std::string& p, const std::string& m) override
    {
        return inner().createFolderLike(p, m);
    }
    Result<std::string> volumeLabel(const std::string&) override { return std::string(); }
    bool isVolumeTop(const std::string& f) override { return inner().isVolumeTop(f); }
    std::vector<MountedFolder> mountsAtOrBelow(const std::string& f) override { return inner().mountsAtOrBelow(f); }

private:
    const std::thread::id m_runThread = std::this_thread::get_id();
};

// Notes, as the run tells its end, how many flushing threads other than its own had ended.
class EndWatchingHost final : public RecordingHost {
public:
    explicit EndWatchingHost(const CountedFlushes& fs) : m_fs(fs) {}
    int endedAtEnd = -1;

    void setPhase(const std::string& text, PhaseColour colour) override
    {
        if (text == "Finished!!")
            endedAtEnd = m_fs.otherThreadsEnded.load();
        RecordingHost::setPhase(text, colour);
    }

private:
    const CountedFlushes& m_fs;
};

// The fixture's tree and settings, with a job of its own over the counting file system.
class BackgroundFlushOfRun : public JobFixture {
protected:
    BackgroundFlushOfRun()
    {
        setUpLikeTheFixture(countingProgram);
        counting.conditions = job.conditions;
        counting.conditions.MirrorMode = JobMode::Mirroring;
        countingProgram.copiesAtOnce =
            1; // the copies on the walk's thread, where a Stop is pressed
        writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}, {"b.txt", TreeFile{"b"}}, {"c.txt", TreeFile{"c"}}}});
    }

    RunOutcome run() { return RunMirrorJob(countingProgram, counting, master, backup, -1); }

    CountedFlushes flushes{posix};
    EndWatchingHost watching{flushes};
    Program countingProgram{flushes, watching, clock};
    Job counting;
};

TEST_F(BackgroundFlushOfRun, EndsBeforeTheLastFlushOfARunThatWalkedToItsEnd)
{
    const RunOutcome outcome = run();
    EXPECT_EQ(exitStatusOf(outcome), 0);
    EXPECT_EQ(describeTree(backup), describeTree(master));
    EXPECT_GE(flushes.otherFlushes.load(), 1);
    EXPECT_EQ(flushes.ownFlushes.load(), 1);
    EXPECT_EQ(flushes.endedAtOwnFlush.load(), 1);   // one thread, ended before the last flush
    EXPECT_EQ(watching.endedAtEnd, 1);
}

TEST_F(BackgroundFlushOfRun, EndsBeforeTheLastFlushOfAStoppedRun)
{
    int copies = 0;
    flushes.beforeCopy = [&] {
        if (++copies == 2)
            countingProgram.StopRequested = true;
    };
    EXPECT_EQ(run().end, RunEnd::Stopped);
    EXPECT_GE(flushes.otherFlushes.load(), 1);
    EXPECT_EQ(flushes.ownFlushes.load(), 1);
    EXPECT_EQ(flushes.endedAtOwnFlush.load(), 1);
    EXPECT_EQ(watching.endedAtEnd, 1);
    EXPECT_THAT(watching.notices, ElementsAre("Stopped before the end."));
}

TEST_F(BackgroundFlushOfRun, ItsFailuresAreLeftToTheLastFlush)
{
    flushes.otherFlushesFail = true;
    const RunOutcome outcome = run();
    EXPECT_EQ(exitStatusOf(outcome), 0);
    EXPECT_EQ(flushes.otherFlushes.load(), 1);   // a failure ends the flushing
    EXPECT_EQ(flushes.ownFlushes.load(), 1);
    EXPECT_THAT(reportEvents(), ::testing::Not(::testing::Contains(::testing::HasSubstr("Error"))));
}

TEST_F(BackgroundFlushOfRun, NoneWhereNothingIsWrittenOrNoThreadCanStart)
{
    writeTree(backup, TreeFolder{{{"a.txt", TreeFile{"a"}}, {"b.txt", TreeFile{"b"}}, {"c.txt", TreeFile{"c"}}}});
    EXPECT_EQ(run().errors, 0);
    EXPECT_EQ(flushes.otherFlushes.load() + flushes.ownFlushes.load(), 0);

    // Without a thread the run's own flush does all of it.
    writeFile(master + "/d.txt", "d");
    const ThreadStartsRefused refused;
    EXPECT_EQ(exitStatusOf(run()), 0);
    EXPECT_EQ(flushes.otherFlushes.load(), 0);
    EXPECT_EQ(flushes.ownFlushes.load(), 1);
    EXPECT_EQ(readFile(backup + "/d.txt"), "d");
}

// The caller learns whether a thread flushes beside it.
TEST_F(BackgroundFlushOfRun, ItsStartSaysWhetherAThreadFlushes)
{
    {
        PathTree tree(flushes, backup);
        BackgroundFlush flush(tree, std::chrono::milliseconds(10));
        EXPECT_TRUE(flush.start());
        EXPECT_TRUE(flush.start());
        flush.stop();
        EXPECT_FALSE(flush.start());
    }
    const ThreadStartsRefused refused;
    PathTree tree(flushes, backup);
    BackgroundFlush flush(tree, std::chrono::milliseconds(10));
    EXPECT_FALSE(flush.start());
    flush.stop();
    EXPECT_EQ(flushes.ownFlushes.load(), 0);
}

} // namespace
} // namespace tarn::test
