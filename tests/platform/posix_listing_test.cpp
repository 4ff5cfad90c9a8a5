/*
 * Lists folders and looks up single entries, both by path and through an open folder, and checks
 * the kinds, sizes, modes and error codes that come back. Listing tests build a tree, drain the
 * listing into a map with a helper, and look at the entries and at the status that ended it.
 * Lookup tests run a table of cases twice, once by full path and once by folder handle and last
 * name, and require the same answer. Two tests remove things between opening and reading, which
 * fixes what a caller sees when the tree changes underneath.
 */
#include "platform/posix_file_system.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;
using test::TreeLink;

// The result of one whole listing. The map sorts the names, so tests do not depend on the order in
// which the file system returns them.
struct Listed {
    std::map<std::string, EntryStat> entries;
    SystemError end;   // what the last next() gave
};

// Reads until next() fails, for whatever reason. An ordinary end and a broken listing both stop
// the loop, so a test that cares has to compare "end" with ErrorNoMoreFiles.
Listed listAll(FileSystem& fs, const std::string& path)
{
    Listed listed;
    Result<std::unique_ptr<FolderListing>> listing = fs.listFolder(path);
    EXPECT_TRUE(listing.ok()) << path << " gave " << listing.error().code;
    // The EXPECT above only records the failure; without this return the code would go on to use a
    // listing that does not exist.
    if (!listing.ok())
        return listed;
    ListedEntry entry;
    Status status;
    // One entry object is filled again and again, so name and stat are copied into the map before
    // the next call.
    while ((status = listing.value()->next(entry)).ok())
        listed.entries[std::string(entry.name)] = entry.stat;
    listed.end = status.error();
    return listed;
}

class PosixListing : public ::testing::Test {
protected:
    TempDir dir;
    PosixFileSystem fs;
};

TEST_F(PosixListing, EmptyFolderEndsOnTheFirstFetch)
{
    test::makeFolder(dir / "empty");
    const Listed listed = listAll(fs, dir / "empty");
    EXPECT_TRUE(listed.entries.empty());
    // The end is reported as an error code of its own, which sets an empty folder apart from one
    // that could not be opened.
    EXPECT_EQ(listed.end.code, ErrorNoMoreFiles);
}

TEST_F(PosixListing, MissingOrNonFolderPathIsPathNotFound)
{
    test::writeFile(dir / "file", "x");
    // Covers an absent name, an absent parent, a file where a folder is needed, a path below a
    // file, and the empty path. Listing and opening must agree on the one code for all five.
    for (const std::string& path : {dir / "missing", dir / "missing/deeper", dir / "file", dir / "file/x", std::string()}) {
        Result<std::unique_ptr<FolderListing>> listing = fs.listFolder(path);
        ASSERT_FALSE(listing.ok()) << path;
        EXPECT_EQ(listing.error().code, ErrorPathNotFound) << path;
        Result<std::unique_ptr<FolderHandle>> handle = fs.openFolder(path);
        ASSERT_FALSE(handle.ok()) << path;
        EXPECT_EQ(handle.error().code, ErrorPathNotFound) << path;
    }
}

TEST_F(PosixListing, EveryKindIsListedWithoutBeingFollowedOrOpened)
{
    test::writeTree(dir.path(), TreeFolder{{
        {"plain.txt", TreeFile{"12345", 1'600'000'000, 0640}},
        {".hidden", TreeFile{"h"}},
        {"sub", TreeFolder{{{"inner", TreeFile{"i"}}}, 0750}},
        {"to-sub", TreeLink{"sub"}},
        {"loop", TreeLink{"loop"}},
        {"dangling", TreeLink{"nowhere"}},
    }});
    // Opening a FIFO for reading would block: listing it must not.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    const Listed listed = listAll(fs, dir.path());
    EXPECT_EQ(listed.end.code, ErrorNoMoreFiles);
    // Six entries from the tree and the FIFO. A "." or ".." passed on would raise the count.
    ASSERT_EQ(listed.entries.size(), 7U);
    EXPECT_EQ(listed.entries.count("."), 0U);
    EXPECT_EQ(listed.entries.count(".."), 0U);

    const EntryStat& plain = listed.entries.at("plain.txt");
    EXPECT_EQ(plain.kind, EntryKind::File);
    // The five bytes of "12345".
    EXPECT_EQ(plain.size, 5);
    EXPECT_EQ(plain.mode, 0640U);
    EXPECT_EQ(plain.modifiedSeconds, 1'600'000'000);
    EXPECT_EQ(listed.entries.at(".hidden").kind, EntryKind::File);
    EXPECT_EQ(listed.entries.at("sub").kind, EntryKind::Folder);
    EXPECT_EQ(listed.entries.at("sub").mode, 0750U);
    // File systems report sizes of their own for folders, often 4096; the listing is expected to
    // give 0 instead.
    EXPECT_EQ(listed.entries.at("sub").size, 0);
    EXPECT_EQ(listed.entries.at("to-sub").kind, EntryKind::Link);
    // This link points at itself, so following it would fail with a loop error instead of giving a
    // kind.
    EXPECT_EQ(listed.entries.at("loop").kind, EntryKind::Link);
    EXPECT_EQ(listed.entries.at("dangling").kind, EntryKind::Link);
    EXPECT_EQ(listed.entries.at("fifo").kind, EntryKind::Special);
}

TEST_F(PosixListing, NamesPassThroughAsBytes)
{
    // Characters that a shell or another system treats specially, and names beyond ASCII: they
    // have to come back byte for byte.
    const std::vector<std::string> names = {"with blank", "日本語のファイル.txt", "what?", ".leading dot",
                                            "star*", "back\\slash", "\t tab"};
    for (const std::string& name : names)
        test::writeFile(dir / name, name);
    const Listed listed = listAll(fs, dir.path());
    std::vector<std::string> got;
    for (const auto& [name, stat] : listed.entries)
        got.push_back(name);
    // The map hands its names out in the order of std::string, so the expected names are sorted by
    // the same comparison.
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST_F(PosixListing, TopFolderGivenAsLinkIsFollowedButItsEntriesAreNot)
{
    test::writeTree(dir.path(), TreeFolder{{
        {"real", TreeFolder{{{"f", TreeFile{"x"}}, {"l", TreeLink{"f"}}}}},
        {"alias", TreeLink{"real"}},
    }});
    // The path leads through a link to "real", whose two entries must appear. The link "l" inside
    // is still reported as a link, not as the file it points to.
    const Listed listed = listAll(fs, dir / "alias");
    ASSERT_EQ(listed.entries.size(), 2U);
    EXPECT_EQ(listed.entries.at("l").kind, EntryKind::Link);
}

TEST_F(PosixListing, EntryRemovedAfterTheFolderWasReadIsPassedOver)
{
    for (const char* name : {"a", "b", "c", "d"})
        test::writeFile(dir / name, name);
    Result<std::unique_ptr<FolderListing>> listing = fs.listFolder(dir.path());
    ASSERT_TRUE(listing.ok());
    ListedEntry entry;
    ASSERT_TRUE(listing.value()->next(entry).ok());
    // Which name comes first is up to the file system, so it is noted here, as a copy, before the
    // entry is filled again. The other three are then removed.
    const std::string first(entry.name);
    // The names are already read in one batch; the others vanish before their lookup.
    for (const char* name : {"a", "b", "c", "d"}) {
        if (first != name)
            ::unlink((dir / name).c_str());
    }
    // One call has to step over all three vanished names and report the ordinary end; a not-found
    // error for one of them would make a harmless deletion look like a failed listing.
    const Status after = listing.value()->next(entry);
    EXPECT_EQ(after.error().code, ErrorNoMoreFiles);
}

TEST_F(PosixListing, UnreadableFolderIsAccessDenied)
{
    // Mode 0700 shuts out everyone but the owner and root. The folder above is opened to all by
    // the next call, so the refusal comes from "closed" itself and not from the way there.
    test::makeFolder(dir / "closed", 0700);
    ::chmod(dir.path().c_str(), 0755);
    const std::string closed = dir / "closed";
    // The body reports through its number instead of assertions: 0 if all three calls were refused
    // with access-denied, 1 otherwise.
    const int status = test::runUnprivileged([&] {
        PosixFileSystem unprivileged;
        Result<std::unique_ptr<FolderListing>> listing = unprivileged.listFolder(closed);
        Result<std::unique_ptr<FolderHandle>> handle = unprivileged.openFolder(closed);
        // Without search permission nobody can tell whether "x" exists, so the answer has to be
        // access-denied and not file-not-found.
        Result<EntryStat> inside = unprivileged.lookup(closed + "/x");
        return !listing.ok() && listing.error().code == ErrorAccessDenied && !handle.ok()
                       && handle.error().code == ErrorAccessDenied && !inside.ok()
                       && inside.error().code == ErrorAccessDenied
                   ? 0
                   : 1;
    });
    // These values are taken to mean that the body did not run, which is a reason to skip, not a
    // failure.
    if (status < 0 || status == 99)
        GTEST_SKIP() << "cannot run a process without root here";
    EXPECT_EQ(status, 0);
}

// ---- lookups ----

struct LookupCase {
    const char* name;
    const char* path;
    std::uint32_t code;   // 0: found
    // Compared only when the entry is found; in the failing cases it is a mere filler.
    EntryKind kind;
};

void PrintTo(const LookupCase& c, std::ostream* out)
{
    *out << c.name;
}


// Builds the same small tree anew for each case. "Case" is there with a capital so that looking up
// "case" must fail.
class PosixLookup : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override
    {
        test::writeTree(dir.path(), TreeFolder{{
            {"file", TreeFile{"abc", 1'650'000'000, 0600}},
            {"Case", TreeFile{"c"}},
            {"sub", TreeFolder{{{"inner", TreeFile{"i"}}}}},
            {"link", TreeLink{"sub"}},
            {"dangling", TreeLink{"missing"}},
        }});
    }
    TempDir dir;
    PosixFileSystem fs;
};

TEST_P(PosixLookup, GivesTheEntryOrTellsWhatIsMissing)
{
    const LookupCase& c = GetParam();
    Result<EntryStat> found = fs.lookup(dir / c.path);
    if (c.code == 0) {
        ASSERT_TRUE(found.ok()) << found.error().code;
        EXPECT_EQ(found.value().kind, c.kind);
    } else {
        ASSERT_FALSE(found.ok());
        EXPECT_EQ(found.error().code, c.code);
    }

    // The same lookup through an open folder gives the same answer.
    const std::string path = dir / c.path;
    // Splits at the last slash: "sub/inner" gives the folder "sub" and the name "inner", while
    // "file" gives the test folder and "file".
    const std::size_t slash = path.rfind('/');
    Result<std::unique_ptr<FolderHandle>> folder = fs.openFolder(path.substr(0, slash));
    // Happens for "none/x" and "file/x", whose parent is absent or no folder. The lookup by path
    // must then have blamed the path, not the last name.
    if (!folder.ok()) {
        EXPECT_EQ(c.code, ErrorPathNotFound);
        return;
    }
    Result<EntryStat> inFolder = fs.lookupIn(*folder.value(), path.substr(slash + 1));
    EXPECT_EQ(inFolder.ok(), found.ok());
    if (!found.ok())
        EXPECT_EQ(inFolder.error().code, c.code);
    else
        EXPECT_EQ(inFolder.value().kind, c.kind);
}

// The code separates a missing last name from a missing or unusable parent: "nothing" is
// file-not-found, "none/x" and "file/x" are path-not-found.
INSTANTIATE_TEST_SUITE_P(Cases, PosixLookup,
                         ::testing::Values(LookupCase{"File", "file", 0, EntryKind::File},
                                           LookupCase{"Folder", "sub", 0, EntryKind::Folder},
                                           LookupCase{"InFolder", "sub/inner", 0, EntryKind::File},
                                           LookupCase{"LinkNotFollowed", "link", 0, EntryKind::Link},
                                           LookupCase{"DanglingLink", "dangling", 0, EntryKind::Link},
                                           LookupCase{"Missing", "nothing", ErrorFileNotFound, EntryKind::File},
                                           LookupCase{"LetterCaseCounts", "case", ErrorFileNotFound, EntryKind::File},
                                           LookupCase{"MissingParent", "none/x", ErrorPathNotFound, EntryKind::File},
                                           LookupCase{"ParentIsFile", "file/x", ErrorPathNotFound, EntryKind::File}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The handle stays open after the rmdir, and the system then reports any name in it as absent,
// just as for a live folder without that entry. The lookup has to tell the two apart, so that a
// vanished folder is not taken as proof that one entry is gone.
TEST(PosixLookupIn, FolderRemovedWhileOpenIsNotAPositiveNotFound)
{
    TempDir dir;
    PosixFileSystem fs;
    test::makeFolder(dir / "master");
    Result<std::unique_ptr<FolderHandle>> folder = fs.openFolder(dir / "master");
    ASSERT_TRUE(folder.ok());
    ASSERT_EQ(::rmdir((dir / "master").c_str()), 0);
    Result<EntryStat> found = fs.lookupIn(*folder.value(), "anything");
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().code, ErrorPathNotFound);
}

} // namespace
} // namespace tarn
