// The lock of a folder: one holder at a time, nothing written into the folder for it, and gone
// with its holder.
#include "platform/posix_file_system.h"
#include "support/temp_tree.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::TempDir;

TEST(PosixFolderLock, OneHolderAtATimeAndNothingInTheFolder)
{
    TempDir dir;
    PosixFileSystem fs;
    Result<std::unique_ptr<FolderLock>> first = fs.lockFolder(dir.path());
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(test::folderNames(dir.path()).empty());
    const Result<std::unique_ptr<FolderLock>> second = fs.lockFolder(dir.path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, ErrorSharingViolation);
    first.value().reset();
    EXPECT_TRUE(fs.lockFolder(dir.path()).ok());

    const Result<std::unique_ptr<FolderLock>> missing = fs.lockFolder(dir / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorPathNotFound);
}

// A holder killed with SIGKILL leaves nothing that holds up the next run.
TEST(PosixFolderLock, GoesWithAKilledHolder)
{
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        PosixFileSystem childFs;
        const Result<std::unique_ptr<FolderLock>> held = childFs.lockFolder(dir.path());
        const char told = held.ok() ? 'y' : 'n';
        (void)!::write(ready[1], &told, 1);
        ::pause();
        ::_exit(0);
    }
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    EXPECT_EQ(told, 'y');
    PosixFileSystem fs;
    EXPECT_FALSE(fs.lockFolder(dir.path()).ok());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs.lockFolder(dir.path()).ok());
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
} // namespace tarn
