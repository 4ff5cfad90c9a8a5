/*
 * Runs complete mirror jobs on small trees on disk and checks what the walk over the master does
 * to the backup. A test writes both trees, adjusts the job and program settings, and may arm a
 * forced failure or a hook that changes the disk just before a given file operation. It then calls
 * run() and compares the error count, the report lines and the entries left in the backup.
 * Settings and hooks have to be in place before run(), because the whole job happens inside that
 * call. Back Up is the mode unless a test sets another one.
 */
#include "engine/walk_master.h"
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The two ages used throughout: kOld is 2020-09-13 12:26:40 UTC and kNew is 2023-11-14 22:13:20
// UTC. Changing either one also means changing the times spelled out in the expected report lines
// and tree listings.
constexpr std::int64_t kOld = 1'600'000'000;
constexpr std::int64_t kNew = 1'700'000'000;

class MasterWalk : public JobFixture {
protected:
    // Back Up leaves alone what the master lacks, so a test can put extra entries in the backup
    // without expecting deletions. Leftover temporaries are the exception, as the tests on them
    // show.
    MasterWalk() { job.conditions.MirrorMode = JobMode::BackUp; }

    // Reads program and job at the time of the call, so a test can run once, change a condition
    // and run again on the same trees.
    RunOutcome run() { return RunMirrorJob(program, job, master, backup, 0); }
};

TEST_F(MasterWalk, CopiesNewNewerHiddenAndFoldersAndSkipsPassedOverNames)
{
    // One entry for each decision of the walk: absent from the backup, newer, older, same time, a
    // name outside ASCII, a question mark, a leading dot and a subfolder. The modes 0640 and 0750
    // differ from the 644 the other files get, so a copy that ignored the master's mode would
    // show.
    writeTree(master, TreeFolder{{
        {"new.txt", TreeFile{"new", kNew, 0640}},
        {"newer.txt", TreeFile{"master", kNew}},
        {"older.txt", TreeFile{"master-old", kOld}},
        {"same.txt", TreeFile{"same", kNew}},
        {"データ 1.txt", TreeFile{"日本語", kNew}},
        {"what?.txt", TreeFile{"q", kNew}},
        {".profile", TreeFile{"dot", kNew}},
        {"sub", TreeFolder{{{"deep.txt", TreeFile{"deep", kNew}}}, 0750}},
    }});
    // Only newer.txt is behind its master here. older.txt is ahead of it and same.txt is level, so
    // both must stay as they are and give no report line.
    writeTree(backup, TreeFolder{{
        {"newer.txt", TreeFile{"backup", kOld}},
        {"older.txt", TreeFile{"backup-new", kNew}},
        {"same.txt", TreeFile{"same", kNew}},
    }});

    const RunOutcome outcome = run();

    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.errors, 0);
    // An update line gives the backup's time first and the master's second. 1,600,000,000 is
    // 12:26:40 UTC but is expected as 21:26:40, so the text holds only with a local zone nine
    // hours ahead of UTC. The hour has no leading zero, as in 7:13:20.
    EXPECT_THAT(reportEvents(),
                UnorderedElementsAre(
                    "New File : " + backup + "/new.txt",
                    "New File : " + backup + "/.profile",
                    "UpDate File : " + backup + "/newer.txt  20/09/13 21:26:40 -> 23/11/15 7:13:20",
                    "New File : " + backup + "/データ 1.txt",
                    "New File : " + backup + "/what?.txt",
                    "Make Directory : " + backup + "/sub",
                    "New File : " + backup + "/sub/deep.txt"));
    // ElementsAre also fixes the order, which is by byte: the dot sorts before letters, and the
    // Japanese name comes last because its UTF-8 bytes are above ASCII. Folder lines carry a mode
    // but no time.
    EXPECT_THAT(describeTree(backup),
                ElementsAre(".profile mode=644 mtime=1700000000 file=dot",
                            "new.txt mode=640 mtime=1700000000 file=new",
                            "newer.txt mode=644 mtime=1700000000 file=master",
                            "older.txt mode=644 mtime=1700000000 file=backup-new",
                            "same.txt mode=644 mtime=1700000000 file=same",
                            "sub mode=750 folder",
                            "sub/deep.txt mode=644 mtime=1700000000 file=deep",
                            "what?.txt mode=644 mtime=1700000000 file=q",
                            "データ 1.txt mode=644 mtime=1700000000 file=日本語"));
}

// A recycle bin is a volume's, at its top; a swap file is the entry of that very name. The same
// letters anywhere else are the user's data.
TEST_F(MasterWalk, OnlyAVolumeTopsRecycleBinsAndSwapFilesByTheirOwnNameArePassedOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs as the master";
    // Mounting a tmpfs on the master makes that folder the top of a volume, which is the condition
    // for passing over recycle bins. The tree has to be written after the mount, or the mount
    // would hide it.
    ScopedMount mount = ScopedMount::tmpfs(master, "size=4M");
    if (!mount.mounted())
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // Pairs each special name with a lookalike. RECYCLED and Recycler at the top are passed over,
    // while the same letters under src are copied, whether folder or file. pagefile.system-notes
    // merely begins like a swap file and is copied, but win386.swp is skipped even below the top.
    // Letter case makes no difference to these matches.
    writeTree(master, TreeFolder{{
        {"RECYCLED", TreeFolder{{{"junk", TreeFile{"j", kNew}}}}},
        {"Recycler", TreeFile{"x", kNew}},
        {"PageFile.Sys", TreeFile{"p", kNew}},
        {"src", TreeFolder{{{"recycler", TreeFolder{{{"Adapter.java", TreeFile{"a", kNew}}}}},
                            {"RECYCLED", TreeFile{"r", kNew}}}}},
        {"docs", TreeFolder{{{"pagefile.system-notes", TreeFolder{{{"plan.odt", TreeFile{"o", kNew}}}}}}}},
        {"sys", TreeFolder{{{"win386.swp", TreeFile{"s", kNew}}}}},
    }});
    EXPECT_EQ(run().errors, 0);
    // The recycle bins are absent from this list because they are passed over without a report
    // line, while a skipped swap file gets one.
    EXPECT_THAT(reportEvents(),
                UnorderedElementsAre("Skipped : " + backup + "/PageFile.Sys",
                                     "Make Directory : " + backup + "/src",
                                     "Make Directory : " + backup + "/src/recycler",
                                     "New File : " + backup + "/src/recycler/Adapter.java",
                                     "New File : " + backup + "/src/RECYCLED",
                                     "Make Directory : " + backup + "/docs",
                                     "Make Directory : " + backup + "/docs/pagefile.system-notes",
                                     "New File : " + backup + "/docs/pagefile.system-notes/plan.odt",
                                     "Make Directory : " + backup + "/sys",
                                     "Skipped : " + backup + "/sys/win386.swp"));
    // RECYCLED, Recycler and PageFile.Sys must be missing here: this is the check that silence
    // about the bins did not mean they were copied.
    EXPECT_THAT(folderNames(backup), ElementsAre("docs", "src", "sys"));
    EXPECT_EQ(readFile(backup + "/src/recycler/Adapter.java"), "a");
    EXPECT_EQ(readFile(backup + "/docs/pagefile.system-notes/plan.odt"), "o");
    EXPECT_THAT(folderNames(backup + "/sys"), IsEmpty());
}

TEST_F(MasterWalk, AllFilesAndSizeCopyOnlyWhenAsked)
{
    // Each file gives one reason to copy that is off at first. older.txt is behind its backup, and
    // sized.txt has the same time as its backup but four bytes against five.
    writeTree(master, TreeFolder{{{"older.txt", TreeFile{"old", kOld}},
                                  {"sized.txt", TreeFile{"four", kNew}}}});
    writeTree(backup, TreeFolder{{{"older.txt", TreeFile{"new", kNew}},
                                  {"sized.txt", TreeFile{"fives", kNew}}}});
    // With neither condition set, time alone decides, and a size that differs at equal times goes
    // unnoticed. The empty report is the baseline for the second run.
    run();
    EXPECT_THAT(reportEvents(), IsEmpty());

    job.conditions.AllFiles = Selection::AllFiles;
    job.conditions.CheckSize = true;
    run();
    // Each line names the condition that caused the copy and goes from the backup's value to the
    // master's, which is why the times run backwards and the size falls from 5 to 4.
    EXPECT_THAT(reportEvents(),
                UnorderedElementsAre(
                    "All Files : " + backup + "/older.txt  23/11/15 7:13:20 -> 20/09/13 21:26:40",
                    "Size : " + backup + "/sized.txt  5byte -> 4byte"));
    EXPECT_EQ(readFile(backup + "/older.txt"), "old");
    EXPECT_EQ(readFile(backup + "/sized.txt"), "four");
}

TEST_F(MasterWalk, ChildDirOffCopiesOnlyTheTopFiles)
{
    job.conditions.ChildDir = false;
    writeTree(master, TreeFolder{{{"top.txt", TreeFile{"t"}},
                                  {"sub", TreeFolder{{{"below.txt", TreeFile{"b"}}}}}}});
    run();
    // sub must not exist at all: with ChildDir off the folder is not created empty either.
    EXPECT_THAT(folderNames(backup), ElementsAre("top.txt"));
}

TEST_F(MasterWalk, LinksAreCopiedAsLinksAndSpecialFilesAreSkipped)
{
    // Three links that would go wrong if followed or resolved in different ways: one to a sibling
    // file, one to itself, which can never be resolved, and one to a folder outside the master
    // whose contents must not be pulled in.
    writeTree(master, TreeFolder{{{"target.txt", TreeFile{"t"}},
                                  {"link", TreeLink{"target.txt"}},
                                  {"loop", TreeLink{"loop"}},
                                  {"outside", TreeLink{"/etc"}}}});
    // A pipe has no contents to copy, and opening one for reading normally blocks until a writer
    // appears, so the walk has to recognise it by kind.
    ASSERT_EQ(::mkfifo((master + "/pipe").c_str(), 0644), 0);

    const RunOutcome outcome = run();

    EXPECT_EQ(outcome.errors, 0);
    // The skipped pipe is reported under its master path, unlike a skipped swap file, which is
    // reported under its backup path.
    EXPECT_THAT(reportEvents(), ::testing::Contains("Skipped : " + master + "/pipe"));
    EXPECT_FALSE(entryExists(backup + "/pipe"));
    char target[64] = {};
    // readlink adds no terminator. The zeroed buffer and the one byte held back from its size make
    // target a valid string for the comparison below.
    ASSERT_GT(::readlink((backup + "/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "target.txt");
    EXPECT_TRUE(entryExists(backup + "/loop"));
    struct stat st {};
    // lstat looks at the link itself; stat would follow it to /etc and report a folder.
    ASSERT_EQ(::lstat((backup + "/outside").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(MasterWalk, MissingMasterGivesOneScanErrorAndRemovesNothing)
{
    // Mirroring is the mode that removes what the master lacks. An absent master read as an empty
    // one would therefore wipe the backup, and keep.txt is there to show that it does not.
    job.conditions.MirrorMode = JobMode::Mirroring;
    writeTree(backup, TreeFolder{{{"keep.txt", TreeFile{"k"}}}});
    const RunOutcome outcome = RunMirrorJob(program, job, dir / "absent", backup, 0);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(),
                ElementsAre("Scan Error : " + dir / "absent"
                            + "(Scanning Error on Master Disk Code : 3)"));
    EXPECT_TRUE(entryExists(backup + "/keep.txt"));
}

TEST_F(MasterWalk, UnreadableSubfolderIsOneScanErrorAndTheWalkGoesOn)
{
    writeTree(master, TreeFolder{{{"a", TreeFolder{{{"x", TreeFile{"x"}}}}},
                                  {"b.txt", TreeFile{"b"}}}});
    // Only the listing of a fails; its entry in the master's own listing is intact. b.txt comes
    // after it by name, so its arrival in the backup shows that the walk carried on. EACCES
    // appears in the report as code 5.
    fs.failCall(FsOperation::ListFolder, master + "/a", 0, errorFromErrno(EACCES));
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), ::testing::Contains("Scan Error : " + master
                                                    + "/a(Scanning Error on Master Disk Code : 5)"));
    EXPECT_EQ(readFile(backup + "/b.txt"), "b");
}

TEST_F(MasterWalk, FailedCopyKeepsThePreviousBackupAndCountsOneError)
{
    writeTree(master, TreeFolder{{{"big.txt", TreeFile{"new contents", kNew}},
                                  {"other.txt", TreeFile{"o", kNew}}}});
    writeTree(backup, TreeFolder{{{"big.txt", TreeFile{"old", kOld}}}});
    // big.txt is newer in the master, so its copy is attempted and then fails for lack of space,
    // which the report gives as code 112.
    fs.failCall(FsOperation::CopyFile, master + "/big.txt", 1, errorFromErrno(ENOSPC));

    const RunOutcome outcome = run();

    EXPECT_EQ(outcome.errors, 1);
    const std::vector<std::string> events = reportEvents();
    // The two events are the error for big.txt and the copy of other.txt. Stopping here on another
    // count keeps the later checks from judging a report of the wrong shape.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_THAT(events, ::testing::Contains(::testing::StartsWith(
                            "Error : " + backup + "/big.txt(Code:112 ")));
    EXPECT_EQ(readFile(backup + "/big.txt"), "old");
    EXPECT_EQ(readFile(backup + "/other.txt"), "o");
    // Exactly these two names, so the failed copy left no temporary file beside the old backup.
    EXPECT_THAT(folderNames(backup), ElementsAre("big.txt", "other.txt"));
}

TEST_F(MasterWalk, FileVanishingBeforeItsCopyIsOneError)
{
    writeTree(master, TreeFolder{{{"gone.txt", TreeFile{"g"}}}});
    // The hook runs just before the copy, when the walk has already listed gone.txt and decided to
    // copy it. Deleting the file any earlier would merely make it absent from the listing, with no
    // error.
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        if (operation == FsOperation::CopyFile && path == master + "/gone.txt")
            ::unlink(path.c_str());
    };
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), ElementsAre(::testing::StartsWith(
                                    "Error : " + backup + "/gone.txt(Code:2 ")));
    // Nothing may be created under the final name or a temporary one when the source cannot be
    // opened.
    EXPECT_THAT(folderNames(backup), IsEmpty());
}

TEST_F(MasterWalk, BackUpWritesNothingToAnEntryOfAnotherKind)
{
    // A file or a link where the master has a folder, a folder or a link where it has a file:
    // one Error line each, and nothing is written to it or, through it, anywhere else.
    const std::string outside = dir / "outside";
    // This file is older than the master's viaLink/a, so a walk that went through the link would
    // see an update to make and overwrite it. Its contents are checked after the run.
    writeTree(outside, TreeFolder{{{"a", TreeFile{"outside a", 1'600'000'000}}}});
    writeTree(master, TreeFolder{{
        {"x", TreeFolder{{{"a", TreeFile{"a"}}, {"b", TreeFile{"b"}}}}},
        {"viaLink", TreeFolder{{{"a", TreeFile{"master a", 1'700'000'000}}}}},
        {"file", TreeFile{"f"}},
        {"fileOverLink", TreeFile{"l"}},
    }});
    writeTree(backup, TreeFolder{{
        {"x", TreeFile{"a file"}},
        {"viaLink", TreeLink{outside}},
        {"file", TreeFolder{{{"keep", TreeFile{"k"}}}}},
        {"fileOverLink", TreeLink{outside + "/a"}},
    }});
    const RunOutcome outcome = run();
    // One error for each mismatched entry, not for each file below it: x holds two files in the
    // master, yet it counts once because the walk does not go into it.
    EXPECT_EQ(outcome.errors, 4);
    EXPECT_THAT(reportEvents(), UnorderedElementsAre(
        "Error : " + backup + "/x(The backup holds a file here, the master a folder: nothing was written to it)",
        "Error : " + backup + "/viaLink(The backup holds a link here, the master a folder: nothing was written to it)",
        "Error : " + backup + "/file(The backup holds a folder here, the master a file: nothing was written to it)",
        "Error : " + backup + "/fileOverLink(The backup holds a link here, the master a file: nothing was written to it)"));
    EXPECT_EQ(readFile(backup + "/x"), "a file");
    EXPECT_EQ(readFile(outside + "/a"), "outside a");
    EXPECT_TRUE(entryExists(backup + "/file/keep"));
}

TEST_F(MasterWalk, OneEntryThatCannotBeLookedUpIsOneErrorAndTheListingGoesOn)
{
    writeTree(master, TreeFolder{{{"a", TreeFile{"a"}}, {"b", TreeFile{"b"}}, {"c", TreeFile{"c"}},
                                  {"d", TreeFile{"d"}}}});
    makeFolder(backup);
    // The listing of the master succeeds but the lookup of b within it fails. c and d follow b by
    // name, so they show that one bad entry does not cut the listing short.
    fs.failCall(FsOperation::ListEntryLookup, master + "/b", 0, errorFromErrno(EIO));
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), Contains(StartsWith("Error : " + master + "/b(Code:1117 ")));
    EXPECT_THAT(folderNames(backup), ElementsAre("a", "c", "d"));
}

TEST_F(MasterWalk, BackUpRemovesTheLeftoversOfAKilledRunAndNothingElse)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}}}}}});
    // Only names with two numbers joined by a hyphen after the prefix count as leftovers.
    // .tw32~notes shares the prefix but has no such numbers, so it belongs to the user and stays.
    writeTree(backup, TreeFolder{{
        {".tw32~2147483001-3", TreeFile{"half a copy"}},
        {".tw32~notes", TreeFile{"the user's"}},
        {"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}, {".tw32~2147483002-1", TreeFile{"half"}}}}},
    }});
    // The backup folder has its master's time already; the removal in it changes that time.
    const timespec folderTime[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    // Set after both trees are written, since creating entries in a folder changes its time.
    // UTIME_OMIT leaves the access time alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, (master + "/sub").c_str(), folderTime, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (backup + "/sub").c_str(), folderTime, 0), 0);
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_THAT(reportEvents(), UnorderedElementsAre("Delete File : " + backup + "/.tw32~2147483001-3",
                                                     "Delete File : " + backup + "/sub/.tw32~2147483002-1"));
    EXPECT_THAT(folderNames(backup), ElementsAre(".tw32~notes", "sub"));
    EXPECT_THAT(folderNames(backup + "/sub"), ElementsAre("f"));
    // f is already up to date, so nothing is copied into sub and the removal alone disturbs its
    // time. The run has to put the master's time back after deleting, or this would show the time
    // of the test.
    EXPECT_EQ(modifiedSeconds(backup + "/sub"), 1'600'000'000);
}

TEST_F(MasterWalk, BackUpFindsTheLeftoversInWhatTheSurveyReadOfTheBackup)
{
    // sub exists on both sides and needs one new file, while fresh exists only in the master.
    // Together they cover a folder the survey has read and one the walk creates itself.
    writeTree(master, TreeFolder{{
        {"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}, {"g", TreeFile{"g", kNew}}}}},
        {"fresh", TreeFolder{{{"h", TreeFile{"h", kNew}}}}},
    }});
    writeTree(backup, TreeFolder{{
        {".tw32~2147483001-3", TreeFile{"half a copy"}},
        {"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}, {".tw32~2147483002-1", TreeFile{"half"}}}}},
    }});
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_THAT(reportEvents(), UnorderedElementsAre("Delete File : " + backup + "/.tw32~2147483001-3",
                                                     "Delete File : " + backup + "/sub/.tw32~2147483002-1",
                                                     "New File : " + backup + "/sub/g",
                                                     "Make Directory : " + backup + "/fresh",
                                                     "New File : " + backup + "/fresh/h"));
    // The survey lists the two folders the backup had; the walk lists none of them again, nor
    // the folder it made.
    EXPECT_EQ(fs.callCount(FsOperation::ListFolder, backup), 2);
    EXPECT_THAT(folderNames(backup + "/sub"), ElementsAre("f", "g"));
}

TEST_F(MasterWalk, ALinkSwappedInDuringTheRunTakesNoCopyElsewhere)
{
    const std::string outside = dir / "outside";
    writeTree(outside, TreeFolder{{{"f", TreeFile{"precious", kOld}}}});
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"master", kNew}}}}}}});
    writeTree(backup, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"backup", kOld}}}}}}});
    // Just before the copy, the backup's folder becomes a link to a folder outside.
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        // The survey has seen a real folder by now, so only a check at the copy itself can notice
        // the swap. The rename has to come first, because symlink fails on a name that is taken.
        if (operation == FsOperation::CopyFile && path == master + "/sub/f") {
            ::rename((backup + "/sub").c_str(), (dir / "moved").c_str());
            ::symlink(outside.c_str(), (backup + "/sub").c_str());
        }
    };
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(readFile(outside + "/f"), "precious");
    // The outside folder must not gain a temporary file either; checking only that f is unchanged
    // would miss a copy that was started there and abandoned.
    EXPECT_THAT(folderNames(outside), ElementsAre("f"));
}

TEST_F(MasterWalk, FolderThatCannotBeCreatedIsOneError)
{
    // sub is empty so that the failed creation is the only possible error. With a file in it, the
    // copy below would fail as well and raise the count.
    writeTree(master, TreeFolder{{{"sub", TreeFolder{}}}});
    fs.failCall(FsOperation::CreateFolder, backup + "/sub", 1, errorFromErrno(EACCES));
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), ::testing::Contains("Error : " + backup
                                                    + "/sub(Code:5 Couldn't Create Directory )"));
}

// Another run on the same backup makes the folder between this run's survey and its create.
TEST_F(MasterWalk, AFolderMadeMeanwhileIsUsedAndWhatItHoldsIsLookedUp)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"a", TreeFile{"a", kNew}},
                                                      {"b", TreeFile{"b", kNew}}}}}}});
    makeFolder(backup);
    // The survey found no sub, so the run goes on to create it and meets the one written here. Its
    // a has the master's time, so a run that assumed a new folder to be empty would copy it again.
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        if (operation == FsOperation::CreateFolder && path == backup + "/sub")
            writeTree(backup + "/sub", TreeFolder{{{"a", TreeFile{"a", kNew}}}});
    };
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 0);
    // No Make Directory line, because this run did not make the folder, and no line for a, because
    // it was looked up and found current.
    EXPECT_THAT(reportEvents(), ElementsAre("New File : " + backup + "/sub/b"));
    EXPECT_THAT(folderNames(backup + "/sub"), ElementsAre("a", "b"));
}

TEST_F(MasterWalk, AFileOrALinkMadeMeanwhileWhereTheFolderGoesIsStillAnError)
{
    const std::string outside = dir / "outside";
    makeFolder(outside);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "file");
        writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"a", TreeFile{"a", kNew}}}}}}});
        // The previous pass left a file named sub, so the backup is rebuilt for the second one.
        // remove_all deletes a link itself and does not enter its target.
        std::filesystem::remove_all(backup);
        makeFolder(backup);
        fs.beforeCall = [&](FsOperation operation, const std::string& path) {
            // The hook is called for other operations and paths too; the early return confines the
            // planted entry to the moment before sub is created.
            if (operation != FsOperation::CreateFolder || path != backup + "/sub")
                return;
            if (link)
                ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
            else
                writeFile(path, "a file");
        };
        const RunOutcome outcome = run();
        // The copy below it fails too, and nothing reaches the link's target.
        EXPECT_EQ(outcome.errors, 2) << ::testing::PrintToString(reportEvents());
        // A folder already there is accepted, but a file or a link gives this error, so the run
        // must look at what holds the name and not just at the fact that creation failed.
        EXPECT_THAT(reportEvents(), Contains("Error : " + backup
                                             + "/sub(Code:183 Couldn't Create Directory )"));
        EXPECT_THAT(folderNames(outside), IsEmpty());
    }
}

TEST_F(MasterWalk, WindowsNamesWithLostCharactersAndSwapFilesAreSkipped)
{
    // The platform setting is what makes the question mark count as a lost character: with the
    // default setting what?.txt is copied like any other name.
    program.Platform = PlatformFamily::Windows95;
    writeTree(master, TreeFolder{{{"lost?.txt", TreeFile{"q"}}, {"WIN386.SWP", TreeFile{"s", kNew}}}});
    writeTree(backup, TreeFolder{{{"WIN386.SWP", TreeFile{"s", kOld}}}});
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_THAT(reportEvents(),
                UnorderedElementsAre(
                    "Skipped : " + master + "/lost?.txt",
                    "Skipped : " + backup + "/WIN386.SWP  20/09/13 21:26:40 -> 23/11/15 7:13:20"));
    EXPECT_EQ(readFile(backup + "/WIN386.SWP"), "s");
    // Both copies of the swap file contain the same letter, so the contents alone could not reveal
    // a copy. The time, still the old one, does.
    EXPECT_EQ(modifiedSeconds(backup + "/WIN386.SWP"), kOld);
}

TEST_F(MasterWalk, LegacyCopyReplacesAReadOnlyBackupFile)
{
    program.LegacyCopy = true;
    writeTree(master, TreeFolder{{{"ro.txt", TreeFile{"new", kNew, 0644}}}});
    // Mode 0444 stops an ordinary user from opening the file for writing, so the copy has to get
    // past that. Afterwards the file has the master's 0644, not the mode it had before.
    writeTree(backup, TreeFolder{{{"ro.txt", TreeFile{"old", kOld, 0444}}}});
    EXPECT_EQ(run().errors, 0);
    EXPECT_EQ(readFile(backup + "/ro.txt"), "new");
    EXPECT_EQ(modeOf(backup + "/ro.txt"), 0644U);
}

TEST_F(MasterWalk, StopDuringTheWalkEndsItAndTheReportSaysSo)
{
    TreeFolder tree;
    for (int i = 0; i < 50; ++i)
        tree.entries.emplace("f" + std::to_string(i), TreeFile{"x"});
    writeTree(master, tree);
    // Stop a few copies into the walk.
    int copies = 0;
    // The request is raised before the fifth copy starts, so some files are already in the backup
    // and many are still to come. copies is captured by reference and outlives the run, as the
    // hook needs.
    fs.beforeCall = [&](FsOperation operation, const std::string&) {
        if (operation == FsOperation::CopyFile && ++copies == 5)
            program.StopRequested = true;
    };
    run();
    // The bounds are loose on purpose: they hold whether or not the fifth copy is finished after
    // the stop is requested.
    EXPECT_LT(folderNames(backup).size(), 50U);
    EXPECT_GT(folderNames(backup).size(), 0U);
    const std::vector<std::string> lines = reportLines();
    // Guards the index below: with fewer than three lines, the unsigned subtraction would wrap
    // round to a huge position.
    ASSERT_GE(lines.size(), 3U);
    EXPECT_THAT(lines[lines.size() - 3], ::testing::StartsWith("Stopped in the working : "));
}

} // namespace
} // namespace tarn::test

namespace tarn::test {
namespace {

// When clocks go back, 02:30 comes twice; the later of the two must still count as newer.
TEST_F(MasterWalk, TheRepeatedHourCannotHideANewerMasterFile)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    constexpr std::int64_t firstHalfPastTwo = 1'792'888'200;   // 2026-10-25 00:30 UTC, CEST
    // One hour later in real time but the same 2:30 on a Berlin clock, since the clocks go back
    // from 3:00 to 2:00 in between.
    constexpr std::int64_t secondHalfPastTwo = firstHalfPastTwo + 3600;  // 01:30 UTC, CET
    writeTree(master, TreeFolder{{{"f.txt", TreeFile{"later", secondHalfPastTwo}}}});
    writeTree(backup, TreeFolder{{{"f.txt", TreeFile{"earlier", firstHalfPastTwo}}}});
    run();
    // Both times print alike, so the report line itself cannot show which is newer. The update
    // happens because the comparison sees the 3600 seconds between them, which local clock times
    // would lose.
    EXPECT_THAT(reportEvents(), ElementsAre("UpDate File : " + backup
                                            + "/f.txt  26/10/25 2:30:00 -> 26/10/25 2:30:00"));
    EXPECT_EQ(readFile(backup + "/f.txt"), "later");
}

} // namespace
} // namespace tarn::test
