#include "support/fault_injecting_file_system.h"
#include "platform/posix_file_system.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;

class FaultInjecting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // masterplan begins with the same letters as master, to show that a prefix matches whole
        // path parts and not mere text.
        test::writeTree(dir.path(), TreeFolder{{
            {"master", TreeFolder{{{"a", TreeFile{"a"}}, {"b", TreeFile{"b"}}, {"c", TreeFile{"c"}}}}},
            {"masterplan", TreeFolder{{{"a", TreeFile{"a"}}}}},
            {"backup", TreeFolder{}},
        }});
    }
    TempDir dir;
    PosixFileSystem real;
    // Must stay below real, which it wraps: members are built in the order of their declaration.
    FaultInjectingFileSystem fs{real};
};

TEST_F(FaultInjecting, FailsExactlyTheNthCallUnderThePrefix)
{
    fs.failCall(FsOperation::Lookup, dir / "master", 2, errorFromCode(ErrorAccessDenied));
    EXPECT_TRUE(fs.lookup(dir / "masterplan/a").ok());   // a sibling with the same beginning is not under it
    EXPECT_TRUE(fs.lookup(dir / "master/a").ok());
    const Result<EntryStat> second = fs.lookup(dir / "master/b");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, ErrorAccessDenied);
    EXPECT_TRUE(fs.lookup(dir / "master/c").ok());
    EXPECT_TRUE(fs.lookup(dir / "master").ok());
    EXPECT_TRUE(fs.lookupIn(*fs.openFolder(dir / "master").value(), "b").ok());   // another operation

    // Under master the lookups were a, b, c and the folder itself, so 4, with the failed one
    // included. The whole tree adds masterplan/a and gives 5. The lookupIn call has its own count.
    EXPECT_EQ(fs.callCount(FsOperation::Lookup, dir / "master"), 4);
    EXPECT_EQ(fs.callCount(FsOperation::Lookup, dir.path()), 5);
    EXPECT_EQ(fs.callCount(FsOperation::LookupIn, dir / "master/b"), 1);
}

TEST_F(FaultInjecting, NthZeroFailsEveryCallAndFaultsCombine)
{
    fs.failCall(FsOperation::CopyFile, dir / "backup", 0, errorFromErrno(ENOSPC));
    fs.failCall(FsOperation::RemoveFile, dir / "master/c", 1, errorFromErrno(EBUSY));
    for (const char* name : {"a", "b"}) {
        // A copy matches by its target as well as by its source.
        EXPECT_EQ(fs.copyFile(dir / (std::string("master/") + name), dir / (std::string("backup/") + name)).error().code, ErrorDiskFull);
    }
    // An injected failure must not pass the call on, or the files would be there despite the
    // error.
    EXPECT_TRUE(test::folderNames(dir / "backup").empty());
    // Armed for the first call alone, so the same removal succeeds when it is repeated on the next
    // line.
    EXPECT_EQ(fs.removeFile(dir / "master/c").error().code, ErrorSharingViolation);
    EXPECT_TRUE(fs.removeFile(dir / "master/c").ok());
    EXPECT_TRUE(fs.copyFile(dir / "master/a", dir / "masterplan/a2").ok());
}

// The trees it opens are armed and counted as its own calls, by the entries' whole paths; a copy
// from one tree into another matches by either, and a fault leaves the tree beneath untouched.
TEST_F(FaultInjecting, ItsTreesAreArmedByTheWholePathsOfTheirEntries)
{
    Result<std::unique_ptr<ConfinedTree>> master = fs.openTree(dir / "master");
    Result<std::unique_ptr<ConfinedTree>> backup = fs.openTree(dir / "backup");
    ASSERT_TRUE(master.ok() && backup.ok());
    fs.failCall(FsOperation::Lookup, dir / "master/b", 1, errorFromCode(ErrorAccessDenied));
    fs.failCall(FsOperation::CopyFile, dir / "master/a", 0, errorFromErrno(ENOSPC));
    fs.failCall(FsOperation::RemoveFile, dir / "master/c", 0, errorFromErrno(EBUSY));
    fs.failCall(FsOperation::FlushVolume, dir / "backup", 1, errorFromErrno(EIO));
    EXPECT_TRUE(master.value()->lookup("a").ok());
    EXPECT_EQ(master.value()->lookup("b").error().code, ErrorAccessDenied);
    EXPECT_EQ(backup.value()->copyFile(*master.value(), "a", "a").error().code, ErrorDiskFull);
    EXPECT_TRUE(backup.value()->copyFile(*master.value(), "b", "b").ok());
    EXPECT_EQ(master.value()->removeFile("c").error().code, ErrorSharingViolation);
    EXPECT_EQ(backup.value()->flushVolume().error().code, ErrorIoDevice);
    EXPECT_EQ(test::folderNames(dir / "backup"), std::vector<std::string>{"b"});
    EXPECT_EQ(test::readFile(dir / "master/c"), "c");

    EXPECT_EQ(fs.callCount(FsOperation::Lookup, dir / "master"), 2);
    EXPECT_EQ(fs.callCount(FsOperation::CopyFile, dir / "backup"), 2);
    EXPECT_EQ(fs.callCount(FsOperation::CopyFile, dir / "master/b"), 1);
}

TEST_F(FaultInjecting, ListingFailsAtTheChosenFetch)
{
    fs.failCall(FsOperation::ListNext, dir / "master", 2, errorFromErrno(EIO));
    Result<std::unique_ptr<FolderListing>> listing = fs.listFolder(dir / "master");
    ASSERT_TRUE(listing.ok());
    ListedEntry entry;
    EXPECT_TRUE(listing.value()->next(entry).ok());
    EXPECT_EQ(listing.value()->next(entry).error().code, ErrorIoDevice);
    EXPECT_TRUE(listing.value()->next(entry).ok());
    EXPECT_TRUE(listing.value()->next(entry).ok());
    // Five fetches for three entries: the second fails, and the first, third and fourth deliver.
    // The failed fetch therefore uses up no entry, and the end of the listing comes one fetch
    // later than usual.
    EXPECT_EQ(listing.value()->next(entry).error().code, ErrorNoMoreFiles);
}

TEST_F(FaultInjecting, OutputFileFailsOnWriteOrClose)
{
    const std::string report = dir / "report.twr";
    fs.failCall(FsOperation::Write, report, 2, errorFromErrno(ENOSPC));
    fs.failCall(FsOperation::Close, report, 1, errorFromErrno(EIO));
    Result<std::unique_ptr<OutputFile>> file = fs.openAppendExclusive(report);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.value()->write("one\r\n").ok());
    EXPECT_EQ(file.value()->write("two\r\n").error().code, ErrorDiskFull);
    EXPECT_EQ(file.value()->close().error().code, ErrorIoDevice);
    // The refused second write left nothing behind, not even a part of its text.
    EXPECT_EQ(test::readFile(report), "one\r\n");
    // The failed close let the file go.
    EXPECT_TRUE(fs.openAppendExclusive(report).ok());
}

TEST_F(FaultInjecting, HookCanChangeTheTreeBeforeTheCall)
{
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        // For a copy the hook gets the source path, so the real copy then finds no file and
        // reports that itself, without any fault armed.
        if (operation == FsOperation::CopyFile)
            ::unlink(path.c_str());
    };
    const Status copied = fs.copyFile(dir / "master/a", dir / "backup/a");
    EXPECT_EQ(copied.error().code, ErrorFileNotFound);
    EXPECT_TRUE(test::folderNames(dir / "backup").empty());
    EXPECT_EQ(fs.timeGranularitySeconds(dir.path()), 1);
    // Calls are counted even when no fault was armed for their operation.
    EXPECT_EQ(fs.callCount(FsOperation::TimeGranularity, dir.path()), 1);
}

} // namespace
} // namespace tarn
