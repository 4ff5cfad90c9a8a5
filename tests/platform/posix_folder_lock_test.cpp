// The lock of a folder: one holder at a time, its file gone once released, a killed holder's
// file taken over, nothing but a regular file of its own used.
#include "platform/own_temporaries.h"
#include "platform/posix_file_system.h"
#include "support/temp_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::entryExists;
using test::TempDir;

TEST(PosixFolderLock, OneHolderAtATimeAndNoFileLeftBehind)
{
    TempDir dir;
    PosixFileSystem fs;
    const std::string file = dir / std::string(kBackupLockName);
    Result<std::unique_ptr<FolderLock>> first = fs.lockFolder(dir.path());
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(entryExists(file));
    const Result<std::unique_ptr<FolderLock>> second = fs.lockFolder(dir.path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, ErrorSharingViolation);
    first.value().reset();
    EXPECT_FALSE(entryExists(file));

    // A killed holder's file is taken over.
    test::writeFile(file, "");
    Result<std::unique_ptr<FolderLock>> third = fs.lockFolder(dir.path());
    ASSERT_TRUE(third.ok());
    third.value().reset();
    EXPECT_FALSE(entryExists(file));
}

TEST(PosixFolderLock, RefusesWhatIsNoFileOfItsOwn)
{
    TempDir dir;
    PosixFileSystem fs;
    const std::string file = dir / std::string(kBackupLockName);
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), file.c_str()), 0);
    EXPECT_FALSE(fs.lockFolder(dir.path()).ok());
    EXPECT_FALSE(entryExists(dir / "elsewhere"));
    ::unlink(file.c_str());
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    EXPECT_FALSE(fs.lockFolder(dir.path()).ok());   // and not waited on
    const Result<std::unique_ptr<FolderLock>> missing = fs.lockFolder(dir / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorPathNotFound);
}

} // namespace
} // namespace tarn
