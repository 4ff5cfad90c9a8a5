#include "platform/tree_read_ahead.h"

#include "platform/fault_injecting_file_system.h"
#include "platform/posix_file_system.h"
#include "platform/thread_start.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarn {
namespace {

// The reader only reads: it ends by itself at the end of the tree, waits when it is far enough
// ahead, and ends at once when asked to, however far the walk has got.
TEST(TreeReadAhead, StaysBoundedAndEndsWhenAsked)
{
    PosixFileSystem fs;
    test::TempDir dir;
    test::TreeFolder tree;
    for (int i = 0; i < 3000; ++i)
        tree.entries.emplace("f" + std::to_string(i), test::TreeFile{"x"});
    tree.entries.emplace(".hidden", test::TreeFile{"h"});
    test::writeTree(dir / "master", tree);
    test::makeFolder(dir / "backup");
    const std::vector<std::string> before = test::describeTree(dir.path());

    {
        TreeReadAhead ahead(fs, dir / "master", dir / "backup", true);
        // Nobody takes entries: it stops somewhere short of the whole tree.
        for (int wait = 0; wait < 100 && ahead.entriesSeen() < 2048; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_GE(ahead.entriesSeen(), 2048);
        EXPECT_LT(ahead.entriesSeen(), 3001);
        for (int i = 0; i < 3001; ++i)
            ahead.entryTaken();
        for (int wait = 0; wait < 200 && ahead.entriesSeen() < 3001; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ahead.entriesSeen(), 3001);   // a hidden file is an entry as for the walks
    }
    {
        TreeReadAhead blocked(fs, dir / "master", dir / "backup", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blocked.stop();   // returns although the walk took nothing
    }
    {
        TreeReadAhead missing(fs, dir / "no such folder", dir / "backup", true);
    }
    {
        // No thread to be had: nothing is read ahead, and the walk goes on as before.
        const ThreadStartsRefused limit;
        TreeReadAhead none(fs, dir / "master", dir / "backup", true);
        EXPECT_FALSE(none.readsAhead());
        for (int i = 0; i < 3001; ++i)
            none.entryTaken();
        EXPECT_EQ(none.entriesSeen(), 0);
        none.stop();
    }
    EXPECT_EQ(test::describeTree(dir.path()), before);
}

// Lets the reader go through the whole master and end.
void readThrough(TreeOperations& fs, const std::string& master, const std::string& backup, std::int64_t entries)
{
    TreeReadAhead ahead(fs, master, backup, true);
    EXPECT_TRUE(ahead.readsAhead());
    for (std::int64_t i = 0; i < entries; ++i)
        ahead.entryTaken();
    for (int wait = 0; wait < 200 && ahead.entriesSeen() < entries; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ahead.entriesSeen(), entries);
}

void readThrough(const std::string& master, const std::string& backup, std::int64_t entries)
{
    PosixFileSystem fs;
    readThrough(fs, master, backup, entries);
}

// The reader reads through the file system it is given, so a wrapper sees its calls: counted apart
// from the walk's (they never shift which of the walk's calls a fault hits, nor reach a test's
// beforeCall), and failed where a fault is armed on them, the reader going on with the rest.
TEST(TreeReadAhead, ReadsThroughTheFileSystemItIsGiven)
{
    test::TempDir dir;
    test::TreeFolder tree;
    for (int i = 0; i < 20; ++i)
        tree.entries.emplace("f" + std::to_string(i), test::TreeFile{"x"});
    tree.entries.emplace("sub", test::TreeFolder{{{"g", test::TreeFile{"y"}}}});
    test::writeTree(dir / "master", tree);
    test::makeFolder(dir / "backup");
    PosixFileSystem posix;

    FaultInjectingFileSystem seen(posix);
    int walkCalls = 0;
    seen.beforeCall = [&](FsOperation, const std::string&) { ++walkCalls; };
    readThrough(seen, dir / "master", dir / "backup", 22);
    EXPECT_GT(seen.callCount(FsOperation::ReadAhead, dir / "master/sub"), 0);
    EXPECT_GT(seen.callCount(FsOperation::ReadAhead, dir / "backup"), 0);
    EXPECT_EQ(seen.callCount(FsOperation::ListFolder, ""), 0);
    EXPECT_EQ(seen.callCount(FsOperation::LookupIn, ""), 0);
    EXPECT_EQ(walkCalls, 0);

    FaultInjectingFileSystem failing(posix);
    failing.failCall(FsOperation::ReadAhead, dir / "master/sub", 0, errorFromCode(ErrorAccessDenied));
    readThrough(failing, dir / "master", dir / "backup", 21);   // sub's own entry is not read
}

// A lookup on a FUSE volume leaves state behind (FAT through FUSE then answers for a name in other
// letters as if it were there), so on a FUSE backup, at its top or mounted below it, the reader
// looks nothing up. The FUSE program's own log shows every lookup it was asked for.
TEST(TreeReadAhead, LooksNothingUpOnAFuseBackup)
{
    if (std::system("command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null && command -v mountpoint >/dev/null") != 0)
        GTEST_SKIP() << "fusefat, mkfs.vfat and mountpoint are needed";
    test::TempDir dir;
    const std::string image = dir / "fat.img";
    const std::string mounted = dir / "backup/sub";
    const std::string log = dir / "fuse.log";
    ASSERT_EQ(std::system(("mkfs.vfat -C '" + image + "' 20000 >/dev/null 2>&1").c_str()), 0);
    test::makeFolder(dir / "backup");
    test::ScopedMount fat = test::ScopedMount::byCommand(
        mounted, "(fusefat -d -o rw+ '" + image + "' '" + mounted + "' >/dev/null 2>'" + log
                     + "' &); for i in $(seq 50); do mountpoint -q '" + mounted + "' && exit 0; sleep 0.1; done; exit 1");
    if (!fat.mounted())
        GTEST_SKIP() << fat.reason();
    test::TreeFolder files;
    for (int i = 0; i < 20; ++i)
        files.entries.emplace("f" + std::to_string(i), test::TreeFile{"x"});
    test::writeTree(dir / "master/sub", files);
    test::writeTree(mounted, test::TreeFolder{{{"F1", test::TreeFile{"b"}}}});

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::size_t before = test::readFile(log).size();   // what writing the tree asked for
    readThrough(dir / "master/sub", mounted, 20);   // the backup's top on FUSE
    readThrough(dir / "master", dir / "backup", 21);   // a FUSE volume below the backup's top
    const std::string asked = test::readFile(log).substr(before);
    EXPECT_EQ(asked.find("LOOKUP /f"), std::string::npos);
    EXPECT_EQ(asked.find("LOOKUP /F"), std::string::npos);
}

} // namespace
} // namespace tarn
