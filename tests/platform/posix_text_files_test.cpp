/*
 * Runs the reading, replacing, searching and testing of text files on real entries of several
 * kinds: a regular file, links, a folder, a pipe. The fixture lays out the same entries for each
 * test. The replacement tests look at the names left in the folder as well as at the contents,
 * because a failed write must leave neither a changed file nor a temporary one. The last test puts
 * a fault-injecting layer in front of the same file system and checks that an injected error takes
 * the place of the real call.
 */
#include "platform/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;
using test::TreeLink;

class PosixTextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Line ends, a NUL and the explicit length go together: 4 + 2 + 3 + 1 + 4 + 1 = 15 bytes.
        // Built from the bare literal, the string would stop at the NUL after 9 bytes, and a read
        // that cuts text there would go unnoticed.
        test::writeTree(dir.path(), TreeFolder{{
            {"a.twc", TreeFile{std::string("line\r\nnul\0byte\n", 15)}},
            {"link.twc", TreeLink{"a.twc"}},
            {"dangling.twc", TreeLink{"none"}},
            {"sub.twc", TreeFolder{}},
        }});
        ASSERT_EQ(::mkfifo((dir / "fifo.twc").c_str(), 0600), 0);
    }
    TempDir dir;
    PosixFileSystem fs;
};

// ---- reading ----

struct ReadCase {
    const char* name;
    const char* path;      // below the test folder
    std::uint32_t code;    // 0: read
};

// Found by GoogleTest through the argument's type; without it a failing case is shown as raw
// bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class PosixReadText : public PosixTextFiles, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PosixReadText, GivesTheWholeFileOrTheContractsError)
{
    const ReadCase& c = GetParam();
    const Result<std::string> read = fs.readTextFile(dir / c.path);
    if (c.code == 0) {
        ASSERT_TRUE(read.ok()) << read.error().code;
        EXPECT_EQ(read.value(), std::string("line\r\nnul\0byte\n", 15));
    } else {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, c.code);
    }
}

// File or path not found turns on which part is missing. `none/a.twc` and `a.twc/x` fail at a part
// that should be a folder; `dangling.twc` lies in a folder that exists, so its absent target
// counts as a missing file.
INSTANTIATE_TEST_SUITE_P(Cases, PosixReadText,
                         ::testing::Values(ReadCase{"FileBytesUnchanged", "a.twc", 0},
                                           ReadCase{"LinkReadsItsTarget", "link.twc", 0},
                                           ReadCase{"Missing", "none.twc", ErrorFileNotFound},
                                           ReadCase{"DanglingLink", "dangling.twc", ErrorFileNotFound},
                                           ReadCase{"FolderMissing", "none/a.twc", ErrorPathNotFound},
                                           ReadCase{"ParentIsAFile", "a.twc/x", ErrorPathNotFound},
                                           ReadCase{"Folder", "sub.twc", ErrorAccessDenied},
                                           // Never opened: opening it would wait for a writer.
                                           ReadCase{"Fifo", "fifo.twc", ErrorAccessDenied}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PosixTextFiles, UnreadableFileIsAccessDenied)
{
    // The folder is opened to other users and the file is not, so the refusal comes from the
    // file's own 0600.
    test::writeFile(dir / "closed.twc", "x", 1'700'000'000, 0600);
    ::chmod(dir.path().c_str(), 0755);
    const std::string closed = dir / "closed.twc";
    const int status = test::runUnprivileged([&] {
        PosixFileSystem unprivileged;
        const Result<std::string> read = unprivileged.readTextFile(closed);
        return !read.ok() && read.error().code == ErrorAccessDenied ? 0 : 1;
    });
    if (status < 0 || status == 99)
        GTEST_SKIP() << "cannot run a process without root here";
    EXPECT_EQ(status, 0);
}

// ---- replacing ----

TEST_F(PosixTextFiles, ReplaceCreatesOrReplacesWholeKeepingTheBitsAndNoTemporary)
{
    ASSERT_TRUE(fs.replaceTextFile(dir / "new.twc", "first\r\n").ok());
    EXPECT_EQ(test::readFile(dir / "new.twc"), "first\r\n");

    ::chmod((dir / "new.twc").c_str(), 0600);
    ASSERT_TRUE(fs.replaceTextFile(dir / "new.twc", "second").ok());
    EXPECT_EQ(test::readFile(dir / "new.twc"), "second");
    // The replacement takes over the 0600 set on the earlier file; a newly created one would
    // otherwise have the default bits.
    EXPECT_EQ(test::modeOf(dir / "new.twc") & 07777, 0600U);

    ASSERT_TRUE(fs.replaceTextFile(dir / "new.twc", "").ok());
    EXPECT_EQ(test::readFile(dir / "new.twc"), "");

    // A link in the file's place is replaced; what it pointed at is not touched.
    ASSERT_TRUE(fs.replaceTextFile(dir / "link.twc", "own").ok());
    EXPECT_EQ(test::readFile(dir / "link.twc"), "own");
    // Reading `own` back would succeed through a link as well; this tells that the link itself is
    // gone.
    EXPECT_TRUE(fs.isOrdinaryFile(dir / "link.twc"));
    EXPECT_EQ(test::readFile(dir / "a.twc"), std::string("line\r\nnul\0byte\n", 15));

    const std::vector<std::string> names = test::folderNames(dir.path());
    // rfind with position 0 can match only at the start, so it tests for the prefix of the
    // temporary names.
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind(".tw32~", 0) == 0; }));
}

TEST_F(PosixTextFiles, ReplaceFailuresLeaveTheEarlierFile)
{
    EXPECT_EQ(fs.replaceTextFile(dir / "none/x.twc", "x").error().code, ErrorPathNotFound);
    // A folder in the file's place stays a folder.
    EXPECT_EQ(fs.replaceTextFile(dir / "sub.twc", "x").error().code, ErrorAccessDenied);
    EXPECT_EQ(test::folderNames(dir / "sub.twc"), std::vector<std::string>{});
    // The whole listing is compared, so a temporary file left by either failed call would show.
    EXPECT_EQ(test::folderNames(dir.path()),
              (std::vector<std::string>{"a.twc", "dangling.twc", "fifo.twc", "link.twc", "sub.twc"}));
}

TEST_F(PosixTextFiles, DiskFullKeepsTheEarlierFileAndNoTemporary)
{
    test::ScopedMount small = test::ScopedMount::tmpfs(dir / "small", "size=1M");
    if (!small.mounted())
        GTEST_SKIP() << small.reason();
    test::writeFile(dir / "small/TwcSet.txt", "a.twc\r\n\r\n");
    // 2 MiB cannot fit on a volume of 1 MiB, so the volume runs out of room for the new text while
    // the earlier file is still there.
    const Status replaced = fs.replaceTextFile(dir / "small/TwcSet.txt", std::string(2 * 1024 * 1024, 'x'));
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error().code, ErrorDiskFull);
    EXPECT_EQ(test::readFile(dir / "small/TwcSet.txt"), "a.twc\r\n\r\n");
    EXPECT_EQ(test::folderNames(dir / "small"), std::vector<std::string>{"TwcSet.txt"});
}

TEST_F(PosixTextFiles, ReadOnlyFolderRefusesTheReplacement)
{
    test::makeFolder(dir / "ro");
    test::writeFile(dir / "ro/a.twc", "old");
    const std::string ro = dir / "ro";
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(ro.c_str(), 0555);
    const int status = test::runUnprivileged([&] {
        PosixFileSystem unprivileged;
        // The file's own bits do not matter here: replacing an entry changes its folder, and 0555
        // forbids that.
        const Status replaced = unprivileged.replaceTextFile(ro + "/a.twc", "new");
        return !replaced.ok() && replaced.error().code == ErrorAccessDenied ? 0 : 1;
    });
    ::chmod(ro.c_str(), 0755);
    if (status < 0 || status == 99)
        GTEST_SKIP() << "cannot run a process without root here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::readFile(ro + "/a.twc"), "old");
    EXPECT_EQ(test::folderNames(ro), std::vector<std::string>{"a.twc"});
}

// ---- searching and testing ----

TEST_F(PosixTextFiles, SuffixSearchGivesRegularFilesOnlyIgnoringLetterCase)
{
    // Near misses of the suffix: `.twc` is nothing but the suffix and counts, `d.twc.bak` has it
    // in the middle, `etwc` lacks the dot. `f.twc` points at a matching regular file and is still
    // left out.
    test::writeTree(dir / "app", TreeFolder{{
        {"b.twc", TreeFile{}},
        {"A.TWC", TreeFile{}},
        {"c.Twc", TreeFile{}},
        {".twc", TreeFile{}},
        {"d.twc.bak", TreeFile{}},
        {"etwc", TreeFile{}},
        {"f.twc", TreeLink{"b.twc"}},
        {"g.twc", TreeFolder{}},
    }});
    ASSERT_EQ(::mkfifo((dir / "app/h.twc").c_str(), 0600), 0);
    Result<std::vector<std::string>> found = fs.listNamesWithSuffix(dir / "app", ".twc");
    ASSERT_TRUE(found.ok());
    std::vector<std::string> names = found.value();
    // A folder is listed in no fixed order. Sorted by bytes, the dot comes before capitals and
    // capitals before small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".twc", "A.TWC", "b.twc", "c.Twc"}));

    EXPECT_EQ(fs.listNamesWithSuffix(dir / "none", ".twc").error().code, ErrorPathNotFound);
    EXPECT_EQ(fs.listNamesWithSuffix(dir / "a.twc", ".twc").error().code, ErrorPathNotFound);
}

TEST_F(PosixTextFiles, OrdinaryFileIsARegularFileItself)
{
    EXPECT_TRUE(fs.isOrdinaryFile(dir / "a.twc"));
    for (const char* other : {"link.twc", "dangling.twc", "sub.twc", "fifo.twc", "none.twc", "none/a.twc"})
        EXPECT_FALSE(fs.isOrdinaryFile(dir / other)) << other;
}

TEST_F(PosixTextFiles, InjectedFaultsChangeNothing)
{
    FaultInjectingFileSystem faulty(fs);
    faulty.failCall(FsOperation::ReplaceTextFile, dir / "a.twc", 1, errorFromErrno(ENOSPC));
    faulty.failCall(FsOperation::ReadTextFile, dir / "a.twc", 1, errorFromErrno(EIO));
    faulty.failCall(FsOperation::ListNamesWithSuffix, dir.path(), 1, errorFromErrno(EACCES));
    // A bool has no room for an error code; the injected fault reaches the caller as false.
    faulty.failCall(FsOperation::IsOrdinaryFile, dir / "a.twc", 1, errorFromErrno(EIO));
    // The read further down finds the original bytes, so this failed replacement did not get to
    // the disk.
    EXPECT_EQ(faulty.replaceTextFile(dir / "a.twc", "new").error().code, ErrorDiskFull);
    EXPECT_EQ(faulty.readTextFile(dir / "a.twc").error().code, ErrorIoDevice);
    EXPECT_EQ(faulty.listNamesWithSuffix(dir.path(), ".twc").error().code, ErrorAccessDenied);
    EXPECT_FALSE(faulty.isOrdinaryFile(dir / "a.twc"));
    // Each fault was for the first call only.
    EXPECT_EQ(faulty.readTextFile(dir / "a.twc").value(), std::string("line\r\nnul\0byte\n", 15));
    EXPECT_TRUE(faulty.isOrdinaryFile(dir / "a.twc"));
    // Counted below the folder: the read that failed and the one that succeeded make 2.
    EXPECT_EQ(faulty.callCount(FsOperation::ReadTextFile, dir.path()), 2);
}

} // namespace
} // namespace tarn
