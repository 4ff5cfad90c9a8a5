/*
 * Runs removal, trashing, folder creation and mode changes on real files, links, pipes and mounts
 * in a temporary folder. The tests build a tree, call the file system, then compare both the error
 * code and what is left on disk, because a refusal that had already deleted something would show
 * only there. The mount fixture adds two volumes below the same tree and gives them up in its
 * teardown, while the temporary folder still exists. Cases that depend on mounts or the immutable
 * flag skip themselves where these cannot be had.
 */
#include "platform/posix_file_system.h"
#include "support/scoped_env.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;
using test::TreeLink;

class PosixRemoval : public ::testing::Test {
protected:
    TempDir dir;
    PosixFileSystem fs;
};

TEST_F(PosixRemoval, TreeGoesButLinkTargetsOutsideItStay)
{
    // Without root, emptying `locked` takes write permission that its 0555 does not give, whereas
    // the 0444 of `read-only` is no obstacle: unlinking asks for rights on the folder, not on the
    // file.
    test::writeTree(dir.path(), TreeFolder{{
        {"outside", TreeFolder{{{"precious", TreeFile{"keep me"}}}}},
        {"outside-file", TreeFile{"keep me too"}},
        {"tree", TreeFolder{{
                     {"to-outside", TreeLink{"../outside"}},
                     {"to-file", TreeLink{"../outside-file"}},
                     {"read-only", TreeFile{"r", 1'700'000'000, 0444}},
                     {"locked", TreeFolder{{{"deep", TreeFolder{{{"f", TreeFile{"f", 1'700'000'000, 0400}}}}}}, 0555}},
                     {".hidden", TreeFile{"h"}},
                 }}},
    }});
    ASSERT_EQ(::mkfifo((dir / "tree/fifo").c_str(), 0600), 0);
    const std::vector<std::string> outsideBefore = test::describeTree(dir / "outside");

    ASSERT_TRUE(fs.removeTree(dir / "tree").ok());
    EXPECT_FALSE(test::entryExists(dir / "tree"));
    EXPECT_EQ(test::describeTree(dir / "outside"), outsideBefore);
    EXPECT_EQ(test::readFile(dir / "outside-file"), "keep me too");
}

TEST_F(PosixRemoval, OwnerRemovesItsReadOnlyFoldersWithoutRoot)
{
    // Taking `tree` out of `area` needs write permission on `area`, hence 0777; the chmod after it
    // lets another user pass through the temporary folder.
    test::makeFolder(dir / "area", 0777);
    ::chmod(dir.path().c_str(), 0755);
    // `read-only` cannot be emptied and `closed` cannot even be listed with these bits, so the
    // owner has to widen them first.
    test::writeTree(dir / "area/tree", TreeFolder{{
        {"read-only", TreeFolder{{{"f", TreeFile{"f", 1'700'000'000, 0444}}}, 0555}},
        {"closed", TreeFolder{{{"g", TreeFile{"g"}}, {"sub", TreeFolder{}}}, 0000}},
    }});
    test::writeTree(dir / "area/other", TreeFolder{{{"h", TreeFile{"h"}}}, 0555});
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + (dir / "area/tree") + "'").c_str()), 0);
    const std::string tree = dir / "area/tree";
    const std::string other = dir / "area/other";
    const int status = test::runUnprivileged([&] {
        PosixFileSystem unprivileged;
        const bool ours = unprivileged.removeTree(tree).ok();
        // Somebody else's read-only folder stays as it is.
        const Status theirs = unprivileged.removeTree(other);
        return ours && !theirs.ok() && theirs.error().code == ErrorAccessDenied ? 0 : 1;
    });
    if (status < 0 || status == 99)
        GTEST_SKIP() << "cannot run a process without root here";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(test::entryExists(tree));
    EXPECT_EQ(test::modeOf(other), 0555U);
    EXPECT_EQ(test::readFile(other + "/h"), "h");
}

TEST_F(PosixRemoval, LinkToAFolderIsRemovedAsALink)
{
    test::writeTree(dir.path(), TreeFolder{{
        {"target", TreeFolder{{{"f", TreeFile{"x"}}}}},
        {"link", TreeLink{"target"}},
    }});
    // A trailing separator would make the system follow the link: it must not.
    ASSERT_TRUE(fs.removeTree(dir / "link/").ok());
    EXPECT_FALSE(test::entryExists(dir / "link"));
    EXPECT_EQ(test::readFile(dir / "target/f"), "x");
}

TEST_F(PosixRemoval, TreeStopsAtTheFirstEntryThatCannotGo)
{
    test::writeTree(dir / "tree", TreeFolder{{{"stuck", TreeFolder{{{"f", TreeFile{"x"}}}}}}});
    // Root ignores mode bits but not the immutable flag, so this makes an entry that cannot be
    // unlinked even when the tests run as root.
    if (std::system(("chattr +i '" + (dir / "tree/stuck/f") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not possible here";
    // The flag is cleared before the first assertion, since a fatal one returns at once and would
    // leave a file that cannot be deleted with the temporary folder.
    const Status removed = fs.removeTree(dir / "tree");
    (void)std::system(("chattr -i '" + (dir / "tree/stuck/f") + "'").c_str());
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().code, ErrorAccessDenied);
    EXPECT_TRUE(test::entryExists(dir / "tree/stuck/f"));
}

// ---- a removal never crosses into another volume ----------------------------------------------

class PosixRemovalOfMounts : public PosixRemoval {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount";
        // A volume of its own and a bind mount of a folder outside the tree, both below it.
        test::writeTree(dir.path(), TreeFolder{{
            {"outside", TreeFolder{{{"precious", TreeFile{"p"}}}}},
            {"tree", TreeFolder{{
                         {"a.txt", TreeFile{"a"}},
                         {"disk", TreeFolder{}},
                         {"deep", TreeFolder{{{"bound", TreeFolder{}}, {"b.txt", TreeFile{"b"}}}}},
                     }}},
        }});
        // The two mounts differ in a way that matters: the tmpfs has a device number of its own,
        // the bind mount shows the number of the tree around it. Comparing st_dev would notice the
        // first and miss the second.
        disk.emplace(test::ScopedMount::tmpfs(dir / "tree/disk", "size=1M"));
        bound.emplace(test::ScopedMount::byCommand(
            dir / "tree/deep/bound", "mount --bind '" + (dir / "outside") + "' '" + (dir / "tree/deep/bound") + "'"));
        if (!disk->mounted() || !bound->mounted())
            GTEST_SKIP() << disk->reason() << bound->reason();
        // Written after mounting, so that `archive` lies on the tmpfs and not in the folder hidden
        // beneath it.
        test::writeTree(dir / "tree/disk", TreeFolder{{{"archive", TreeFolder{{{"old", TreeFile{"o"}}}}}}});
    }
    void TearDown() override
    {
        bound.reset();
        disk.reset();
    }

    std::optional<test::ScopedMount> disk;
    std::optional<test::ScopedMount> bound;
};

TEST_F(PosixRemovalOfMounts, TheRestGoesAndNothingOnAnotherVolumeIsTouched)
{
    // A mount point does not end the walk: a.txt and b.txt are gone although the call fails.
    // `deep` has to stay because it still holds `bound`.
    const Status removed = fs.removeTree(dir / "tree");
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().code, ErrorBusy);
    // Only the mount points and the folders that hold them are left.
    EXPECT_EQ(test::folderNames(dir / "tree"), (std::vector<std::string>{"deep", "disk"}));
    EXPECT_EQ(test::folderNames(dir / "tree/deep"), std::vector<std::string>{"bound"});
    EXPECT_EQ(test::readFile(dir / "tree/disk/archive/old"), "o");
    EXPECT_EQ(test::readFile(dir / "outside/precious"), "p");
}

TEST_F(PosixRemovalOfMounts, AMountPointItselfIsNeitherRemovedNorTrashed)
{
    const std::string home = dir / "home";
    test::makeFolder(home);
    // A move that went through by mistake would end up below the test's own folder. XDG_DATA_HOME
    // is unset because it would be preferred to HOME.
    const test::ScopedEnv homeEnv("HOME", home.c_str());
    const test::ScopedEnv dataEnv("XDG_DATA_HOME", nullptr);
    for (const std::string& entry : {dir / "tree/disk", dir / "tree/deep/bound"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(fs.removeTree(entry).error().code, ErrorBusy);
        EXPECT_EQ(fs.moveToTrash(entry).error().code, ErrorBusy);
    }
    // A folder that holds one is not moved either: the other volume would go with it.
    EXPECT_EQ(fs.moveToTrash(dir / "tree/deep").error().code, ErrorBusy);
    EXPECT_EQ(fs.moveToTrash(dir / "tree").error().code, ErrorBusy);
    EXPECT_EQ(test::readFile(dir / "tree/disk/archive/old"), "o");
    EXPECT_EQ(test::readFile(dir / "tree/deep/b.txt"), "b");
    EXPECT_EQ(test::readFile(dir / "outside/precious"), "p");
    // The same trash takes a plain file, which shows that the refusals above are due to the mounts
    // and not to an unusable trash.
    EXPECT_TRUE(fs.moveToTrash(dir / "tree/a.txt").ok());
}

TEST_F(PosixRemoval, SingleEntries)
{
    test::writeTree(dir.path(), TreeFolder{{
        {"file", TreeFile{"x"}},
        {"folder", TreeFolder{}},
        {"full", TreeFolder{{{"f", TreeFile{"x"}}}}},
        {"link", TreeLink{"folder"}},
    }});
    EXPECT_EQ(fs.removeFile(dir / "folder").error().code, ErrorAccessDenied);
    // The system answers ENOENT to this call and the next; the code depends on whether the last
    // name or a folder before it is missing.
    EXPECT_EQ(fs.removeFile(dir / "missing").error().code, ErrorFileNotFound);
    EXPECT_EQ(fs.removeFile(dir / "none/missing").error().code, ErrorPathNotFound);
    EXPECT_EQ(fs.removeFolder(dir / "full").error().code, ErrorDirNotEmpty);
    EXPECT_EQ(fs.removeFolder(dir / "file").error().code, ErrorDirectory);
    EXPECT_EQ(fs.removeTree(dir / "missing").error().code, ErrorFileNotFound);
    // The link goes before its folder, so the next check can tell that unlinking it did not touch
    // the target.
    EXPECT_TRUE(fs.removeFile(dir / "link").ok());
    EXPECT_TRUE(test::entryExists(dir / "folder"));
    EXPECT_TRUE(fs.removeFile(dir / "file").ok());
    EXPECT_TRUE(fs.removeFolder(dir / "folder").ok());
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"full"});
}

TEST(PosixCreateFolder, TakesTheExactModeWhateverTheUmask)
{
    TempDir dir;
    // With this umask a plain mkdir would turn 0775 into 0775 & ~077 = 0700. The mask belongs to
    // the whole process and is put back before the assertions, which could leave the test early.
    const mode_t saved = ::umask(077);
    PosixFileSystem fs;
    const Status made = fs.createFolder(dir / "shared", 0775);
    const Status sticky = fs.createFolder(dir / "sticky", 01777);
    ::umask(saved);
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(sticky.ok());
    EXPECT_EQ(test::modeOf(dir / "shared"), 0775U);
    EXPECT_EQ(test::modeOf(dir / "sticky"), 01777U);
    EXPECT_EQ(fs.createFolder(dir / "shared", 0755).error().code, ErrorAlreadyExists);
    EXPECT_EQ(fs.createFolder(dir / "missing/child", 0755).error().code, ErrorPathNotFound);
}

TEST(PosixSetMode, ChangesEntriesButNeverALinksTarget)
{
    TempDir dir;
    PosixFileSystem fs;
    test::writeTree(dir.path(), TreeFolder{{{"file", TreeFile{"x", 1'700'000'000, 0644}}, {"link", TreeLink{"file"}}}});
    ASSERT_TRUE(fs.setMode(dir / "file", 0400).ok());
    EXPECT_EQ(test::modeOf(dir / "file"), 0400U);
    // A plain chmod follows the link and would give the file 0777; here the call succeeds and the
    // file keeps its 0400.
    ASSERT_TRUE(fs.setMode(dir / "link", 0777).ok());
    EXPECT_EQ(test::modeOf(dir / "file"), 0400U);
    EXPECT_EQ(fs.setMode(dir / "missing", 0644).error().code, ErrorFileNotFound);
}

} // namespace
} // namespace tarn
