// The memory of the volumes of a condition file's last complete run: a master volume or a volume
// below it that is not mounted now, a backup drive whose empty mount point is left on the system.
#include "run/run_mirror_job.h"
#include "run/volume_memory.h"
#include "support/job_fixture.h"
#include "support/memory_settings.h"
#include "support/scoped_mount.h"

#include <unistd.h>

#include <gmock/gmock.h>

#include <optional>

namespace tarn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::SizeIs;

TEST(VolumeMemoryRules, WhatIsHeldAndWhatIsRefused)
{
    VolumeMemory then{"/m", "uuid:M", {"/photos", "/music"}, "/media/stick/b", "uuid:S"};
    VolumeMemory now = then;
    EXPECT_THAT(mastersNotAsRemembered(then, now), ::testing::IsEmpty());
    EXPECT_FALSE(backupNotAsRemembered(then, now, "uuid:ROOT"));

    now.masterMounts = {"/music"};
    EXPECT_THAT(mastersNotAsRemembered(then, now), ElementsAre("/m/photos"));
    then.masterMounts = {"."};   // the master was a mount itself
    now.masterMounts = {};
    EXPECT_THAT(mastersNotAsRemembered(then, now), ElementsAre("/m"));
    then.masterMounts = {"/photos", "/music"};
    now.masterVolume = "uuid:OTHER";
    EXPECT_THAT(mastersNotAsRemembered(then, now), ElementsAre("/m"));
    now.masterFolder = "/elsewhere";   // another master: the memory is not of it
    EXPECT_THAT(mastersNotAsRemembered(then, now), ::testing::IsEmpty());

    now = then;
    now.backupVolume = "uuid:ROOT";
    EXPECT_TRUE(backupNotAsRemembered(then, now, "uuid:ROOT"));
    now.backupVolume = "uuid:M";   // the master's volume
    EXPECT_TRUE(backupNotAsRemembered(then, now, "uuid:ROOT"));
    now.backupVolume = "uuid:ANOTHER STICK";
    EXPECT_FALSE(backupNotAsRemembered(then, now, "uuid:ROOT"));
    EXPECT_FALSE(backupNotAsRemembered(VolumeMemory{}, now, "uuid:ROOT"));
}

class RememberedVolumes : public JobFixture {
protected:
    RememberedVolumes()
    {
        job.conditions.MirrorMode = JobMode::Mirroring;
        program.settings = &settings;
        job.state.ConditionFileName = "daily.twc";
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount";
    }

    RunOutcome run(std::int16_t unattended = -1) { return RunMirrorJob(program, job, master, backup, unattended); }

    MemorySettings settings;
};

TEST_F(RememberedVolumes, ANestedMasterVolumeNotMountedNowRemovesNothingBelowIt)
{
    makeFolder(master + "/photos");
    std::optional<ScopedMount> photos = ScopedMount::tmpfs(master + "/photos", "size=4M");
    if (!photos->mounted())
        GTEST_SKIP() << photos->reason();
    writeFile(master + "/photos/a.jpg", "a");
    writeFile(master + "/photos/b.jpg", "b");
    writeFile(master + "/top.txt", "t");
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(folderNames(backup + "/photos"), ElementsAre("a.jpg", "b.jpg"));

    photos.reset();   // not mounted now; its mount point holds a marker file of the system disk
    writeFile(master + "/photos/NOT MOUNTED", "");
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), Contains("Error : " + master
                                         + "/photos(Not on the volume of the last complete run, or not mounted: "
                                           "nothing below it was removed)"));
    EXPECT_THAT(folderNames(backup + "/photos"), Contains("a.jpg"));
    EXPECT_THAT(folderNames(backup + "/photos"), Contains("b.jpg"));
}

TEST_F(RememberedVolumes, ABackupDriveNotMountedNowGetsNothingWritten)
{
    writeFile(master + "/big.bin", std::string(1000, 'x'));
    std::optional<ScopedMount> stick = ScopedMount::tmpfs(backup, "size=4M");
    if (!stick->mounted())
        GTEST_SKIP() << stick->reason();
    EXPECT_EQ(run().errors, 0);

    stick.reset();   // the drive is gone; its empty mount point lies on the system's volume
    const RunOutcome outcome = run();
    EXPECT_FALSE(outcome.ran);
    EXPECT_THAT(folderNames(backup), ::testing::IsEmpty());
    ASSERT_THAT(host.messages, SizeIs(1));
    EXPECT_THAT(host.messages[0].text, ::testing::HasSubstr("バックアップ用のドライブがマウントされていない可能性があります。"));

    // A user who says it is right gets the run, and the memory follows.
    program.ExitAfterRun = false;
    host.messages.clear();
    host.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    EXPECT_TRUE(run(0).ran);
    EXPECT_THAT(folderNames(backup), ElementsAre("big.bin"));
    EXPECT_TRUE(run(-1).ran);
}

// Two program folders (a portable copy and an installed one), each with a job of one name.
TEST_F(RememberedVolumes, TwoProgramFoldersJobsOfOneNameKeepTheirOwnMemories)
{
    makeFolder(master + "/photos");
    std::optional<ScopedMount> photos = ScopedMount::tmpfs(master + "/photos", "size=4M");
    if (!photos->mounted())
        GTEST_SKIP() << photos->reason();
    writeFile(master + "/photos/a.jpg", "a");
    job.state.ConditionFileName = "job.twc";
    EXPECT_EQ(run().errors, 0);

    // The other program folder's job.twc, for other folders.
    const std::string otherApp = dir / "installed";
    makeFolder(otherApp);
    writeTree(dir / "other-master", TreeFolder{{{"o.txt", TreeFile{"o"}}}});
    makeFolder(dir / "other-backup");
    program.AppFolder = otherApp;
    EXPECT_EQ(RunMirrorJob(program, job, dir / "other-master", dir / "other-backup", -1).errors, 0);

    // The first job's nested volume is not mounted now: its memory still says it was.
    photos.reset();
    program.AppFolder = app;
    EXPECT_EQ(run().errors, 1);
    EXPECT_TRUE(entryExists(backup + "/photos/a.jpg"));
    EXPECT_EQ(recallVolumes(program, job, currentVolumes(JobFixture::run, master, backup)).masterFolder,
              master);
    program.AppFolder = otherApp;
    EXPECT_EQ(recallVolumes(
                  program, job, currentVolumes(JobFixture::run, dir / "other-master", dir / "other-backup"))
                  .masterFolder,
              dir / "other-master");
}

TEST_F(RememberedVolumes, AMemoryKeptByTheNameAloneIsTakenOnlyForItsOwnFolders)
{
    // As an earlier version kept it, shared by every program folder's daily.twc.
    for (const auto& [field, value] : {std::pair{"MasterFolder", master}, {"MasterVolume", std::string("uuid:M")},
                                       {"MasterMounts", std::string(".\n")}, {"BackupFolder", backup},
                                       {"BackupVolume", std::string("uuid:B")}})
        settings.write("LastCompleteRun", std::string("daily.twc.") + field, value);
    VolumeMemory now{master, "uuid:M", {}, backup, "uuid:B"};
    EXPECT_EQ(recallVolumes(program, job, now).masterVolume, "uuid:M");
    EXPECT_THAT(mastersNotAsRemembered(recallVolumes(program, job, now), now), ElementsAre(master));

    // Another job of that name, for other folders, finds no memory in it.
    now.masterFolder = dir / "elsewhere";
    EXPECT_EQ(recallVolumes(program, job, now).masterFolder, "");
    now.masterFolder = master;
    now.backupFolder = dir / "elsewhere";
    EXPECT_EQ(recallVolumes(program, job, now).masterFolder, "");

    // A run writes the memory under the full path, which comes first from then on; the old keys
    // are neither written nor removed.
    writeFile(master + "/a.txt", "a");
    now = currentVolumes(JobFixture::run, master, backup);
    settings.write("LastCompleteRun", "daily.twc.MasterVolume", now.masterVolume);
    settings.write("LastCompleteRun", "daily.twc.MasterMounts", "");
    settings.write("LastCompleteRun", "daily.twc.BackupVolume", now.backupVolume);
    EXPECT_EQ(run().errors, 0);
    settings.write("LastCompleteRun", "daily.twc.MasterVolume", "uuid:STALE");
    EXPECT_EQ(recallVolumes(program, job, now).masterVolume, now.masterVolume);
    EXPECT_EQ(settings.values["LastCompleteRun/daily.twc.BackupFolder"], backup);
}

} // namespace
} // namespace tarn::test
