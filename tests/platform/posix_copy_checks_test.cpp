// What a copy checks after the contents: a source that changed meanwhile, a time the backup
// volume cannot hold; and the holes of sparse files.
#include "platform/posix_file_system.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;

std::int64_t allocatedBytes(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

void writeAt(const std::string& path, off_t offset, const std::string& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), offset), static_cast<ssize_t>(data.size()));
    ::close(fd);
}

// A writer that changes the file over and over on a thread of its own until it is stopped,
// having changed it at least once before the constructor returns.
class BusyWriter {
public:
    BusyWriter(const std::string& path, std::function<void(int fd)> change)
    {
        m_fd = ::open(path.c_str(), O_WRONLY);
        change(m_fd);
        m_thread = std::thread([this, change] {
            while (!m_stop.load())
                change(m_fd);
        });
    }
    ~BusyWriter()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    BusyWriter(const BusyWriter&) = delete;
    BusyWriter& operator=(const BusyWriter&) = delete;

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class PosixCopyChecks : public ::testing::Test {
protected:
    void SetUp() override { test::makeFolder(dir / "from"); }
    TempDir dir;
    PosixFileSystem fs;
};

// The copy of a file that is written meanwhile would be a mix of old and new contents, kept for
// good under a time that says it is current. It is discarded instead; the old copy stays.
TEST_F(PosixCopyChecks, FileChangedWhileCopiedIsDiscardedAndTheOldCopyStays)
{
    // A backup on another volume: the contents go through reads and writes, which take a while.
    test::ScopedMount backup = test::ScopedMount::tmpfs(dir / "to", "size=256M");
    if (!backup.mounted())
        GTEST_SKIP() << backup.reason();
    const std::string big(48 * 1024 * 1024, 'm');
    const struct {
        const char* name;
        std::function<void(int)> change;
    } cases[] = {
        {"appended", [](int fd) { (void)::write(fd, "+", 1); }},
        {"rewritten in place", [](int fd) { (void)::pwrite(fd, "m", 1, 4096); }},
        {"rewritten with its time put back",
         [](int fd) {
             (void)::pwrite(fd, "m", 1, 4096);
             const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
             (void)::futimens(fd, times);
         }},
    };
    for (const auto& c : cases) {
        test::writeFile(dir / "from/log", big, 1'600'000'000);
        test::writeFile(dir / "to/log", "the old copy", 1'500'000'000);
        Status copied;
        {
            const BusyWriter writer(dir / "from/log", c.change);
            copied = fs.copyFile(dir / "from/log", dir / "to/log");
        }
        EXPECT_EQ(copied.error().code, ErrorFileChanged) << c.name;
        EXPECT_EQ(test::readFile(dir / "to/log"), "the old copy") << c.name;
        EXPECT_EQ(test::modifiedSeconds(dir / "to/log"), 1'500'000'000) << c.name;
        EXPECT_EQ(test::folderNames(dir / "to"), std::vector<std::string>{"log"}) << c.name;
    }
    // Left alone, the next copy takes it.
    ASSERT_TRUE(fs.copyFile(dir / "from/log", dir / "to/log").ok());
    EXPECT_EQ(test::readFile(dir / "to/log"), test::readFile(dir / "from/log"));
    EXPECT_EQ(describeError(errorFromCode(ErrorFileChanged)), "The file changed while it was copied");
}

// ext4 keeps times up to the year 2446: a master file of the year 2500 cannot have its time
// there. The copy stays, and says so, so that the failure is reported once rather than hidden.
TEST_F(PosixCopyChecks, TimeTheBackupVolumeCannotStoreKeepsTheCopyAndSaysSo)
{
    test::ScopedMount backup = test::ScopedMount::image(dir / "to", dir / "ext4.img",
                                                        "truncate -s 16M %s && mkfs.ext4 -q -F -I 256 %s");
    if (!backup.mounted())
        GTEST_SKIP() << backup.reason();
    // The master on a volume that holds any time (tmpfs); the test folder may be on ext4 itself.
    test::ScopedMount master = test::ScopedMount::tmpfs(dir / "from", "size=1M");
    if (!master.mounted())
        GTEST_SKIP() << master.reason();
    constexpr std::int64_t kYear2500 = 16'725'225'600;
    constexpr std::int64_t kYear2001 = 1'000'000'000;
    test::writeFile(dir / "from/future", "from the future", kYear2500);
    test::writeFile(dir / "to/future", "old copy", kYear2001);
    const Status copied = fs.copyFile(dir / "from/future", dir / "to/future");
    EXPECT_EQ(copied.error().code, ErrorTimeNotStored);
    EXPECT_EQ(test::readFile(dir / "to/future"), "from the future");
    EXPECT_LT(test::modifiedSeconds(dir / "to/future"), kYear2500);
    EXPECT_GT(test::modifiedSeconds(dir / "to/future"), kYear2001);

    // The same for a link, whose own time is set.
    ASSERT_EQ(::symlink("future", (dir / "from/link").c_str()), 0);
    const timespec times[2] = {{kYear2500, 0}, {kYear2500, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "from/link").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(fs.copyFile(dir / "from/link", dir / "to/link").error().code, ErrorTimeNotStored);
    EXPECT_TRUE(test::entryExists(dir / "to/link"));

    // A time the volume holds is no failure.
    test::writeFile(dir / "from/present", "now", kYear2001);
    EXPECT_TRUE(fs.copyFile(dir / "from/present", dir / "to/present").ok());
    for (const std::string& name : test::folderNames(dir / "to"))
        EXPECT_NE(name.front(), '.') << name;
    EXPECT_EQ(describeError(errorFromCode(ErrorTimeNotStored)), "The time cannot be stored on the backup volume");
}

// A file of mostly holes (a disk image, a database) takes on the backup what it takes on the
// master, on one volume (copy_file_range) and across volumes (reads and writes).
TEST_F(PosixCopyChecks, SparseFileStaysSparse)
{
    test::ScopedMount other = test::ScopedMount::tmpfs(dir / "other", "size=128M");
    if (!other.mounted())
        GTEST_SKIP() << other.reason();
    test::makeFolder(dir / "to");
    constexpr off_t kSize = off_t{64} << 20;
    const std::string head(8192, 'h');
    const std::string middle(4096, 'm');
    const std::string tail(100, 't');
    // Data at the start, in the middle, and either a hole or data at the end.
    const std::string endsInHole = dir / "from/ends-in-hole";
    writeAt(endsInHole, 0, head);
    writeAt(endsInHole, kSize / 2, middle);
    ASSERT_EQ(::truncate(endsInHole.c_str(), kSize), 0);
    const std::string endsInData = dir / "from/ends-in-data";
    writeAt(endsInData, kSize / 3, middle);
    writeAt(endsInData, kSize - static_cast<off_t>(tail.size()), tail);
    if (allocatedBytes(endsInHole) > 1024 * 1024)
        GTEST_SKIP() << "the test folder's volume keeps no holes";

    for (const std::string& folder : {dir / "to", dir / "other"}) {
        for (const std::string& name : {std::string("ends-in-hole"), std::string("ends-in-data")}) {
            const std::string from = dir / ("from/" + name);
            const std::string to = folder + "/" + name;
            ASSERT_TRUE(fs.copyFile(from, to).ok()) << to;
            struct stat st {};
            ASSERT_EQ(::stat(to.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, kSize) << to;
            EXPECT_LE(allocatedBytes(to), 1024 * 1024) << to;
            EXPECT_TRUE(test::readFile(to) == test::readFile(from)) << to;
        }
    }
}

// A volume that cannot lengthen a file by truncating it (FAT through fusefat) gets the holes
// written out as zeros.
TEST_F(PosixCopyChecks, SparseFileOntoAVolumeWithoutHolesIsCopiedWhole)
{
    if (std::system("command -v fusefat >/dev/null 2>&1 && command -v mkfs.vfat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "fusefat and mkfs.vfat are needed";
    const std::string image = dir / "fat.img";
    ASSERT_EQ(std::system(("mkfs.vfat -C '" + image + "' 20000 >/dev/null 2>&1").c_str()), 0);
    test::ScopedMount fat =
        test::ScopedMount::byCommand(dir / "fat", "fusefat -o rw+ '" + image + "' '" + (dir / "fat") + "'");
    if (!fat.mounted())
        GTEST_SKIP() << fat.reason();
    constexpr off_t kSize = off_t{3} << 20;
    const std::string from = dir / "from/disk.img";
    writeAt(from, kSize / 3, std::string(5000, 'm'));
    ASSERT_EQ(::truncate(from.c_str(), kSize), 0);
    if (allocatedBytes(from) >= kSize)
        GTEST_SKIP() << "the test folder's volume keeps no holes";

    const std::string to = dir / "fat/DISK.IMG";
    ASSERT_TRUE(fs.copyFile(from, to).ok());
    EXPECT_TRUE(test::readFile(to) == test::readFile(from));
}

} // namespace
} // namespace tarn
