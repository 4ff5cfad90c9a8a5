/*
 * Checks the list of condition files, which keeps the most recently used name first. The plain
 * functions come first: parsing and writing the list text, judging names, merging list, folder and
 * wanted name, and moving an entry to the top. The job tests then run BuildConditionList and
 * WriteConditionList on TwcSet.txt in the program folder. Building reads that file, or writes it
 * when it is absent; WriteConditionList reorders the caller's entries and saves them, so the
 * entries from a build are what a later write takes.
 */
#include "conditions/condition_list.h"

#include "support/job_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tarn {
namespace {

using test::JobFixture;
using Names = std::vector<std::string>;

// ---- the list as values ----

TEST(ConditionListText, OneNameALineUpToTheFirstEmptyLine)
{
    // The empty line ends the list, so after.twc is not read. A comma or a blank is an ordinary
    // part of a name.
    EXPECT_EQ(parseConditionListText("b.twc\r\nDaily, Weekly.twc\r\n\r\nafter.twc\r\n"),
              (Names{"b.twc", "Daily, Weekly.twc"}));
    EXPECT_EQ(parseConditionListText("a.twc\nb.twc"), (Names{"a.twc", "b.twc"}));
    EXPECT_EQ(parseConditionListText("\r\na.twc\r\n"), Names{});
    EXPECT_EQ(parseConditionListText(""), Names{});

    EXPECT_EQ(conditionListText({"c.twc", "A.twc"}), "c.twc\r\nA.twc\r\n\r\n");
    // Even an empty list has its closing empty line.
    EXPECT_EQ(conditionListText({}), "\r\n");
    // A name that cannot stand on a line of its own would end the list or split in two there.
    EXPECT_EQ(conditionListText({"a.twc", "", "two\nlines.twc", "b.twc"}), "a.twc\r\nb.twc\r\n\r\n");
    // A repeated name is written once, where it came first (the most recently used place).
    EXPECT_EQ(conditionListText({"b.twc", "a.twc", "B.TWC", "a.twc"}), "b.twc\r\na.twc\r\n\r\n");
}

TEST(ConditionListText, NamesReachingOutOfTheProgramFolderAreNoConditionFiles)
{
    EXPECT_TRUE(isConditionFileName("a,b.twc"));
    EXPECT_FALSE(isConditionFileName(""));
    EXPECT_FALSE(isConditionFileName("../other.twc"));
    // The length 10 is given because the text has a zero byte after "a.twc"; without it the string
    // would end there and be a valid name.
    EXPECT_FALSE(isConditionFileName(std::string("a.twc\0.bak", 10)));
}

struct BuildCase {
    const char* name;
    Names list;
    Names folder;
    // The name to put first, or an empty text for none. One found in neither the list nor the
    // folder is not added.
    const char* wanted;
    Names entries;
};

void PrintTo(const BuildCase& c, std::ostream* out)
{
    *out << c.name;
}

// The order can be followed in WantedOnlyInTheFolderFirst: new.twc is wanted and comes first,
// c.twc and a.twc follow in list order, and the folder adds nothing because its three names are
// already there.
const BuildCase kBuildCases[] = {
    {"FirstStartFolderOrder", {}, {"b.twc", "a.twc"}, "", {"b.twc", "a.twc"}},
    {"ListOrderThenTheRestOfTheFolder", {"c.twc", "a.twc"}, {"a.twc", "b.twc", "c.twc"}, "", {"c.twc", "a.twc", "b.twc"}},
    {"WantedFromTheListFirst", {"c.twc", "a.twc", "b.twc"}, {}, "b.twc", {"b.twc", "c.twc", "a.twc"}},
    {"WantedOnlyInTheFolderFirst", {"c.twc", "a.twc"}, {"a.twc", "new.twc", "c.twc"}, "new.twc",
     {"new.twc", "c.twc", "a.twc"}},
    {"WantedNowhere", {"c.twc", "a.twc"}, {"a.twc", "c.twc"}, "gone.twc", {"c.twc", "a.twc"}},
    {"LetterCaseIgnoredAndKept", {"Daily.TWC"}, {"daily.twc", "b.twc"}, "DAILY.twc", {"Daily.TWC", "b.twc"}},
    {"NameWithoutExtensionStaysThroughTheList", {"plain", "a.twc"}, {"a.twc"}, "", {"plain", "a.twc"}},
    {"RepeatedNamesListedOnceWhereFirst", {"b.twc", "a.twc", "B.twc", "a.twc"}, {"a.twc", "b.twc"}, "",
     {"b.twc", "a.twc"}},
    {"RepeatedWantedNameFirstOnce", {"b.twc", "a.twc", "a.twc", "A.TWC"}, {}, "a.twc", {"a.twc", "b.twc"}},
};

class ConditionListBuildCases : public ::testing::TestWithParam<BuildCase> {};

TEST_P(ConditionListBuildCases, WantedFirstThenListThenFolder)
{
    const BuildCase& c = GetParam();
    EXPECT_EQ(buildConditionList(c.list, c.folder, c.wanted), c.entries);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConditionListBuildCases, ::testing::ValuesIn(kBuildCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ConditionListMove, SelectedEntryToTheTopOthersInOrder)
{
    Names names{"a", "b", "c", "d"};
    moveToTop(names, 2);
    EXPECT_EQ(names, (Names{"c", "a", "b", "d"}));
    moveToTop(names, 0);
    // An index past the last entry changes nothing, just as index 0 does; the list has four
    // entries, so 4 is the first such index.
    moveToTop(names, 4);
    EXPECT_EQ(names, (Names{"c", "a", "b", "d"}));
}

// ---- the list file of the program folder ----

class ConditionListJob : public JobFixture {
protected:
    std::string listFile = app + "/TwcSet.txt";

    // The system may return the names of a folder in any order, so the expected order is asked for
    // instead of written down. A failure gives no names, which the size check in the test catches.
    Names folderOrder()
    {
        Result<Names> names = posix.listNamesWithSuffix(app, ".twc");
        return names.ok() ? names.value() : Names{};
    }
};

TEST_F(ConditionListJob, FirstStartWritesTheListInFolderOrder)
{
    test::writeFile(app + "/b.twc", "");
    test::writeFile(app + "/a.twc", "");
    test::writeFile(app + "/notes.txt", "");
    const ConditionListBuild build = BuildConditionList(program, "");
    const Names order = folderOrder();
    ASSERT_EQ(order.size(), 2U);
    EXPECT_TRUE(build.listFileRebuilt);
    EXPECT_TRUE(build.rebuildStatus.ok());
    EXPECT_EQ(build.entries, order);
    EXPECT_EQ(test::readFile(listFile), order[0] + "\r\n" + order[1] + "\r\n\r\n");
}

TEST_F(ConditionListJob, ListFileNamesOfMissingFilesOrOtherFoldersAreDropped)
{
    test::writeFile(app + "/a.twc", "");
    test::writeFile(app + "/daily.twc", "");
    test::writeFile(dir / "outside.twc", "");
    test::makeFolder(app + "/folder.twc");
    // Each of the first three names fails for its own reason: no such file, a path leading out of
    // the program folder although the file exists, and a folder instead of a file. That leaves
    // a.twc.
    test::writeFile(listFile, "gone.twc\r\n../outside.twc\r\nfolder.twc\r\na.twc\r\n\r\n");

    // A wanted name missing from the list but present in the folder is still put first.
    ConditionListBuild build = BuildConditionList(program, "DAILY.TWC");
    EXPECT_FALSE(build.listFileRebuilt);
    // The entry has the spelling found in the folder, not the capitals of the wanted name.
    EXPECT_EQ(build.entries, (Names{"daily.twc", "a.twc"}));

    // One present nowhere: the most recently used stays first.
    build = BuildConditionList(program, "none.twc");
    EXPECT_EQ(build.entries, (Names{"a.twc", "daily.twc"}));
    // Reading changes nothing in the file.
    EXPECT_EQ(test::readFile(listFile), "gone.twc\r\n../outside.twc\r\nfolder.twc\r\na.twc\r\n\r\n");
    EXPECT_GT(host.eventsProcessed, 0);
}

TEST_F(ConditionListJob, MovingAnEntryToTheTopRewritesTheList)
{
    for (const char* name : {"a.twc", "b.twc", "c.twc"})
        test::writeFile(app + "/" + name, "");
    test::writeFile(listFile, "a.twc\r\nb.twc\r\nc.twc\r\n\r\n");
    Names entries = BuildConditionList(program, "").entries;
    ASSERT_EQ(entries, (Names{"a.twc", "b.twc", "c.twc"}));

    // Index 2 is c.twc. The caller's entries are reordered in place, and the file receives the
    // same order.
    ASSERT_TRUE(WriteConditionList(program, entries, 2).ok());
    EXPECT_EQ(entries, (Names{"c.twc", "a.twc", "b.twc"}));
    EXPECT_EQ(test::readFile(listFile), "c.twc\r\na.twc\r\nb.twc\r\n\r\n");
    EXPECT_EQ(BuildConditionList(program, "").entries, entries);

    // No selection: nothing moves, nothing is written.
    ASSERT_TRUE(WriteConditionList(program, entries, -1).ok());
    // The one call is from the move above, so the call with -1 did not touch the file.
    EXPECT_EQ(fs.callCount(FsOperation::ReplaceTextFile, listFile), 1);
}

TEST_F(ConditionListJob, AListRepeatingOneNameIsReadOnceAndWrittenOnce)
{
    test::writeFile(app + "/job.twc", "");
    test::writeFile(app + "/b.twc", "");
    std::string text = "b.twc\r\n";
    // Adds 200,000 lines that hold just two names. With b.twc the list has three different names,
    // which is where the 3 lookups below come from.
    for (int line = 0; line < 200'000; ++line)
        text += line % 2 == 0 ? "job.twc\r\n" : "gone.twc\r\n";
    test::writeFile(listFile, text + "\r\n");

    Names entries = BuildConditionList(program, "job.twc").entries;
    EXPECT_EQ(entries, (Names{"job.twc", "b.twc"}));
    // Each name is looked up in the folder once, however often the list repeats it.
    EXPECT_EQ(fs.callCount(FsOperation::IsOrdinaryFile, app), 3);

    ASSERT_TRUE(WriteConditionList(program, entries, 1).ok());
    EXPECT_EQ(test::readFile(listFile), "b.twc\r\njob.twc\r\n\r\n");
}

TEST_F(ConditionListJob, ProgramFolderThatCannotBeWrittenNeitherStopsNorLoops)
{
    test::writeFile(app + "/b.twc", "");
    test::writeFile(app + "/a.twc", "");
    fs.failCall(FsOperation::ReplaceTextFile, app, 0, errorFromErrno(EROFS));

    const ConditionListBuild build = BuildConditionList(program, "a.twc");
    EXPECT_EQ(build.entries.front(), "a.twc");
    EXPECT_EQ(build.entries.size(), 2U);
    // Tells that a rebuild was attempted, not that it worked; the outcome is in rebuildStatus. The
    // entries are usable either way.
    EXPECT_TRUE(build.listFileRebuilt);
    EXPECT_EQ(build.rebuildStatus.error().code, ErrorWriteProtect);
    // One attempt and no more: the missing list file must not lead to another build and another
    // write.
    EXPECT_EQ(fs.callCount(FsOperation::ReplaceTextFile, app), 1);
    EXPECT_FALSE(test::entryExists(listFile));

    Names entries = build.entries;
    EXPECT_EQ(WriteConditionList(program, entries, 1).error().code, ErrorWriteProtect);
    EXPECT_EQ(entries, (Names{"b.twc", "a.twc"}));   // the list still moves; only the file is not written

    // And with no program folder at all: an empty list.
    program.AppFolder = dir / "no-such-folder";
    const ConditionListBuild none = BuildConditionList(program, "a.twc");
    EXPECT_TRUE(none.entries.empty());
    // With no folder to look in, the wanted name is not listed either, and the status says that
    // the path was not found.
    EXPECT_EQ(none.rebuildStatus.error().code, ErrorPathNotFound);
}

} // namespace
} // namespace tarn
