/*
 * Checks which trash an entry goes to, what its info file records, and that the entry stays put
 * when no trash can take it. On the home volume that is the trash below HOME or XDG_DATA_HOME;
 * elsewhere it is a folder at the top of the volume, `.Trash/$uid` if usable and `.Trash-$uid`
 * otherwise. The fixture points HOME at a temporary folder before a test moves anything, so the
 * tests depend on the environment of the whole process. Other volumes are made with tmpfs and bind
 * mounts, and such tests skip where mounting is not possible.
 */
#include "platform/freedesktop_trash.h"
#include "platform/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/scoped_env.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;

using test::ScopedEnv;

// "YYYY-MM-DDThh:mm:ss" and the line's end.
bool isDeletionDate(const std::string& text)
{
    // Here `d` stands for a digit and other characters for themselves. Only the form is checked:
    // `2024-99-99T00:00:00` and a line end would pass.
    const std::string form = "dddd-dd-ddTdd:dd:dd\n";
    if (text.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i])
            return false;
    }
    return true;
}

std::string uid()
{
    return std::to_string(::getuid());
}

class PosixTrash : public ::testing::Test {
protected:
    TempDir home;   // on the same volume as `dir`: its trash is the home trash
    TempDir dir;
    ScopedEnv homeVariable{"HOME", home.path().c_str()};
    // Unset, or a value from outside would be preferred to HOME and send entries to a real trash.
    ScopedEnv dataHome{"XDG_DATA_HOME", nullptr};
    PosixFileSystem fs;

    std::string homeTrash() const { return home / ".local/share/Trash"; }
};

TEST_F(PosixTrash, EntryOnTheHomeVolumeGoesToTheHomeTrashWithItsInfo)
{
    test::writeTree(dir / "backup", TreeFolder{{
        {"old report.txt", TreeFile{"old"}},
        {"日本", TreeFolder{{{"f", TreeFile{"x"}}}}},
    }});
    ASSERT_TRUE(fs.moveToTrash(dir / "backup/old report.txt").ok());
    ASSERT_TRUE(fs.moveToTrash(dir / "backup/日本").ok());

    EXPECT_TRUE(test::folderNames(dir / "backup").empty());
    EXPECT_EQ(test::readFile(homeTrash() + "/files/old report.txt"), "old");
    EXPECT_EQ(test::readFile(homeTrash() + "/files/日本/f"), "x");
    EXPECT_EQ(test::modeOf(homeTrash()), 0700U);
    EXPECT_EQ(test::modeOf(homeTrash() + "/files"), 0700U);

    const std::string info = test::readFile(homeTrash() + "/info/old report.txt.trashinfo");
    // The expectation is built with the library's own encoder, which alone would not show a wrong
    // encoding; the literal `%20` and `%E6%97%A5` checks below do.
    const std::string expectedPath = posix::percentEncodePath(dir / "backup/old report.txt");
    const std::string head = "[Trash Info]\nPath=" + expectedPath + "\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head) << info;
    // The assertion before guarantees that info is at least as long as head; otherwise substr
    // could throw here.
    EXPECT_TRUE(isDeletionDate(info.substr(head.size()))) << info;
    EXPECT_NE(expectedPath.find("/old%20report.txt"), std::string::npos);
    EXPECT_NE(test::readFile(homeTrash() + "/info/日本.trashinfo").find("/%E6%97%A5%E6%9C%AC\n"), std::string::npos);
}

TEST_F(PosixTrash, SameNameTwiceGetsAFreeName)
{
    // Round 0 gets `again`, round 1 `again.2` and round 2 `again.3`; earlier entries keep their
    // names, so the last text is found under the highest number.
    for (int round = 0; round < 3; ++round) {
        test::writeFile(dir / "again", "round " + std::to_string(round));
        ASSERT_TRUE(fs.moveToTrash(dir / "again").ok());
    }
    // One entry already in files/ without its info file must not be replaced either.
    test::writeFile(homeTrash() + "/files/orphan", "earlier");
    test::writeFile(dir / "orphan", "later");
    // `orphan.trashinfo` is free in info/, so looking there alone would pick the taken name. The
    // entry ends as `orphan.2` in both folders, and no info file for `orphan` is left from the
    // attempt.
    ASSERT_TRUE(fs.moveToTrash(dir / "orphan").ok());

    EXPECT_EQ(test::folderNames(homeTrash() + "/files"),
              (std::vector<std::string>{"again", "again.2", "again.3", "orphan", "orphan.2"}));
    EXPECT_EQ(test::readFile(homeTrash() + "/files/again.3"), "round 2");
    EXPECT_EQ(test::readFile(homeTrash() + "/files/orphan"), "earlier");
    EXPECT_EQ(test::folderNames(homeTrash() + "/info"),
              (std::vector<std::string>{"again.2.trashinfo", "again.3.trashinfo", "again.trashinfo",
                                        "orphan.2.trashinfo"}));
}

TEST_F(PosixTrash, UnusableTrashKeepsTheEntry)
{
    test::makeFolder(home / ".local/share");
    test::writeFile(homeTrash(), "a file where the trash should be");
    test::writeFile(dir / "keep", "still here");
    const Status trashed = fs.moveToTrash(dir / "keep");
    ASSERT_FALSE(trashed.ok());
    EXPECT_EQ(test::readFile(dir / "keep"), "still here");

    EXPECT_EQ(fs.moveToTrash(dir / "missing").error().code, ErrorFileNotFound);
}

TEST_F(PosixTrash, InjectedFailureKeepsTheEntry)
{
    test::writeFile(dir / "keep", "still here");
    FaultInjectingFileSystem faulty(fs);
    faulty.failCall(FsOperation::MoveToTrash, dir.path(), 0, errorFromErrno(EXDEV));
    EXPECT_EQ(faulty.moveToTrash(dir / "keep").error().code, ErrorNotSameDevice);
    EXPECT_EQ(test::readFile(dir / "keep"), "still here");
}

TEST_F(PosixTrash, OtherVolumeUsesItsTopdirTrashWithRelativePaths)
{
    test::ScopedMount volume = test::ScopedMount::tmpfs(dir / "volume", "size=4M");
    if (!volume.mounted())
        GTEST_SKIP() << volume.reason();
    test::writeTree(dir / "volume/backup", TreeFolder{{{"gone.txt", TreeFile{"g"}}}});
    ASSERT_TRUE(fs.moveToTrash(dir / "volume/backup/gone.txt").ok());
    const std::string trash = dir / ("volume/.Trash-" + uid());
    EXPECT_EQ(test::readFile(trash + "/files/gone.txt"), "g");
    // Relative to the top of the volume, so the record still holds when the volume is mounted
    // elsewhere; the home trash records the absolute path.
    EXPECT_NE(test::readFile(trash + "/info/gone.txt.trashinfo").find("\nPath=backup/gone.txt\n"), std::string::npos);
    EXPECT_FALSE(test::entryExists(homeTrash()));

    // An administrator's sticky .Trash is used first, one folder per user.
    test::makeFolder(dir / "volume/.Trash", 01777);
    test::writeFile(dir / "volume/backup/second", "s");
    ASSERT_TRUE(fs.moveToTrash(dir / "volume/backup/second").ok());
    EXPECT_EQ(test::readFile(dir / ("volume/.Trash/" + uid() + "/files/second")), "s");
}

// ---- a trash that is not made of real folders -----------------------------------------------

// A link in the place of one folder of the trash: the move fails, the entry stays, and nothing
// reaches the folder the link names.
struct LinkedTrashCase {
    const char* name;
    bool onOtherVolume;   // the trash of a tmpfs volume rather than the home trash
    const char* linked;   // below the home's data folder, or below the volume
    const char* made;     // folders made before the link, below the same place
};
void PrintTo(const LinkedTrashCase& c, std::ostream* os) { *os << c.name; }

class PosixTrashLinks : public PosixTrash, public ::testing::WithParamInterface<LinkedTrashCase> {};

TEST_P(PosixTrashLinks, ALinkInPlaceOfATrashFolderMakesTheTrashUnusable)
{
    const LinkedTrashCase& c = GetParam();
    std::optional<test::ScopedMount> volume;
    std::string base = home / ".local/share";
    std::string entryFolder = dir.path();
    if (c.onOtherVolume) {
        volume.emplace(test::ScopedMount::tmpfs(dir / "volume", "size=4M"));
        if (!volume->mounted())
            GTEST_SKIP() << volume->reason();
        base = dir / "volume";
        entryFolder = dir / "volume/backup";
    }
    std::string made = c.made;
    // The user's id is known only at run time. With uid 1000, `.Trash-{uid}/files` becomes
    // `.Trash-1000/files`; 5 is the length of `{uid}`, and the loop ends because the digits put in
    // cannot form the mark again.
    for (std::size_t at = made.find("{uid}"); at != std::string::npos; at = made.find("{uid}"))
        made.replace(at, 5, uid());
    std::string linked = c.linked;
    for (std::size_t at = linked.find("{uid}"); at != std::string::npos; at = linked.find("{uid}"))
        linked.replace(at, 5, uid());
    if (!made.empty())
        test::makeFolder(base + "/" + made, made == ".Trash" ? 01777 : 0700);
    test::makeFolder(base);
    test::makeFolder(entryFolder);
    // On the entry's volume, where a move through the link would succeed.
    const std::string elsewhere = (c.onOtherVolume ? base : dir.path()) + "/elsewhere";
    // A complete trash layout behind the link, so that following it to a trash would find what it
    // needs and succeed. The failure must come from the link being one.
    test::makeFolder(elsewhere + "/files");
    test::makeFolder(elsewhere + "/info");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (base + "/" + linked).c_str()), 0);
    test::writeFile(entryFolder + "/keep", "still here");

    EXPECT_FALSE(fs.moveToTrash(entryFolder + "/keep").ok());
    EXPECT_EQ(test::readFile(entryFolder + "/keep"), "still here");
    EXPECT_TRUE(test::folderNames(elsewhere + "/files").empty());
    EXPECT_TRUE(test::folderNames(elsewhere + "/info").empty());
    // Where the link stands for files/ or info/ itself, a stray entry would land directly in this
    // folder and not in its subfolders.
    EXPECT_EQ(test::folderNames(elsewhere), (std::vector<std::string>{"files", "info"}));
}

// For both kinds of trash the link takes the place of the trash, of its files/ and of its info/.
// In the latter two cases `made` names the real folder that has to hold the link.
INSTANTIATE_TEST_SUITE_P(
    Folders, PosixTrashLinks,
    ::testing::Values(LinkedTrashCase{"HomeTrashItself", false, "Trash", ""},
                      LinkedTrashCase{"HomeFiles", false, "Trash/files", "Trash"},
                      LinkedTrashCase{"HomeInfo", false, "Trash/info", "Trash"},
                      LinkedTrashCase{"VolumeTrashOfTheUser", true, ".Trash-{uid}", ""},
                      LinkedTrashCase{"VolumeFiles", true, ".Trash-{uid}/files", ".Trash-{uid}"},
                      LinkedTrashCase{"VolumeInfo", true, ".Trash-{uid}/info", ".Trash-{uid}"}),
    [](const ::testing::TestParamInfo<LinkedTrashCase>& param) { return std::string(param.param.name); });

// The trash specification's fallback: a shared .Trash that is a link, or whose folder of the user
// is one, is passed over for .Trash-$uid.
TEST_F(PosixTrash, ASharedTrashThroughALinkIsPassedOver)
{
    // Each round mounts a new volume, which goes at the end of the loop body, so the second starts
    // without the `.Trash-$uid` of the first.
    for (const bool userFolderLinked : {false, true}) {
        SCOPED_TRACE(userFolderLinked ? "the folder of the user" : ".Trash");
        test::ScopedMount volume = test::ScopedMount::tmpfs(dir / "volume", "size=4M");
        if (!volume.mounted())
            GTEST_SKIP() << volume.reason();
        // The target gets the sticky 01777 of a proper shared trash, so that its bits give no
        // reason to refuse it; being reached by a link is what rules it out.
        const TempDir elsewhere;
        ::chmod(elsewhere.path().c_str(), 01777);
        if (userFolderLinked) {
            test::makeFolder(dir / "volume/.Trash", 01777);
            ASSERT_EQ(::symlink(elsewhere.path().c_str(), (dir / ("volume/.Trash/" + uid())).c_str()), 0);
        } else {
            ASSERT_EQ(::symlink(elsewhere.path().c_str(), (dir / "volume/.Trash").c_str()), 0);
        }
        test::writeFile(dir / "volume/gone", "g");
        ASSERT_TRUE(fs.moveToTrash(dir / "volume/gone").ok());
        EXPECT_EQ(test::readFile(dir / ("volume/.Trash-" + uid() + "/files/gone")), "g");
        EXPECT_TRUE(test::folderNames(elsewhere.path()).empty());
    }
}

// ---- the home volume through another mount ----------------------------------------------------

TEST_F(PosixTrash, HomeVolumeThroughABindMountUsesTheTrashAtTheTopOfThatMount)
{
    test::makeFolder(dir / "real");
    // The kernel refuses a rename between two mounts with EXDEV even if both show the same file
    // system. Device numbers are equal here, so the home trash looks suitable until the move is
    // tried.
    test::ScopedMount bind =
        test::ScopedMount::byCommand(dir / "bound", "mount --bind " + (dir / "real") + " " + (dir / "bound"));
    if (!bind.mounted())
        GTEST_SKIP() << bind.reason();
    test::writeTree(dir / "bound/backup", TreeFolder{{{"old.txt", TreeFile{"o"}}}});

    ASSERT_TRUE(fs.moveToTrash(dir / "bound/backup/old.txt").ok());
    EXPECT_FALSE(test::entryExists(dir / "bound/backup/old.txt"));
    const std::string trash = dir / ("bound/.Trash-" + uid());
    EXPECT_EQ(test::readFile(trash + "/files/old.txt"), "o");
    EXPECT_NE(test::readFile(trash + "/info/old.txt.trashinfo").find("\nPath=backup/old.txt\n"), std::string::npos);
    // The home trash was tried first and keeps no info file of an entry it did not get.
    EXPECT_TRUE(test::folderNames(homeTrash() + "/info").empty());
}

// ---- no home folder ---------------------------------------------------------------------------

TEST(PosixTrashHome, OnlyAnAbsoluteFolderIsAHome)
{
    const ScopedEnv dataHome{"XDG_DATA_HOME", nullptr};
    // The cast gives the list one type, const char*; nullptr beside string literals would not be
    // deduced.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home", "~"}) {
        const ScopedEnv variable{"HOME", home};
        EXPECT_EQ(posix::homeTrashFolder(), std::nullopt) << (home != nullptr ? home : "unset");
    }
    const ScopedEnv variable{"HOME", "/home/ann"};
    EXPECT_EQ(posix::homeTrashFolder(), "/home/ann/.local/share/Trash");
    // This hides the variable set above while it lives. A relative XDG_DATA_HOME is ignored and
    // HOME decides again; the absolute one below wins over HOME and gets no `.local/share`.
    const ScopedEnv relativeData{"XDG_DATA_HOME", "data"};
    EXPECT_EQ(posix::homeTrashFolder(), "/home/ann/.local/share/Trash");
    const ScopedEnv ownData{"XDG_DATA_HOME", "/data"};
    EXPECT_EQ(posix::homeTrashFolder(), "/data/Trash");
}

TEST(PosixTrashHome, WithoutAHomeNothingIsMadeAtTheRootAndOtherVolumesStillHaveTheirTrash)
{
    const ScopedEnv variable{"HOME", nullptr};
    const ScopedEnv dataHome{"XDG_DATA_HOME", nullptr};
    // With HOME unset, a plain concatenation would give `/.local/share/Trash`. What stood at the
    // root before is noted, so that an entry already on the machine is not blamed on the move.
    const std::string ownTrash = "/.Trash-" + uid();
    const bool hadLocal = test::entryExists("/.local");
    const bool hadOwnTrash = test::entryExists(ownTrash);
    TempDir dir;
    PosixFileSystem fs;

    struct stat root {};
    struct stat here {};
    ASSERT_EQ(::stat("/", &root), 0);
    ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
    test::writeFile(dir / "keep", "still here");
    const Status trashed = fs.moveToTrash(dir / "keep");
    // A refusal is expected only when the temporary folder shares the device of `/`. On a volume
    // of its own, the trash at the top of that volume may take the entry, so nothing is asserted.
    if (here.st_dev == root.st_dev) {
        EXPECT_FALSE(trashed.ok());
        EXPECT_EQ(test::readFile(dir / "keep"), "still here");
    }
    if (!hadLocal) {
        EXPECT_FALSE(test::entryExists("/.local"));
    }
    if (!hadOwnTrash) {
        EXPECT_FALSE(test::entryExists(ownTrash));
    }

    test::ScopedMount volume = test::ScopedMount::tmpfs(dir / "volume", "size=4M");
    if (!volume.mounted())
        GTEST_SKIP() << volume.reason();
    test::writeFile(dir / "volume/gone", "g");
    ASSERT_TRUE(fs.moveToTrash(dir / "volume/gone").ok());
    EXPECT_EQ(test::readFile(dir / ("volume/.Trash-" + uid() + "/files/gone")), "g");
}

TEST(PosixTrashInfo, EncodesEveryByteButTheUnreservedOnes)
{
    // `?` is 0x3F, `%` 0x25 and `#` 0x23; 日 is three bytes in UTF-8 and gives three escapes. The
    // slash stays as the separator. An unescaped `%` could not be told from the start of an
    // escape.
    EXPECT_EQ(posix::percentEncodePath("/a b/c?d%e#f/日"), "/a%20b/c%3Fd%25e%23f/%E6%97%A5");
    EXPECT_EQ(posix::percentEncodePath("/Az09-_.~"), "/Az09-_.~");
}

} // namespace
} // namespace tarn
