#include "platform/tree_read_ahead.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tarn {
namespace {

// The reader only reads: it ends by itself at the end of the tree, waits when it is far enough
// ahead, and ends at once when asked to, however far the walk has got.
TEST(TreeReadAhead, StaysBoundedAndEndsWhenAsked)
{
    test::TempDir dir;
    test::TreeFolder tree;
    for (int i = 0; i < 3000; ++i)
        tree.entries.emplace("f" + std::to_string(i), test::TreeFile{"x"});
    tree.entries.emplace(".hidden", test::TreeFile{"h"});
    test::writeTree(dir / "master", tree);
    test::makeFolder(dir / "backup");
    const std::vector<std::string> before = test::describeTree(dir.path());

    {
        TreeReadAhead ahead(dir / "master", dir / "backup", true);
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
        TreeReadAhead blocked(dir / "master", dir / "backup", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blocked.stop();   // returns although the walk took nothing
    }
    {
        TreeReadAhead missing(dir / "no such folder", dir / "backup", true);
    }
    EXPECT_EQ(test::describeTree(dir.path()), before);
}

} // namespace
} // namespace tarn
