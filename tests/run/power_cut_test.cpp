// Power cuts on a real ext4 volume: the file system is shut down without flushing its log (as a
// cut would leave it), then unmounted, detached, attached and mounted again. What a run that
// ended said it copied must be there; what a run cut short left must heal at the next run.
#include "run/run_mirror_job.h"
#include "run/volume_memory.h"
#include "support/job_fixture.h"
#include "support/memory_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::AnyOf;

// Long enough for the journal (committed every second here) to take the names and times of the
// copies, far too short for the write-back of their contents (30 s): the state a cut finds.
constexpr auto kJournalCommits = std::chrono::milliseconds(2500);

bool shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An ext4 volume in an image file, mounted through a loop device (which goes with the unmount).
class Ext4Volume {
public:
    Ext4Volume(std::string image, std::string folder, std::string options)
        : m_image(std::move(image)), m_folder(std::move(folder)), m_options(std::move(options))
    {
    }
    ~Ext4Volume()
    {
        if (m_mounted)
            shell("umount '" + m_folder + "' || umount -l '" + m_folder + "'");
    }
    Ext4Volume(const Ext4Volume&) = delete;
    Ext4Volume& operator=(const Ext4Volume&) = delete;

    // Empty when it is mounted, else why it cannot be.
    std::string make()
    {
        if (::geteuid() != 0)
            return "needs root to mount a loop volume";
        if (!shell("{ command -v losetup && command -v mkfs.ext4 && command -v xfs_io; }"))
            return "needs losetup, mkfs.ext4 and xfs_io";
        std::filesystem::create_directories(m_folder);
        if (!shell("truncate -s 64M '" + m_image + "' && mkfs.ext4 -q -F '" + m_image + "'"))
            return "cannot make an ext4 image";
        if (!mount())
            return "cannot mount an image through a loop device here";
        return {};
    }

    // Shuts the volume down as a power cut would: what the log holds is not written.
    void cut() { ASSERT_TRUE(shell("xfs_io -x -c shutdown '" + m_folder + "'")); }

    // Unmounted, detached, attached and mounted again: what the disk kept.
    void remount()
    {
        ASSERT_TRUE(shell("umount '" + m_folder + "'"));
        m_mounted = false;
        ASSERT_TRUE(mount());
    }

private:
    bool mount()
    {
        m_mounted = shell("mount -o loop," + m_options + " '" + m_image + "' '" + m_folder + "'");
        return m_mounted;
    }

    std::string m_image;
    std::string m_folder;
    std::string m_options;
    bool m_mounted = false;
};

class PowerCut : public JobFixture {
protected:
    PowerCut()
    {
        program.settings = &settings;
        job.state.ConditionFileName = "daily.twc";
        job.conditions.MirrorMode = JobMode::Mirroring;
        writeTree(master, TreeFolder{{
                              {"a.txt", TreeFile{"alpha"}},
                              {"b.bin", TreeFile{std::string(3'000, 'b')}},
                              {"c.bin", TreeFile{std::string(700, 'c')}},
                              {"sub", TreeFolder{{{"d.txt", TreeFile{"delta"}},
                                                  {"e.bin", TreeFile{std::string(1'500, 'e')}}}}},
                          }});
    }

    // The backup folder at the top of the volume, beside its lost+found.
    void mountBackup(const std::string& options)
    {
        volume.emplace(dir / "backup.img", dir / "volume", options);
        if (const std::string reason = volume->make(); !reason.empty())
            GTEST_SKIP() << reason;
        backup = dir / "volume/backup";
        makeFolder(backup);
    }

    // Cuts the power just before the run would flush what it wrote, once the journal has taken
    // the copies' names; the settings are what had reached the disk by then.
    void cutBeforeTheFlush(MemorySettings& onDisk)
    {
        fs.beforeCall = [this, &onDisk](FsOperation operation, const std::string&) {
            if (operation != FsOperation::FlushVolume)
                return;
            std::this_thread::sleep_for(kJournalCommits);
            onDisk = settings;
            volume->cut();
        };
    }

    RunOutcome run() { return RunMirrorJob(program, job, master, backup, -1); }

    MemorySettings settings;
    std::optional<Ext4Volume> volume;
};

TEST_F(PowerCut, EveryCopyOfARunThatEndedOutlivesACut)
{
    mountBackup("commit=1");
    if (IsSkipped())
        return;
    ASSERT_EQ(exitStatusOf(run()), 0);
    std::this_thread::sleep_for(kJournalCommits);
    volume->cut();
    volume->remount();
    EXPECT_EQ(describeTree(backup), describeTree(master));
}

TEST_F(PowerCut, ARunCutBeforeItsEndHealsAtTheNextRun)
{
    mountBackup("commit=1");
    if (IsSkipped())
        return;
    MemorySettings onDisk;
    cutBeforeTheFlush(onDisk);
    EXPECT_NE(exitStatusOf(run()), 0);
    fs.beforeCall = nullptr;
    volume->remount();
    // The cut left copies with the master's time and none of their contents, unless the
    // machine's write-back (started by the load of other programs) wrote them out before it:
    // then one is made what the cut would have left.
    if (describeTree(backup) == describeTree(master)) {
        const std::string copy = backup + "/b.bin";
        const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ASSERT_EQ(::truncate(copy.c_str(), 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    }
    ASSERT_NE(describeTree(backup), describeTree(master));

    settings = onDisk;   // the program started again after the cut
    const RunOutcome healed = run();
    EXPECT_EQ(exitStatusOf(healed), 0);
    EXPECT_EQ(describeTree(backup), describeTree(master));
    EXPECT_FALSE(lastRunLeftUnended(program, job));
}

// Without the allocation ext4 makes by itself for a file renamed over another the copy flushes its
// contents first; with it (the default) ext4 writes them ahead of the rename.
class PowerCutOfUpdates : public PowerCut, public ::testing::WithParamInterface<const char*> {};

TEST_P(PowerCutOfUpdates, AnUpdatedCopyIsTheOldOrTheNewOneAfterACutNeverEmpty)
{
    mountBackup(GetParam());
    if (IsSkipped())
        return;
    ASSERT_EQ(exitStatusOf(run()), 0);
    for (const char* name : {"a.txt", "c.bin", "sub/d.txt"})
        writeFile(master + "/" + name, std::string("new ") + name, 1'700'000'100);

    MemorySettings onDisk;
    cutBeforeTheFlush(onDisk);
    EXPECT_NE(exitStatusOf(run()), 0);
    fs.beforeCall = nullptr;
    volume->remount();
    EXPECT_THAT(readFile(backup + "/a.txt"), AnyOf("alpha", "new a.txt"));
    EXPECT_THAT(readFile(backup + "/c.bin"), AnyOf(std::string(700, 'c'), "new c.bin"));
    EXPECT_THAT(readFile(backup + "/sub/d.txt"), AnyOf("delta", "new sub/d.txt"));
}

INSTANTIATE_TEST_SUITE_P(Mounted, PowerCutOfUpdates, ::testing::Values("commit=1,noauto_da_alloc", "commit=1"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return param.index == 0 ? std::string("WithoutTheAllocationOnRename")
                                                     : std::string("AsMountedByDefault");
                         });

} // namespace
} // namespace tarn::test
