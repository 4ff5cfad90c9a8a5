#include "platform/posix_file_system.h"
#include "support/temp_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

namespace tarn {
namespace {

// A listing of kinds alone tells the same kinds as a full one, without the rest.
TEST(PosixListingKinds, GivesTheKindOfEveryEntry)
{
    test::TempDir dir;
    test::writeTree(dir.path(), test::TreeFolder{{{"file", test::TreeFile{"x"}},
                                                  {"folder", test::TreeFolder{}},
                                                  {"link", test::TreeLink{"folder"}}}});
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    PosixFileSystem fs;
    for (const bool kindsOnly : {false, true}) {
        Result<std::unique_ptr<FolderListing>> listing =
            kindsOnly ? fs.listFolderKinds(dir.path()) : fs.listFolder(dir.path());
        ASSERT_TRUE(listing.ok());
        std::map<std::string, EntryKind> kinds;
        ListedEntry entry;
        while (listing.value()->next(entry).ok())
            kinds[std::string(entry.name)] = entry.stat.kind;
        EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"file", EntryKind::File},
                                                             {"folder", EntryKind::Folder},
                                                             {"link", EntryKind::Link},
                                                             {"pipe", EntryKind::Special}}))
            << (kindsOnly ? "kinds only" : "full");
    }
    EXPECT_EQ(fs.listFolderKinds(dir / "missing").error().code, ErrorPathNotFound);
}

} // namespace
} // namespace tarn

namespace tarn {
namespace {

// An entry listed as a file that became something else is refused, never opened as that.
TEST(PosixCopyOfKind, RefusesAnEntryThatIsNoLongerAFile)
{
    test::TempDir dir;
    test::writeFile(dir / "target", "t");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
    test::makeFolder(dir / "out");
    PosixFileSystem fs;
    EXPECT_FALSE(fs.copyFileOfKind(dir / "pipe", dir / "out/pipe", EntryKind::File).ok());
    EXPECT_FALSE(fs.copyFileOfKind(dir / "link", dir / "out/link", EntryKind::File).ok());
    EXPECT_TRUE(test::folderNames(dir / "out").empty());

    test::writeFile(dir / "readonly", "r", 1'700'000'000, 0444);
    ASSERT_TRUE(fs.copyFileOfKind(dir / "readonly", dir / "out/readonly", EntryKind::File).ok());
    EXPECT_EQ(test::modeOf(dir / "out/readonly"), 0444U);
    EXPECT_EQ(test::readFile(dir / "out/readonly"), "r");
}

} // namespace
} // namespace tarn

namespace tarn {
namespace {

// A name that no entry can carry is refused, not cut short to look up another entry.
TEST(PosixLookupIn, RefusesNamesNoEntryCanCarry)
{
    test::TempDir dir;
    test::writeFile(dir / "a", "a");
    PosixFileSystem fs;
    Result<std::unique_ptr<FolderHandle>> folder = fs.openFolder(dir.path());
    ASSERT_TRUE(folder.ok());
    EXPECT_TRUE(fs.lookupIn(*folder.value(), "a").ok());
    EXPECT_EQ(fs.lookupIn(*folder.value(), std::string_view("a\0b", 3)).error().code,
              ErrorFilenameExcedRange);
    EXPECT_EQ(fs.lookupIn(*folder.value(), std::string(300, 'x')).error().code,
              ErrorFilenameExcedRange);
}

} // namespace
} // namespace tarn
