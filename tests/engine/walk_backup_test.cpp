/*
 * Runs whole mirror jobs on real folders and checks what they remove from the backup, what they
 * report and what they leave alone. A test builds a master and a backup tree, in some cases plants
 * a failing call or a hook in fs, calls run(), and then reads the report lines and the folders.
 * The backup pass removes first and the master pass copies afterwards, so a listing taken at the
 * end shows the work of both. A master without entries has rules of its own, so tests about other
 * matters put something there.
 */
#include "engine/walk_backup.h"
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_env.h"
#include "support/scoped_mount.h"

#include <unistd.h>

#include <cstdlib>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

class BackupWalk : public JobFixture {
protected:
    // Derived fixtures inherit this, so the tests here start with the removal of leftovers
    // switched on.
    BackupWalk() { job.conditions.MirrorMode = JobMode::Mirroring; }

    RunOutcome run() { return RunMirrorJob(program, job, master, backup, 0); }
};

TEST_F(BackupWalk, RemovesWhatTheMasterLacksAndKeepsTheRest)
{
    writeTree(master, TreeFolder{{{"keep.txt", TreeFile{"k"}},
                                  {"sub", TreeFolder{{{"inner.txt", TreeFile{"i"}}}}}}});
    writeTree(backup, TreeFolder{{
        {"keep.txt", TreeFile{"k"}},
        {"old.txt", TreeFile{"o"}},
        {"gone", TreeFolder{{{"a", TreeFile{"a"}}, {"b", TreeFolder{{{"c", TreeFile{"c"}}}}}}}},
        {".hidden", TreeFile{"h"}},
        {"sub", TreeFolder{{{"inner.txt", TreeFile{"i"}}, {"stale.txt", TreeFile{"s"}},
                            {"RECYCLED", TreeFolder{{{"r", TreeFile{"r"}}}}}}}},
    }});

    const RunOutcome outcome = run();

    EXPECT_EQ(outcome.errors, 0);
    // The list is exact: a removed folder gets one line, with none for gone/a or gone/b/c, and
    // kept entries get none. A hidden name is no protection, and RECYCLED goes too because sub is
    // not the top of a volume.
    EXPECT_THAT(reportEvents(), UnorderedElementsAre("Delete File : " + backup + "/old.txt",
                                                     "Remove Directory: " + backup + "/gone",
                                                     "Delete File : " + backup + "/.hidden",
                                                     "Delete File : " + backup + "/sub/stale.txt",
                                                     "Remove Directory: " + backup + "/sub/RECYCLED"));
    EXPECT_THAT(folderNames(backup), ElementsAre("keep.txt", "sub"));
    EXPECT_THAT(folderNames(backup + "/sub"), ElementsAre("inner.txt"));
}

TEST_F(BackupWalk, ALinkIsRemovedAsALinkNeverItsTarget)
{
    const std::string outside = dir / "outside";
    writeTree(outside, TreeFolder{{{"precious.txt", TreeFile{"p"}}}});
    writeFile(master + "/m", "m");
    // loop points to itself, so following it would fail; a run without errors shows that the link
    // itself is what gets handled. The m found afterwards is the copy made by the master pass.
    writeTree(backup, TreeFolder{{{"link", TreeLink{outside}}, {"loop", TreeLink{"loop"}}}});
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(folderNames(backup), ElementsAre("m"));
    EXPECT_EQ(readFile(outside + "/precious.txt"), "p");
}

TEST_F(BackupWalk, NamesDifferingInCaseAreDifferentEntriesWithMatchCase)
{
    // With MatchCase the two spellings are two entries: Readme.txt has no twin and goes, and
    // README.TXT is copied.
    job.conditions.MatchCase = true;
    writeTree(master, TreeFolder{{{"README.TXT", TreeFile{"m"}}}});
    writeTree(backup, TreeFolder{{{"Readme.txt", TreeFile{"b"}}}});
    run();
    EXPECT_THAT(folderNames(backup), ElementsAre("README.TXT"));
}

TEST_F(BackupWalk, NothingIsRemovedBelowAMasterFolderThatCannotBeOpened)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{}}}});
    writeTree(backup, TreeFolder{{{"sub", TreeFolder{{{"x.txt", TreeFile{"x"}}}}}}});
    // Opening and listing both fail, so neither way into the folder can show what the master
    // holds. Not knowing differs from lacking: x.txt stays although sub on the master is in fact
    // empty. The planted EIO appears as code 1117 in the report.
    fs.failCall(FsOperation::OpenFolder, master + "/sub", 1, errorFromErrno(EIO));
    fs.failCall(FsOperation::ListFolder, master + "/sub", 0, errorFromErrno(EIO));
    const RunOutcome outcome = run();
    // Once, though both passes cannot read it.
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), ElementsAre("Scan Error : " + master
                                            + "/sub(Scanning Error on Master Disk Code : 1117)"));
    EXPECT_TRUE(entryExists(backup + "/sub/x.txt"));
}

TEST_F(BackupWalk, AFailedCounterpartLookupKeepsTheEntry)
{
    writeTree(master, TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    writeTree(backup, TreeFolder{{{"a.txt", TreeFile{"a"}}, {"b.txt", TreeFile{"b"}}}});
    // The master looked at once more before the removal, as it is now.
    fs.failCall(FsOperation::Lookup, master + "/b.txt", 1, errorFromErrno(EIO));
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    // One line in total: a.txt has its twin and is silent, and b.txt is kept because a failed
    // lookup does not prove that the master lacks it.
    EXPECT_THAT(reportEvents(), ElementsAre(StartsWith("Error : " + backup + "/b.txt(Code:1117 ")));
    EXPECT_TRUE(entryExists(backup + "/b.txt"));
}

TEST_F(BackupWalk, UnreadableBackupFolderIsAScanError)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{}}}});
    writeTree(backup, TreeFolder{{{"sub", TreeFolder{{{"x", TreeFile{"x"}}}}}}});
    // This time the backup side fails. What cannot be listed cannot be judged, so x stays, and
    // EACCES appears as code 5.
    fs.failCall(FsOperation::ListFolder, backup + "/sub", 0, errorFromErrno(EACCES));
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(),
                Contains("Scan Error : " + backup + "/sub(Scanning Error on ckup Disk Code : 5)"));
    EXPECT_TRUE(entryExists(backup + "/sub/x"));
}

TEST_F(BackupWalk, AnEntryOfAnotherKindIsReplacedByTheMastersInOneRun)
{
    // Each backup entry is of another kind than its master twin; links point outside and into
    // the master, and nothing is ever written or removed through them.
    const std::string outside = dir / "outside";
    writeTree(outside, TreeFolder{{{"precious", TreeFile{"p", 1'600'000'000}}}});
    // folderWasLinkOut is the sharpest case: the master's precious is newer than the one outside,
    // so a copy that followed the old backup link would overwrite the outside file with "new".
    // folderWasLinkIn points back at a master file, and linkWasFolder has to end as a link, with
    // the folder's own content gone.
    writeTree(master, TreeFolder{{
        {"fileWasFolder", TreeFile{"master file", 1'600'000'000}},
        {"folderWasFile", TreeFolder{{{"in", TreeFile{"i", 1'600'000'000}}}}},
        {"folderWasLinkOut", TreeFolder{{{"precious", TreeFile{"new", 1'700'000'000}}}}},
        {"folderWasLinkIn", TreeFolder{{{"m", TreeFile{"m", 1'700'000'000}}}}},
        {"linkWasFolder", TreeLink{outside}},
    }});
    writeTree(backup, TreeFolder{{
        {"fileWasFolder", TreeFolder{{{"inner", TreeFile{"i"}}}}},
        {"folderWasFile", TreeFile{"old"}},
        {"folderWasLinkOut", TreeLink{outside}},
        {"folderWasLinkIn", TreeLink{master + "/fileWasFolder"}},
        {"linkWasFolder", TreeFolder{{{"only in backup", TreeFile{"b"}}}}},
    }});
    // Taken before the run, so that a change made to the master or to outside shows as a
    // difference. The backup is held against the same master snapshot.
    const std::vector<std::string> outsideBefore = describeTree(outside);
    const std::vector<std::string> masterBefore = describeTree(master);

    const RunOutcome outcome = run();

    EXPECT_EQ(outcome.errors, 0);
    EXPECT_THAT(describeTree(backup), ElementsAreArray(masterBefore));
    EXPECT_THAT(describeTree(master), ElementsAreArray(masterBefore));
    EXPECT_THAT(describeTree(outside), ElementsAreArray(outsideBefore));
}

TEST_F(BackupWalk, MirroringRemovesLeftoversAndKeepsWhatCannotBeLookedUp)
{
    writeTree(master, TreeFolder{{{"m", TreeFile{"m"}}}});
    writeTree(backup, TreeFolder{{{"m", TreeFile{"m"}}, {".tw32~2147483003-7", TreeFile{"half"}},
                                  {"unknown", TreeFile{"u"}}, {"gone", TreeFile{"g"}}}});
    // The master lacks unknown as well, so without this failure it would go just as gone does. The
    // failed lookup on the backup side keeps it and is the one error counted.
    fs.failCall(FsOperation::ListEntryLookup, backup + "/unknown", 0, errorFromErrno(EIO));
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    // A leftover of this name gets no silent cleanup: it is reported like an ordinary file.
    EXPECT_THAT(reportEvents(), Contains("Delete File : " + backup + "/.tw32~2147483003-7"));
    EXPECT_THAT(reportEvents(), Contains("Delete File : " + backup + "/gone"));
    EXPECT_THAT(folderNames(backup), Contains("unknown"));
    EXPECT_THAT(folderNames(backup), Not(Contains(".tw32~2147483003-7")));
}

TEST_F(BackupWalk, TheTrashRecycleBinsAndLostFoundOfAVolumeTopAreNeverTouched)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs as the backup";
    writeFile(master + "/m", "m");
    makeFolder(backup);
    // Mounted before the tree is written, since a mount hides what lay in the folder. The entries
    // have to be on the new volume, whose top is the backup itself.
    ScopedMount mount = ScopedMount::tmpfs(backup, "size=4M");
    if (!mount.mounted())
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // The names protect files as well as folders, as .Trash and recycler show. Below sub such
    // names are ordinary, so sub, which the master lacks, goes whole.
    writeTree(backup, TreeFolder{{{".Trash-0", TreeFolder{{{"files", TreeFolder{}}}}},
                                  {"lost+found", TreeFolder{}}, {".Trash", TreeFile{"t"}},
                                  {"RECYCLED", TreeFolder{{{"r", TreeFile{"r"}}}}}, {"recycler", TreeFile{"r"}},
                                  {"sub", TreeFolder{{{"lost+found", TreeFile{"an ordinary name here"}},
                                                      {"Recycled", TreeFile{"and here"}}}}}}});
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(folderNames(backup), ElementsAre(".Trash", ".Trash-0", "RECYCLED", "lost+found", "m", "recycler"));
}

TEST_F(BackupWalk, ABindMountedBackupIsAVolumeTopToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to bind-mount the backup";
    const std::string real = dir / "real";
    // A bind mount shows the device number of its source, so where both lie on one file system
    // that number does not tell the mount from a plain folder. .Trash-0 still has to stay, while
    // old goes.
    writeTree(real, TreeFolder{{{".Trash-0", TreeFolder{{{"files", TreeFolder{}}}}}, {"old", TreeFile{"o"}}}});
    ScopedMount bound = ScopedMount::byCommand(backup, "mount --bind '" + real + "' '" + backup + "'");
    if (!bound.mounted())
        GTEST_SKIP() << bound.reason();
    writeFile(master + "/m", "m");
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(folderNames(backup), ElementsAre(".Trash-0", "m"));
}

TEST_F(BackupWalk, ALinkSwappedInDuringTheRunTakesNoRemovalElsewhere)
{
    const std::string outside = dir / "outside";
    writeTree(outside, TreeFolder{{{"stale", TreeFile{"precious"}}}});
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"keep", TreeFile{"k"}}}}}}});
    writeTree(backup, TreeFolder{{{"sub", TreeFolder{{{"keep", TreeFile{"k"}}, {"stale", TreeFile{"s"}}}}}}});
    // After the pass decided to remove sub/stale, sub becomes a link to a folder outside.
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        // The hook runs just before the removal. From then on the path backup/sub/stale leads to
        // outside/stale, a file of the same name, so a removal that went by the path alone would
        // delete it.
        if (operation == FsOperation::RemoveTree && path == backup + "/sub/stale") {
            ::rename((backup + "/sub").c_str(), (dir / "moved").c_str());
            ::symlink(outside.c_str(), (backup + "/sub").c_str());
        }
    };
    const RunOutcome outcome = run();
    // At least one, since the swapped folder can trouble later steps of the run as well.
    EXPECT_GE(outcome.errors, 1);
    EXPECT_EQ(readFile(outside + "/stale"), "precious");
}

TEST_F(BackupWalk, TrashTakesRemovedEntriesAndAFailureKeepsThem)
{
    const std::string home = dir / "home";
    makeFolder(home);
    const char* oldHome = std::getenv("HOME");
    // Copied, because a later setenv can make the pointer from getenv invalid.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    // The trash is looked for under XDG_DATA_HOME before HOME, so that variable is cleared above
    // to make the home folder of this test count.
    job.conditions.UseTrashBox = true;
    writeTree(backup, TreeFolder{{{"old.txt", TreeFile{"o"}}, {"kept.txt", TreeFile{"k"}}}});
    writeFile(master + "/other", "x");
    // A failed move to the trash must not turn into a removal for good: kept.txt stays, and EXDEV
    // appears as code 17.
    fs.failCall(FsOperation::MoveToTrash, backup + "/kept.txt", 1, errorFromErrno(EXDEV));

    const RunOutcome outcome = run();
    ::setenv("HOME", savedHome.c_str(), 1);

    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), Contains("Delete File : " + backup + "/old.txt"));
    EXPECT_THAT(reportEvents(), Contains(StartsWith("Error : " + backup + "/kept.txt(Code:17 ")));
    EXPECT_TRUE(entryExists(backup + "/kept.txt"));
    EXPECT_FALSE(entryExists(backup + "/old.txt"));
    // The same volume as the home: the entry went to the home trash.
    EXPECT_EQ(readFile(home + "/.local/share/Trash/files/old.txt"), "o");
    EXPECT_TRUE(entryExists(home + "/.local/share/Trash/info/old.txt.trashinfo"));
}

class EmptyMaster : public BackupWalk {
protected:
    // Puts nothing into the master, so mirroring it would mean emptying the backup.
    EmptyMaster() { writeTree(backup, TreeFolder{{{"only.txt", TreeFile{"o"}}}}); }
};

TEST_F(EmptyMaster, AttendedRunAsksAndCancelRemovesNothing)
{
    program.ExitAfterRun = false;
    host.answers = {MessageAnswer::Ok};  // the confirmation; the empty-master question takes Cancel
    run();
    // ASSERT rather than EXPECT, because the lines below index messages[1].
    ASSERT_EQ(host.messages.size(), 2U);
    // The Japanese text says that the From folder is empty and asks whether to delete all files
    // and folders in To.
    EXPECT_EQ(host.messages[1].text, "From のフォルダが空です。To のファイルとフォルダをすべて削除しますか？");
    EXPECT_EQ(host.messages[1].icon, MessageIcon::Exclamation);
    EXPECT_EQ(host.messages[1].buttons, MessageButtons::OkCancel);
    // Cancel is the default, so an answer given without reading loses nothing.
    EXPECT_EQ(host.messages[1].defaultAnswer, MessageAnswer::Cancel);
    EXPECT_TRUE(entryExists(backup + "/only.txt"));
}

TEST_F(EmptyMaster, AttendedRunRemovesWhenConfirmed)
{
    program.ExitAfterRun = false;
    // The first Ok answers the confirmation, the second the question about the empty master.
    host.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    run();
    EXPECT_FALSE(entryExists(backup + "/only.txt"));
}

TEST_F(EmptyMaster, UnattendedRunRemovesNothingAndSaysWhy)
{
    // ExitAfterRun stays as the fixture left it. With nobody to ask, the run chooses to remove
    // nothing and counts the reason as an error, so the result does not look like a success.
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), ElementsAre(StartsWith("Error : " + master + "(From folder is empty")));
    EXPECT_TRUE(entryExists(backup + "/only.txt"));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(BackupWalk, LegacyRemovalGoesEntryByEntry)
{
    program.LegacyCopy = true;
    writeFile(master + "/m", "m");
    // The file a has mode 0444 and still goes without an error.
    writeTree(backup, TreeFolder{{{"m", TreeFile{"m"}},
                                  {"gone", TreeFolder{{{"a", TreeFile{"a", 1'700'000'000, 0444}},
                                                       {"b", TreeFolder{{{"c", TreeFile{"c"}}}}}}}}}});
    EXPECT_EQ(run().errors, 0);
    // The contents get lines of their own here, where the default way reports a folder such as
    // gone once. The matcher ignores order, although a folder can go only after what it holds.
    EXPECT_THAT(reportEvents(),
                UnorderedElementsAre("Delete File : " + backup + "/gone/a",
                                     "Delete File : " + backup + "/gone/b/c",
                                     "Remove Directory: " + backup + "/gone/b",
                                     "Remove Directory: " + backup + "/gone"));
    EXPECT_THAT(folderNames(backup), ElementsAre("m"));
}

TEST_F(BackupWalk, LegacyRemovalStopsAtAFileThePlatformRefuses)
{
    program.LegacyCopy = true;
    job.conditions.ChildDir = false;
    writeFile(master + "/m", "m");
    writeTree(backup, TreeFolder{{{"gone", TreeFolder{{{"b", TreeFolder{{{"ro", TreeFile{"r"}}}}}}}}}});
    // The refusal comes from this planted failure, not from the mode of ro. It happens two levels
    // down, but the line names gone, the folder at which the removal began, and counts as one
    // error.
    fs.failCall(FsOperation::RemoveFile, backup + "/gone/b/ro", 1, errorFromErrno(EACCES));
    EXPECT_EQ(run().errors, 1);
    EXPECT_THAT(reportEvents(), Contains(StartsWith("Error : " + backup + "/gone(Code:5 ")));
    EXPECT_TRUE(entryExists(backup + "/gone/b/ro"));
}

TEST_F(BackupWalk, StopDuringTheBackupPassSkipsTheMasterPass)
{
    writeFile(master + "/new.txt", "n");
    TreeFolder stale;
    for (int i = 0; i < 20; ++i)
        stale.entries.emplace("s" + std::to_string(i), TreeFile{"s"});
    writeTree(backup, stale);
    // The pass decides on all twenty, then removes them one by one: Stop after the third.
    int removed = 0;
    fs.beforeCall = [&](FsOperation operation, const std::string&) {
        // The count goes up for RemoveTree alone, because && skips the increment for other
        // operations. The hook runs ahead of the call, so the third removal may still go through.
        if (operation == FsOperation::RemoveTree && ++removed == 3)
            program.StopRequested = true;
    };
    run();
    EXPECT_FALSE(entryExists(master.substr(0, 0) + backup + "/new.txt"));
    // Loose bounds: some entries went and some stayed, without pinning how many.
    EXPECT_GT(folderNames(backup).size(), 0U);
    EXPECT_LT(folderNames(backup).size(), 20U);
}

// ---- a removal never crosses into another volume ----------------------------------------------

struct RemovalWay {
    const char* name;
    // With trash and legacy both false, entries are removed for good.
    bool trash;
    bool legacy;
};
// GoogleTest finds this through the namespace of RemovalWay, so it has to stay beside the type. A
// failure then shows the name instead of raw bytes.
void PrintTo(const RemovalWay& way, std::ostream* os) { *os << way.name; }

class RemovalAcrossVolumes : public BackupWalk, public ::testing::WithParamInterface<RemovalWay> {};

// A second disk at backup/archive and, deeper, a bind mount of a folder outside both trees, none
// of which the master has: the rest goes, each mount point gets one Error line, and nothing on
// those volumes is touched.
TEST_P(RemovalAcrossVolumes, AMountPointTheMasterLacksIsNamedOnceAndKeptWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    const RemovalWay& way = GetParam();
    job.conditions.UseTrashBox = way.trash;
    program.LegacyCopy = way.legacy;
    const std::string home = dir / "home";
    makeFolder(home);
    // Both have to live until the run is over: they keep the home trash inside the directory of
    // this test.
    const ScopedEnv homeEnv("HOME", home.c_str());
    const ScopedEnv dataEnv("XDG_DATA_HOME", nullptr);
    const std::string outside = dir / "outside";
    writeTree(outside, TreeFolder{{{"precious", TreeFile{"p", 1'700'000'000, 0444}}}});
    writeFile(master + "/m", "m");
    // archive and old/bound are empty here because they serve as mount points. The files on
    // archive are written after the mount, or the tmpfs would hide them.
    writeTree(backup, TreeFolder{{{"m", TreeFile{"m"}},
                                  {"archive", TreeFolder{}},
                                  {"old", TreeFolder{{{"bound", TreeFolder{}}, {"stale", TreeFile{"s"}}}}},
                                  {"gone.txt", TreeFile{"g"}}}});
    ScopedMount disk = ScopedMount::tmpfs(backup + "/archive", "size=1M");
    ScopedMount bound = ScopedMount::byCommand(backup + "/old/bound",
                                               "mount --bind '" + outside + "' '" + backup + "/old/bound'");
    if (!disk.mounted() || !bound.mounted())
        GTEST_SKIP() << disk.reason() << bound.reason();
    writeTree(backup + "/archive",
              TreeFolder{{{"2019", TreeFolder{{{"tax.pdf", TreeFile{"t", 1'700'000'000, 0444}}}}}}});
    const std::vector<std::string> diskBefore = describeTree(backup + "/archive");
    const std::vector<std::string> outsideBefore = describeTree(outside);

    const RunOutcome outcome = run();

    // One error for each mount point, with the same text in all three ways.
    EXPECT_EQ(outcome.errors, 2);
    EXPECT_EQ(exitStatusOf(outcome), 1);
    const std::string mounted = "(Code:170 Another volume is mounted here: nothing on it was removed)";
    EXPECT_THAT(reportEvents(), Contains("Error : " + backup + "/archive" + mounted));
    EXPECT_THAT(reportEvents(), Contains("Error : " + backup + "/old/bound" + mounted));
    EXPECT_THAT(reportEvents(), Contains("Delete File : " + backup + "/gone.txt"));
    // No folder goes: archive is a mount point itself and old holds one.
    EXPECT_THAT(reportEvents(), Not(Contains(HasSubstr("Remove Directory"))));
    EXPECT_EQ(describeTree(backup + "/archive"), diskBefore);
    EXPECT_EQ(describeTree(outside), outsideBefore);
    // Moved whole or not at all: the trash takes no folder that holds another volume.
    EXPECT_EQ(entryExists(backup + "/old/stale"), way.trash);
}

INSTANTIATE_TEST_SUITE_P(Ways, RemovalAcrossVolumes,
                         ::testing::Values(RemovalWay{"ForGood", false, false}, RemovalWay{"IntoTheTrash", true, false},
                                           RemovalWay{"EntryByEntry", false, true}),
                         [](const ::testing::TestParamInfo<RemovalWay>& param) {
                             // This becomes part of the test's name, so the names must be unique
                             // and hold no spaces or punctuation.
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tarn::test
