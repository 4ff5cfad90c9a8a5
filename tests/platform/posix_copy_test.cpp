/*
 * Runs real copies inside a temporary tree and checks what arrives: contents, mode, time and link
 * text. Nearly every test also lists the target folder afterwards, because a copy must leave no
 * temporary behind, and a failed one must leave the previous copy as it was. Failures are brought
 * about for real where possible, by a full tmpfs, an immutable folder or a folder swapped by a
 * second thread, and once by an injected error. Tests that need a mount or chattr skip themselves
 * where these are not to be had.
 */
#include "platform/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;

// lstat reads a link's own time, not its target's. If it fails, the zeroed struct gives time 0,
// which matches none of the times expected here.
struct timespec modifiedTime(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mtim;
}

// Sets access and modification time alike, on a link itself rather than its target. A failed
// ASSERT returns only from this helper; the calling test is marked failed but goes on.
void setModifiedTime(const std::string& path, std::int64_t seconds, long nanos)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), nanos}, {static_cast<time_t>(seconds), nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Fills data so that a misplaced or repeated block shows. i * 131 alone repeats every 256 bytes,
// so blocks of 256 KiB would all look the same; i / 977 shifts the pattern along. Byte 0 is 0,
// while byte 262144 is 268 & 0xFF = 12.
std::string patterned(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return data;
}

class PosixCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::makeFolder(dir / "from");
        test::makeFolder(dir / "to");
    }
    TempDir dir;
    PosixFileSystem fs;
};

TEST_F(PosixCopy, FileKeepsContentsModeAndTimeToTheNanosecond)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::uint32_t mode;
    };
    // Sizes around the read/write buffer and copy chunk edges; a set-id mode kept exactly.
    for (const Case c : {Case{"empty", 0, 0644}, Case{"small", 7, 0600}, Case{"buffer-edge", 256 * 1024 + 1, 0755},
                         Case{"larger", 3 * 1024 * 1024 + 17, 04750}, Case{"read-only", 10, 0444}}) {
        const std::string from = dir / (std::string("from/") + c.name);
        const std::string to = dir / (std::string("to/") + c.name);
        test::writeFile(from, patterned(c.size), 0, c.mode);
        // Must follow the writing, which sets the time anew. The owner may do this even to the
        // file of mode 0444.
        setModifiedTime(from, 1'234'567'890, 123'456'789);
        ASSERT_TRUE(fs.copyFile(from, to).ok()) << c.name;
        EXPECT_EQ(test::readFile(to), patterned(c.size)) << c.name;
        EXPECT_EQ(test::modeOf(to), c.mode) << c.name;
        EXPECT_EQ(modifiedTime(to).tv_sec, 1'234'567'890) << c.name;
        // Time kept only to the microsecond would give 123'456'000 here and fail.
        EXPECT_EQ(modifiedTime(to).tv_nsec, 123'456'789) << c.name;
    }
    EXPECT_EQ(test::folderNames(dir / "to"),
              (std::vector<std::string>{"buffer-edge", "empty", "larger", "read-only", "small"}));
}

TEST_F(PosixCopy, ReplacesAReadOnlyTargetAndLeavesNoTemporary)
{
    test::writeFile(dir / "from/doc", "new contents", 1'700'000'100, 0644);
    // Without root a 0444 file cannot be opened for writing, so the copy has to replace the entry,
    // which needs write permission on the folder only.
    test::writeFile(dir / "to/doc", "old", 1'600'000'000, 0444);
    ASSERT_TRUE(fs.copyFile(dir / "from/doc", dir / "to/doc").ok());
    EXPECT_EQ(test::readFile(dir / "to/doc"), "new contents");
    EXPECT_EQ(test::modeOf(dir / "to/doc"), 0644U);
    EXPECT_EQ(test::folderNames(dir / "to"), std::vector<std::string>{"doc"});
}

TEST_F(PosixCopy, NamesPassThroughUnchanged)
{
    // Linux file systems commonly allow 255 bytes in a name. A temporary named by adding even six
    // characters to this one would come to 256 and could not be created.
    const std::string longName(250, 'n');
    for (const std::string& name : std::vector<std::string>{"with blank", "日本語.txt", "why?", ".dot", longName}) {
        test::writeFile(dir / (std::string("from/") + name), name);
        ASSERT_TRUE(fs.copyFile(dir / (std::string("from/") + name), dir / (std::string("to/") + name)).ok()) << name;
        EXPECT_EQ(test::readFile(dir / (std::string("to/") + name)), name);
    }
    EXPECT_EQ(test::folderNames(dir / "to").size(), 5U);
}

TEST_F(PosixCopy, LinkIsCopiedAsALinkWithItsOwnTime)
{
    test::writeFile(dir / "from/target", "t");
    // The target does not exist, so a copy that followed the link would fail instead of passing
    // unnoticed.
    ASSERT_EQ(::symlink("../elsewhere/target", (dir / "from/link").c_str()), 0);
    setModifiedTime(dir / "from/link", 1'500'000'000, 42);
    test::writeFile(dir / "to/link", "a file in the link's place");

    ASSERT_TRUE(fs.copyFile(dir / "from/link", dir / "to/link").ok());
    char target[64] = {};
    // readlink adds no terminating zero; the zeroed buffer with one byte held back supplies it.
    ASSERT_GT(::readlink((dir / "to/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../elsewhere/target");
    EXPECT_EQ(modifiedTime(dir / "to/link").tv_sec, 1'500'000'000);
    EXPECT_EQ(modifiedTime(dir / "to/link").tv_nsec, 42);
    EXPECT_EQ(test::folderNames(dir / "to"), std::vector<std::string>{"link"});
}

TEST_F(PosixCopy, RefusesFoldersAndSpecialFilesWithoutOpeningThem)
{
    // Opening a fifo for reading waits for a writer, and none comes: a copy that opened it would
    // hang this test.
    ASSERT_EQ(::mkfifo((dir / "from/fifo").c_str(), 0644), 0);
    test::makeFolder(dir / "from/folder");
    for (const char* name : {"fifo", "folder"}) {
        const Status copied = fs.copyFile(dir / (std::string("from/") + name), dir / (std::string("to/") + name));
        ASSERT_FALSE(copied.ok()) << name;
        EXPECT_EQ(copied.error().code, ErrorAccessDenied) << name;
    }
    EXPECT_TRUE(test::folderNames(dir / "to").empty());
}

TEST_F(PosixCopy, ExistingFolderAtTheTargetStays)
{
    test::writeFile(dir / "from/name", "file");
    test::makeFolder(dir / "to/name");
    test::writeFile(dir / "to/name/kept", "kept");
    const Status copied = fs.copyFile(dir / "from/name", dir / "to/name");
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(test::readFile(dir / "to/name/kept"), "kept");
    EXPECT_EQ(test::folderNames(dir / "to"), std::vector<std::string>{"name"});
}

TEST_F(PosixCopy, MissingSourceOrTargetFolder)
{
    test::writeFile(dir / "from/f", "x");
    const Status noSource = fs.copyFile(dir / "from/missing", dir / "to/missing");
    EXPECT_EQ(noSource.error().code, ErrorFileNotFound);
    // The kernel reports ENOENT here just as for the missing file above, yet the two must be told
    // apart by their codes.
    const Status noSourceFolder = fs.copyFile(dir / "gone/f", dir / "to/f");
    EXPECT_EQ(noSourceFolder.error().code, ErrorPathNotFound);
    const Status noTargetFolder = fs.copyFile(dir / "from/f", dir / "to/gone/f");
    EXPECT_EQ(noTargetFolder.error().code, ErrorPathNotFound);
}

TEST_F(PosixCopy, ImmutableTargetFolderFailsAndKeepsThePreviousCopy)
{
    test::writeFile(dir / "from/f", "new");
    test::writeFile(dir / "to/f", "old");
    if (std::system(("chattr +i '" + (dir / "to") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not possible here";
    // The flag is taken off again before the first assertion, since a failed ASSERT leaves the
    // test at once and nothing could then be removed from the folder.
    const Status copied = fs.copyFile(dir / "from/f", dir / "to/f");
    (void)std::system(("chattr -i '" + (dir / "to") + "'").c_str());
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().code, ErrorAccessDenied);
    EXPECT_EQ(test::readFile(dir / "to/f"), "old");
    EXPECT_EQ(test::folderNames(dir / "to"), std::vector<std::string>{"f"});
}

// The contract's promise where it matters: a copy that fails half-way, for real, on a full disk.
TEST_F(PosixCopy, DiskFullMidwayKeepsThePreviousBackupAndNoTemporary)
{
    test::ScopedMount small = test::ScopedMount::tmpfs(dir / "small", "size=1M");
    if (!small.mounted())
        GTEST_SKIP() << small.reason();
    test::writeFile(dir / "small/big", "previous backup", 1'600'000'000);
    test::writeFile(dir / "from/big", patterned(2 * 1024 * 1024));

    const Status copied = fs.copyFile(dir / "from/big", dir / "small/big");
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().code, ErrorDiskFull);
    EXPECT_EQ(test::readFile(dir / "small/big"), "previous backup");
    EXPECT_EQ(test::modifiedSeconds(dir / "small/big"), 1'600'000'000);
    EXPECT_EQ(test::folderNames(dir / "small"), std::vector<std::string>{"big"});

    // And across volumes a copy that fits is whole (the in-kernel copy is refused there).
    test::writeFile(dir / "from/fits", patterned(300 * 1024), 1'650'000'000);
    // The volume holds 1 MiB in all, so these 300 KiB fit only if the failed copy gave its space
    // back.
    ASSERT_TRUE(fs.copyFile(dir / "from/fits", dir / "small/fits").ok());
    EXPECT_EQ(test::readFile(dir / "small/fits"), patterned(300 * 1024));
    EXPECT_EQ(test::modifiedSeconds(dir / "small/fits"), 1'650'000'000);
}

TEST_F(PosixCopy, InjectedFailureLeavesTheTargetAsItWas)
{
    test::writeFile(dir / "from/f", "new");
    test::writeFile(dir / "to/f", "old", 1'600'000'000, 0600);
    const std::vector<std::string> before = test::describeTree(dir / "to");
    FaultInjectingFileSystem faulty(fs);
    // Uses the same error as a full disk, but needs no mount, so this runs where the test above is
    // skipped.
    faulty.failCall(FsOperation::CopyFile, dir / "to", 1, errorFromErrno(ENOSPC));
    const Status copied = faulty.copyFile(dir / "from/f", dir / "to/f");
    EXPECT_EQ(copied.error().code, ErrorDiskFull);
    EXPECT_EQ(test::describeTree(dir / "to"), before);
}

// The two folders of a copy are resolved once, when it starts: a target folder swapped for a link
// while the contents are written sends nothing through the link, and the copy ends in the folder
// it began in, with no temporary left anywhere.
TEST_F(PosixCopy, TargetFolderSwappedForALinkMidwayWritesNothingThroughIt)
{
    // On another volume the contents go through reads and writes, long enough to swap meanwhile.
    test::ScopedMount backup = test::ScopedMount::tmpfs(dir / "backup", "size=128M");
    if (!backup.mounted())
        GTEST_SKIP() << backup.reason();
    test::makeFolder(dir / "backup/to");
    test::makeFolder(dir / "elsewhere");
    test::writeFile(dir / "from/f", patterned(48 * 1024 * 1024), 1'650'000'000);
    std::atomic<bool> swapped{false};
    std::atomic<bool> done{false};
    // The copy is under way once a temporary is in the folder, or a file without a name there
    // is open in this process.
    const std::string target = dir / "backup/to/";
    // Looks for both forms a copy in progress can take: an open file without a name, seen only
    // through this process's descriptors, or a named temporary in the folder.
    const auto copyUnderWay = [&target] {
        const auto anyEntry = [](const char* folder, const auto& matches) {
            DIR* open = ::opendir(folder);
            bool found = false;
            for (const dirent* entry; !found && open != nullptr && (entry = ::readdir(open)) != nullptr;)
                found = matches(folder, entry->d_name);
            if (open != nullptr)
                ::closedir(open);
            return found;
        };
        return anyEntry("/proc/self/fd",
                        [&target](const char* folder, const char* name) {
                            char link[PATH_MAX] = {};
                            const std::string path = std::string(folder) + "/" + name;
                            // A descriptor closed since it was listed gives -1 and is passed over.
                            // Because target ends in a slash, an open handle on the folder itself
                            // does not match, only a file within it.
                            return ::readlink(path.c_str(), link, sizeof link - 1) > 0
                                   && std::string_view(link).starts_with(target);
                        })
               || anyEntry(target.c_str(), [](const char*, const char* name) {
                      return std::strncmp(name, ".tw32~", 6) == 0;
                  });
    };
    std::thread swapper([&] {
        while (!done.load() && !swapped.load()) {
            if (copyUnderWay()) {
                // The rename leaves the folder itself unchanged under a new name, so a copy that
                // holds it open goes on in backup/moved, while one that looks the path up again
                // lands in elsewhere.
                swapped = ::rename((dir / "backup/to").c_str(), (dir / "backup/moved").c_str()) == 0
                          && ::symlink((dir / "elsewhere").c_str(), (dir / "backup/to").c_str()) == 0;
            }
        }
    });
    const Status copied = fs.copyFile(dir / "from/f", dir / "backup/to/f");
    // Set before the join, or the swapper would loop for ever when it found no copy to interrupt.
    // The join comes before any return, since destroying a running std::thread ends the process.
    done = true;
    swapper.join();
    if (!swapped)
        GTEST_SKIP() << "the copy ended before the folder could be swapped";
    EXPECT_TRUE(copied.ok());
    EXPECT_TRUE(test::folderNames(dir / "elsewhere").empty());
    EXPECT_EQ(test::folderNames(dir / "backup/moved"), std::vector<std::string>{"f"});
    // Compared inside EXPECT_TRUE so that a mismatch does not print 48 MiB twice.
    EXPECT_TRUE(test::readFile(dir / "backup/moved/f") == patterned(48 * 1024 * 1024));
}

} // namespace
} // namespace tarn
