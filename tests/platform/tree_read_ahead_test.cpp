#include "platform/tree_read_ahead.h"

#include "platform/entry_stat.h"
#include "platform/folder_walker.h"
#include "platform/path_tree.h"
#include "platform/posix_file_system.h"
#include "platform/thread_start.h"
#include "support/fault_injecting_file_system.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarn {
namespace {

// The two trees of a run, opened as the run opens them: a top that cannot be opened is reached
// by its path.
struct RunTrees {
    RunTrees(FileSystem& fs, const std::string& masterTop, const std::string& backupTop)
        : master(opened(fs, masterTop)), backup(opened(fs, backupTop))
    {
    }
    static std::unique_ptr<ConfinedTree> opened(FileSystem& fs, const std::string& top)
    {
        Result<std::unique_ptr<ConfinedTree>> tree = fs.openTree(top);
        if (tree.ok())
            return std::move(tree.value());
        return std::make_unique<PathTree>(fs, top);
    }
    std::unique_ptr<ConfinedTree> master;
    std::unique_ptr<ConfinedTree> backup;
};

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
        const RunTrees aheadTrees(fs, dir / "master", dir / "backup");
        TreeReadAhead ahead(*aheadTrees.master, *aheadTrees.backup, true);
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
        const RunTrees blockedTrees(fs, dir / "master", dir / "backup");
        TreeReadAhead blocked(*blockedTrees.master, *blockedTrees.backup, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blocked.stop();   // returns although the walk took nothing
    }
    {
        const RunTrees missingTrees(fs, dir / "no such folder", dir / "backup");
        TreeReadAhead missing(*missingTrees.master, *missingTrees.backup, true);
    }
    {
        // No thread to be had: nothing is read ahead, and the walk goes on as before.
        const ThreadStartsRefused limit;
        const RunTrees noneTrees(fs, dir / "master", dir / "backup");
        TreeReadAhead none(*noneTrees.master, *noneTrees.backup, true);
        EXPECT_FALSE(none.readsAhead());
        for (int i = 0; i < 3001; ++i)
            none.entryTaken();
        EXPECT_EQ(none.entriesSeen(), 0);
        none.stop();
    }
    EXPECT_EQ(test::describeTree(dir.path()), before);
}

// Lets the reader go through the whole master and end.
void readThrough(FileSystem& fs, const std::string& master, const std::string& backup, std::int64_t entries)
{
    const RunTrees aheadTrees(fs, master, backup);
    TreeReadAhead ahead(*aheadTrees.master, *aheadTrees.backup, true);
    EXPECT_TRUE(ahead.readsAhead());
    for (std::int64_t i = 0; i < entries; ++i)
        ahead.entryTaken();
    for (int wait = 0; wait < 200 && ahead.entriesSeen() < entries; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ahead.entriesSeen(), entries);
}

// What is read ahead is the run's own rule of what it copies: the reader asks it for each file
// with the file's backup twin (none where the backup has none), whether it reads the folders now
// or goes through listings read before.
TEST(TreeReadAhead, AsksTheRunsRuleAboutEachFileAndItsTwin)
{
    test::TempDir dir;
    test::writeTree(dir / "master", test::TreeFolder{{{"a", test::TreeFile{"1", 100}},
                                                      {"b", test::TreeFile{"22", 200}},
                                                      {"sub", test::TreeFolder{{{"c", test::TreeFile{"333", 300}}}}}}});
    test::writeTree(dir / "backup", test::TreeFolder{{{"a", test::TreeFile{"1111", 101}}, {"sub", test::TreeFolder{}}}});
    // Master size and time, and the twin's (-1 where there is none).
    using Asked = std::pair<std::pair<std::int64_t, std::int64_t>, std::pair<std::int64_t, std::int64_t>>;
    const std::vector<Asked> expected = {{{1, 100}, {4, 101}}, {{2, 200}, {-1, -1}}, {{3, 300}, {-1, -1}}};
    PosixFileSystem posix;
    TreeRequest request;
    request.top = dir / "master";
    const RunTrees trees(posix, dir / "master", dir / "backup");
    const std::unique_ptr<WalkedFolder> keptMaster = readWalkedTree(*trees.master, request, [] { return true; });
    request.top = dir / "backup";
    const std::unique_ptr<WalkedFolder> keptBackup = readWalkedTree(*trees.backup, request, [] { return true; });
    ASSERT_TRUE(keptMaster && keptBackup);
    for (const auto& [kept, backupKept] : {std::pair<const WalkedFolder*, const WalkedFolder*>{nullptr, nullptr},
                                           {keptMaster.get(), nullptr},
                                           {keptMaster.get(), keptBackup.get()}}) {
        std::mutex mutex;
        std::vector<Asked> asked;
        const auto rule = [&](const EntryStat& master, const EntryStat* backup) {
            const std::lock_guard<std::mutex> lock(mutex);
            asked.push_back({{master.size, master.modifiedSeconds},
                             backup != nullptr ? std::pair{backup->size, backup->modifiedSeconds} : std::pair{-1L, -1L}});
            return false;
        };
        const RunTrees aheadTrees(posix, dir / "master", dir / "backup");
        TreeReadAhead ahead(*aheadTrees.master, *aheadTrees.backup, true, kept, backupKept, rule);
        for (int i = 0; i < 4; ++i)
            ahead.entryTaken();
        for (int wait = 0; wait < 1000 && ahead.entriesSeen() < 4; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ahead.stop();
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, expected) << (kept == nullptr ? "read now" : backupKept == nullptr ? "master kept" : "both kept");
    }
}

// The reader takes the names the walk's listing takes: at the top of a volume it goes into none of
// the folders the volume keeps there (trash, lost+found, recycle bins), and counts no entry of
// theirs, so it stays as far ahead of the walk as it is meant to.
TEST(TreeReadAhead, PassesOverWhatTheWalkPassesOverAtAVolumesTop)
{
    test::TempDir dir;
    test::ScopedMount volume = test::ScopedMount::tmpfs(dir / "master", "size=4M");
    if (!volume.mounted())
        GTEST_SKIP() << volume.reason();
    test::writeTree(dir / "master", test::TreeFolder{{{"a", test::TreeFile{"1", 100}},
                                                      {".hidden", test::TreeFile{"22", 200}},
                                                      {"lost+found", test::TreeFolder{{{"l", test::TreeFile{"333"}}}}},
                                                      {".Trash-0", test::TreeFolder{{{"t", test::TreeFile{"4444"}}}}},
                                                      {"RECYCLER", test::TreeFile{"55555"}},
                                                      {".tw32~1-1", test::TreeFile{"666666"}}}});
    test::makeFolder(dir / "backup");
    std::mutex mutex;
    std::vector<std::int64_t> sizesAsked;
    const auto rule = [&](const EntryStat& master, const EntryStat*) {
        const std::lock_guard<std::mutex> lock(mutex);
        sizesAsked.push_back(master.size);
        return false;
    };
    PosixFileSystem posix;
    const RunTrees aheadTrees(posix, dir / "master", dir / "backup");
    TreeReadAhead ahead(*aheadTrees.master, *aheadTrees.backup, true, nullptr, nullptr, rule);
    for (int i = 0; i < 10; ++i)
        ahead.entryTaken();
    for (int wait = 0; wait < 1000 && ahead.entriesSeen() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Time for it to go wrong, where it would.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ahead.stop();
    std::sort(sizesAsked.begin(), sizesAsked.end());
    EXPECT_EQ(sizesAsked, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(ahead.entriesSeen(), 2);
}

void readThrough(const std::string& master, const std::string& backup, std::int64_t entries)
{
    PosixFileSystem fs;
    readThrough(fs, master, backup, entries);
}

// The reader reads through the trees it is given, so a wrapper of their file system sees its calls: counted apart
// from the walk's (they never shift which of the walk's calls a fault hits, nor reach a test's
// beforeCall), and failed where a fault is armed on them, the reader going on with the rest.
TEST(TreeReadAhead, ReadsThroughTheTreesItIsGiven)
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
