/*
 * Checks three services of the file system on real files: opening a file for exclusive appending,
 * renaming without replacing, and resolving paths. The append and rename tests pair a call that
 * must succeed with calls that must be refused, then read the files to see that a refusal changed
 * nothing. The resolve tests compare against realpath of the temporary folder, because the path of
 * that folder may itself run through links. One of them changes the current folder of the whole
 * process and has to put it back.
 */
#include "platform/posix_file_system.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;
using test::TreeLink;

TEST(PosixAppend, SecondOpenerIsRefusedWhileTheFirstHoldsTheFile)
{
    TempDir dir;
    PosixFileSystem fs;
    const std::string path = dir / "report.twr";
    test::writeFile(path, "earlier\r\n");
    Result<std::unique_ptr<OutputFile>> first = fs.openAppendExclusive(path);
    ASSERT_TRUE(first.ok());
    // Both opens happen in one process, so the exclusion must hold there too. Classic fcntl record
    // locks would not do, as they never conflict within a process.
    Result<std::unique_ptr<OutputFile>> second = fs.openAppendExclusive(path);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, ErrorSharingViolation);

    ASSERT_TRUE(first.value()->write("line one\r\n").ok());
    ASSERT_TRUE(first.value()->write(std::string(300'000, 'x')).ok());
    ASSERT_TRUE(first.value()->close().ok());
    EXPECT_EQ(test::readFile(path), "earlier\r\nline one\r\n" + std::string(300'000, 'x'));

    // "first" still exists at this point: close() alone, not the end of the object, has to release
    // the file.
    Result<std::unique_ptr<OutputFile>> again = fs.openAppendExclusive(path);
    EXPECT_TRUE(again.ok());
}

TEST(PosixAppend, CreatesMissingFilesAndRefusesWhatIsNoFile)
{
    TempDir dir;
    PosixFileSystem fs;
    Result<std::unique_ptr<OutputFile>> made = fs.openAppendExclusive(dir / "new.twr");
    ASSERT_TRUE(made.ok());
    // Only the owner's read and write bits are compared; the others depend on the umask of the
    // run.
    EXPECT_EQ(test::modeOf(dir / "new.twr") & 0600, 0600U);
    EXPECT_EQ(fs.openAppendExclusive(dir / "none/new.twr").error().code, ErrorPathNotFound);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(fs.openAppendExclusive(dir / "fifo").ok());   // and it did not wait for a reader
    test::makeFolder(dir / "folder");
    EXPECT_EQ(fs.openAppendExclusive(dir / "folder").error().code, ErrorAccessDenied);
}

TEST(PosixAppend, ALinkInTheFilesPlaceIsRefusedAndNothingIsWrittenThroughIt)
{
    TempDir dir;
    PosixFileSystem fs;
    test::writeFile(dir / "outside", "root:x:0:0::/root:/bin/sh\n");
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "report.twr").c_str()), 0);
    // The second link points at nothing. Creating a file through it would make the link's target,
    // which is the case an existing target cannot show.
    ASSERT_EQ(::symlink((dir / "made-through-the-link").c_str(), (dir / "dangling.twr").c_str()), 0);

    for (const char* name : {"report.twr", "dangling.twr"}) {
        const Result<std::unique_ptr<OutputFile>> opened = fs.openAppendExclusive(dir / name);
        ASSERT_FALSE(opened.ok()) << name;
        EXPECT_EQ(opened.error().code, ErrorCantResolveFilename) << name;
    }
    EXPECT_EQ(test::readFile(dir / "outside"), "root:x:0:0::/root:/bin/sh\n");
    EXPECT_FALSE(test::entryExists(dir / "made-through-the-link"));
}

TEST(PosixRename, NeverReplacesAnExistingTarget)
{
    TempDir dir;
    PosixFileSystem fs;
    test::writeFile(dir / "a", "a");
    test::writeFile(dir / "b", "b");
    // A plain POSIX rename would silently replace "b" here, so reading both files afterwards is
    // the real check.
    EXPECT_EQ(fs.renameNoReplace(dir / "a", dir / "b").error().code, ErrorAlreadyExists);
    EXPECT_EQ(test::readFile(dir / "a"), "a");
    EXPECT_EQ(test::readFile(dir / "b"), "b");
    ASSERT_TRUE(fs.renameNoReplace(dir / "a", dir / "c").ok());
    EXPECT_FALSE(test::entryExists(dir / "a"));
    EXPECT_EQ(test::readFile(dir / "c"), "a");
    // "a" moved to "c" just above, so now the source is absent. The next call has a source but no
    // target folder, and gets the other code.
    EXPECT_EQ(fs.renameNoReplace(dir / "a", dir / "d").error().code, ErrorFileNotFound);
    EXPECT_EQ(fs.renameNoReplace(dir / "c", dir / "none/d").error().code, ErrorPathNotFound);
}

// Both strings are appended as they stand to a folder path without a separator in between, so each
// is either empty or begins with a slash.
struct ResolveCase {
    const char* name;
    const char* path;       // below the test folder, "@" for the folder itself
    const char* expected;   // below the resolved test folder
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const ResolveCase& c, std::ostream* out)
{
    *out << c.name;
}


class PosixResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(PosixResolve, FoldsLinksDotsAndNonExistingTails)
{
    TempDir dir;
    test::writeTree(dir.path(), TreeFolder{{
        {"real", TreeFolder{{{"sub", TreeFolder{}}}}},
        {"alias", TreeLink{"real"}},
        {"deep-alias", TreeLink{"real/sub"}},
        {"file", TreeFile{"x"}},
    }});
    // realpath with a buffer of the caller needs room for PATH_MAX bytes.
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
    PosixFileSystem fs;
    const ResolveCase& c = GetParam();
    const std::string expected = std::string(resolved) + c.expected;
    EXPECT_EQ(fs.resolvePath(dir.path() + c.path), expected);
}

// Links are followed before a ".." is applied: "/deep-alias/.." goes to "/real/sub" and then up to
// "/real", where folding the text alone would give the test folder. Past the first name that does
// not exist, only text is left: "/alias/new/../other/./x" becomes "/real", "new" is cancelled by
// "..", "." is dropped, and "/real/other/x" remains.
INSTANTIATE_TEST_SUITE_P(Cases, PosixResolve,
                         ::testing::Values(ResolveCase{"Itself", "", ""},
                                           ResolveCase{"TrailingSeparator", "/real/", "/real"},
                                           ResolveCase{"ManySeparators", "//real///sub//", "/real/sub"},
                                           ResolveCase{"Link", "/alias", "/real"},
                                           ResolveCase{"LinkThenDotDot", "/deep-alias/..", "/real"},
                                           ResolveCase{"DotDot", "/real/sub/../..", ""},
                                           ResolveCase{"Dot", "/./real/.", "/real"},
                                           ResolveCase{"MissingTail", "/alias/new/deeper", "/real/new/deeper"},
                                           ResolveCase{"MissingTailWithDotDot", "/alias/new/../other/./x",
                                                       "/real/other/x"},
                                           ResolveCase{"BelowAFile", "/file/x", "/file/x"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PosixResolveRelative, IsTakenAgainstTheCurrentFolder)
{
    TempDir dir;
    test::makeFolder(dir / "work/sub");
    // The current folder belongs to the whole process. It is saved here and restored before the
    // results are compared, so a failed comparison cannot leave later tests in a folder that is
    // about to go.
    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir((dir / "work").c_str()), 0);
    PosixFileSystem fs;
    const std::string relative = fs.resolvePath("sub/../sub/new");
    // An empty path stands for the current folder.
    const std::string here = fs.resolvePath("");
    ASSERT_EQ(::chdir(saved), 0);
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath((dir / "work").c_str(), resolved), nullptr);
    EXPECT_EQ(relative, std::string(resolved) + "/sub/new");
    EXPECT_EQ(here, resolved);
    EXPECT_EQ(fs.resolvePath("/"), "/");
    // The root is its own parent, so surplus ".." steps stay there.
    EXPECT_EQ(fs.resolvePath("/../.."), "/");
}

} // namespace
} // namespace tarn
