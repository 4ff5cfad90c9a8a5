// The texts of the batch file's lines: the path arguments a name can never turn into another
// command, the exclusions, the header's stamp and the attrib commands.
#include "restore/restore_batch_text.h"

#include "core/file_info.h"
#include "platform/locale_formats.h"

#include <gtest/gtest.h>

namespace tarn::test {
namespace {

struct ArgumentCase {
    const char* name;
    std::string path;
    // The whole text expected for the path, quotes included; nullopt where no batch line can carry
    // the name.
    std::optional<std::string> argument;
};

class BatchArgument : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(BatchArgument, KeepsThePathOneArgumentOfItsOwn)
{
    // Both sides are optionals, so a refused path matches only nullopt; an empty string in its
    // place would fail.
    EXPECT_EQ(batchArgument(GetParam().path), GetParam().argument);
}

// A plain path stays bare, while a blank or a character the interpreter acts on puts quotes around
// the whole path. Quotes don't stop a batch file from expanding %PATH%, so each percent sign is
// doubled as well: 100%PATH% becomes 100%%PATH%%. A double quote would end the quoting early, and
// wildcards could match other files, so those names get no argument.
INSTANTIATE_TEST_SUITE_P(
    Paths, BatchArgument,
    ::testing::Values(
        ArgumentCase{"Plain", "/save/sys/GDI.EXE", "/save/sys/GDI.EXE"},
        ArgumentCase{"ShortNameAndPunctuation", "/a/LONGFI~1.DLL_#$@-", "/a/LONGFI~1.DLL_#$@-"},
        ArgumentCase{"Utf8Letters", "/a/日本語.txt", "/a/日本語.txt"},
        ArgumentCase{"Blank", "/a/my file.txt", "\"/a/my file.txt\""},
        ArgumentCase{"CommandSeparators", "/a/x & del y | z > w < v ^ (1).txt",
                     "\"/a/x & del y | z > w < v ^ (1).txt\""},
        ArgumentCase{"CopyConcatenation", "/a/b+c.txt", "\"/a/b+c.txt\""},
        ArgumentCase{"Delimiters", "/a/b,c;d=e.txt", "\"/a/b,c;d=e.txt\""},
        ArgumentCase{"PercentDoubled", "/a/100%PATH%.txt", "\"/a/100%%PATH%%.txt\""},
        ArgumentCase{"DoubleQuoteCannotBeCarried", "/a/x\" & del \"y", std::nullopt},
        ArgumentCase{"WildcardsCannotBeCarried", "/a/*", std::nullopt},
        ArgumentCase{"QuestionMarkCannotBeCarried", "/a/b?.txt", std::nullopt},
        ArgumentCase{"LineBreakCannotBeCarried", "/a/x\r\ndel y", std::nullopt},
        ArgumentCase{"EndOfFileCharacterCannotBeCarried", "/a/x\x1a.txt", std::nullopt}),
    [](const ::testing::TestParamInfo<ArgumentCase>& param) { return std::string(param.param.name); });

TEST(RestoreBatchText, LeavesOutOwnTemporariesAndSwapFilesByTheirOwnName)
{
    // Only the last part of the path counts, compared whole and, for swap files, without regard to
    // letter case. An own temporary needs digits, a hyphen and digits after ".tw32~", which is why
    // ".tw32~notes" below is kept.
    for (const char* path : {"/m/.tw32~12-3", "/m/sub/.tw32~4711-1", "/m/WIN386.SWP", "/m/win386.swp",
                             "/m/sys/PageFile.Sys", "/.tmpl/pagefile.sys"})
        EXPECT_TRUE(isLeftOutOfBatch(path)) << path;
    // A user's names that merely hold those letters are data like any other.
    for (const char* path : {"/m/a.tmp", "/m/A.TMP", "/home/u/.tmpl/x", "/m/x.TmP.d/readme.txt", "/m/.tw32~notes",
                             "/m/old-win386.swp.bak", "/m/win386.sw", "/m/pagefile.system-notes/plan.odt",
                             "/m/tmp/a.txt"})
        EXPECT_FALSE(isLeftOutOfBatch(path)) << path;
}

TEST(RestoreBatchText, SplitsAtTheLastSeparator)
{
    // The split is at "/" here, and the separator ends up in neither part.
    const PathParts parts = SplitAtLastBackslash("/save/sys/GDI.EXE");
    EXPECT_EQ(parts.folder, "/save/sys");
    EXPECT_EQ(parts.name, "GDI.EXE");
    // Directly under the root the folder keeps its slash, since an empty string would no longer
    // name the root.
    const PathParts ofRoot = SplitAtLastBackslash("/GDI.EXE");
    EXPECT_EQ(ofRoot.folder, "/");
    EXPECT_EQ(ofRoot.name, "GDI.EXE");
}

TEST(RestoreBatchText, StampsWithTwoDigitsAndTheLocaleSeparators)
{
    // Single-digit fields show the padding: month 3 must come out as 03. The seconds are dropped.
    const DateTime morning = dateTimeFromCivil({2007, 3, 4, 5, 6, 7});
    LocaleFormats japanese;   // yyyy/MM/dd, H:mm:ss
    EXPECT_EQ(batchStamp(morning, japanese), "07/03/04 05:06");
    LocaleFormats german;
    german.shortDate = "dd.MM.yy";
    german.longTime = "HH.mm.ss";
    // Only the separators follow the locale; the order stays year, month, day even though this
    // format puts the day first.
    EXPECT_EQ(batchStamp(dateTimeFromCivil({2023, 11, 15, 23, 59, 0}), german), "23.11.15 23.59");
    LocaleFormats american;
    american.shortDate = "M/d/yy";
    american.longTime = "h:mm:ss AP";
    // The hour stays on the 24-hour clock despite "h" and "AP", and the year 2000 is written 00.
    EXPECT_EQ(batchStamp(dateTimeFromCivil({2000, 12, 31, 13, 5, 0}), american), "00/12/31 13:05");
}

TEST(RestoreBatchText, AFolderNameCannotStartALineOfItsOwn)
{
    // CR and LF each become "?", hence two marks; left in, they would end the REM line and "del y"
    // would run as a command.
    const auto lines = batchHeaderLines("/m/x\r\ndel y", "/b", "23/11/15 07:13");
    EXPECT_EQ(lines[0], "REM /m/x??del y -> /b   23/11/15 07:13");
}

TEST(RestoreBatchText, AttribCommandsNameTheFlagsInTheirOrder)
{
    EXPECT_FALSE(needsAttrib(AttributeArchive | AttributeDirectory));
    EXPECT_TRUE(needsAttrib(AttributeSystem));
    // Letters come in the fixed order r, s, h, and the archive flag adds none. The trailing blank
    // lets the path argument follow directly.
    EXPECT_EQ(attribCommand(AttributeReadOnly | AttributeHidden | AttributeSystem | AttributeArchive, '-'),
              "attrib -r -s -h ");
    EXPECT_EQ(attribCommand(AttributeHidden, '+'), "attrib +h ");
    EXPECT_EQ(attribCommand(AttributeReadOnly | AttributeHidden, '+'), "attrib +r +h ");
}

} // namespace
} // namespace tarn::test
