#include "platform/posix_file_system.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;
using test::TreeLink;

// A tree takes paths relative to its top, and a link inside it takes no call out of it, on the
// way or at the end; the file system's own calls on whole paths reach them as the user gives them.
TEST(PosixConfinement, ALinkInTheTreeTakesNoCallOutOfIt)
{
    TempDir dir;
    PosixFileSystem fs;
    test::writeTree(dir / "outside", TreeFolder{{{"kept", TreeFile{"not ours"}}}});
    test::writeTree(dir / "top", TreeFolder{{{"real", TreeFolder{{{"f", TreeFile{"x"}}}}},
                                             {"linked", TreeLink{dir / "outside"}}}});
    {
        Result<std::unique_ptr<ConfinedTree>> opened = fs.openTree(dir / "top");
        ASSERT_TRUE(opened.ok());
        ConfinedTree& tree = *opened.value();
        EXPECT_EQ(tree.top(), dir / "top");
        EXPECT_EQ(tree.lookup("linked/kept").error().code, ErrorCantResolveFilename);
        EXPECT_EQ(tree.listFolder("linked").error().code, ErrorCantResolveFilename);
        EXPECT_EQ(tree.openFolder("linked").error().code, ErrorCantResolveFilename);
        EXPECT_FALSE(tree.removeFile("linked/kept").ok());
        EXPECT_FALSE(tree.removeTree("linked/kept").ok());
        EXPECT_EQ(tree.setFolderModified("linked", 1, 0).error().code, ErrorCantResolveFilename);
        EXPECT_FALSE(tree.copyFile(tree, "real/f", "linked/copied").ok());
        EXPECT_TRUE(tree.lookup("real/f").ok());
        EXPECT_EQ(tree.lookup("linked").value().kind, EntryKind::Link);
        EXPECT_EQ(tree.lookup("").value().kind, EntryKind::Folder);
        Result<std::unique_ptr<FolderHandle>> real = tree.openFolder("real");
        ASSERT_TRUE(real.ok());
        EXPECT_EQ(real.value()->path(), dir / "top/real");
        EXPECT_EQ(tree.findIn(*real.value(), "f")->size, 1);
        EXPECT_FALSE(tree.findIn(*real.value(), "missing").has_value());
        EXPECT_EQ(tree.lookupIn(*real.value(), "missing").error().code, ErrorFileNotFound);
        // Not above the top either, on the way.
        EXPECT_FALSE(tree.lookup("real/../../outside/kept").ok());
    }
    EXPECT_EQ(test::readFile(dir / "outside/kept"), "not ours");
    EXPECT_FALSE(std::filesystem::exists(dir / "outside/copied"));
    EXPECT_TRUE(fs.lookup(dir / "top/linked/kept").ok());
    EXPECT_TRUE(fs.openFolder(dir / "top/linked").ok());
}

// The tree holds the folder it was opened from: one put in its place meanwhile is not taken for
// it, and a copy goes from one tree into another by the paths relative to their tops.
TEST(PosixConfinement, ATreeHoldsItsTopAndCopiesBetweenTrees)
{
    TempDir dir;
    PosixFileSystem fs;
    test::writeTree(dir / "master", TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"contents"}}}}}}});
    test::makeFolder(dir / "backup");
    Result<std::unique_ptr<ConfinedTree>> master = fs.openTree(dir / "master");
    Result<std::unique_ptr<ConfinedTree>> backup = fs.openTree(dir / "backup/");
    ASSERT_TRUE(master.ok() && backup.ok());
    EXPECT_EQ(backup.value()->top(), dir / "backup");
    ASSERT_TRUE(backup.value()->createFolderLike("sub", *master.value(), "sub").ok());
    ASSERT_TRUE(backup.value()->copyFile(*master.value(), "sub/f", "sub/f").ok());
    EXPECT_EQ(test::readFile(dir / "backup/sub/f"), "contents");

    ASSERT_EQ(std::rename((dir / "backup").c_str(), (dir / "moved").c_str()), 0);
    test::makeFolder(dir / "backup");
    EXPECT_TRUE(backup.value()->lookup("sub/f").ok());
    EXPECT_EQ(backup.value()->removeTree("sub").error().code, ErrorSuccess);
    EXPECT_FALSE(std::filesystem::exists(dir / "moved/sub"));

    EXPECT_EQ(fs.openTree(dir / "missing").error().code, ErrorPathNotFound);
    EXPECT_EQ(fs.openTree(dir / "master/sub/f").error().code, ErrorPathNotFound);
}

} // namespace
} // namespace tarn
