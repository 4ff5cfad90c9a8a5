#include "engine/up_to_date.h"
#include "engine/entry_names.h"
#include "platform/passed_over_names.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// Time comes first and size second; both are the same integer type, so swapped arguments would
// still compile.
FileInfo fileAt(std::int64_t seconds, std::int64_t size)
{
    FileInfo info;
    info.Attributes = AttributeArchive;
    info.Size = size;
    info.ModifiedSeconds = seconds;
    return info;
}

struct ChangeCase {
    const char* name;
    FileInfo master;
    FileInfo backup;
    bool checkSize;
    Selection allFiles;
    int granularity;
    ChangeClass expected;
    std::optional<TimeRange> limits = std::nullopt;   // the times the backup volume can store
    bool sizesCompared = false;                       // after a run that did not reach its end
};

class ChangeClassTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeClassTest, Classifies)
{
    const ChangeCase& c = GetParam();
    MirrorConditions conditions;
    conditions.CheckSize = c.checkSize;
    conditions.AllFiles = c.allFiles;
    EXPECT_EQ(changeNeeded(c.master, c.backup, copyConditionsOf(conditions, c.sizesCompared),
                           BackupTimes{c.granularity, c.limits}),
              c.expected);
}

const FileInfo kNone{};
// FAT's years 1980 to 2107, ext4's 32 bits of seconds and two of epoch.
constexpr TimeRange kFat{315'532'800LL, 4'354'819'198LL};
constexpr TimeRange kExt4{-2'147'483'648LL, 15'032'385'535LL};
constexpr std::int64_t kYear1970 = 0;
constexpr std::int64_t kYear2500 = 16'725'225'600LL;
constexpr std::int64_t kYear2000 = 946'684'800LL;

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeClassTest,
    ::testing::Values(
        ChangeCase{"NoCounterpart", fileAt(100, 5), kNone, false, Selection::NewerOnly, 1, ChangeClass::NewFile},
        ChangeCase{"MasterNewer", fileAt(101, 5), fileAt(100, 5), false, Selection::NewerOnly, 1, ChangeClass::UpDateFile},
        ChangeCase{"SameTimeSameSize", fileAt(100, 5), fileAt(100, 5), true, Selection::AllFiles, 1, ChangeClass::None},
        ChangeCase{"SizeDiffersUnchecked", fileAt(100, 5), fileAt(100, 6), false, Selection::NewerOnly, 1, ChangeClass::None},
        ChangeCase{"SizeDiffersChecked", fileAt(100, 5), fileAt(100, 6), true, Selection::NewerOnly, 1, ChangeClass::Size},
        ChangeCase{"MasterOlderUpDate", fileAt(99, 5), fileAt(100, 5), false, Selection::NewerOnly, 1, ChangeClass::None},
        ChangeCase{"MasterOlderAllFiles", fileAt(99, 5), fileAt(100, 5), false, Selection::AllFiles, 1, ChangeClass::AllFiles},
        // A FAT backup keeps times in steps of two seconds.
        ChangeCase{"FatOneSecondNewer", fileAt(101, 5), fileAt(100, 5), false, Selection::AllFiles, 2, ChangeClass::None},
        ChangeCase{"FatOneSecondOlder", fileAt(99, 5), fileAt(100, 5), false, Selection::AllFiles, 2, ChangeClass::None},
        ChangeCase{"FatTwoSecondsNewer", fileAt(102, 5), fileAt(100, 5), false, Selection::NewerOnly, 2, ChangeClass::UpDateFile},
        // Files of 4 GiB - 1 bytes and more are compared by their true size.
        ChangeCase{"FourGiBMinusOne", fileAt(100, 4'294'967'295LL), fileAt(100, 4'294'967'294LL), true, Selection::NewerOnly, 1,
                   ChangeClass::Size},
        ChangeCase{"FourGiBApart", fileAt(100, 4'294'967'296LL + 5), fileAt(100, 5), true, Selection::NewerOnly, 1, ChangeClass::Size},
        // A time the backup volume cannot store is compared as the nearest one it can: the copy
        // made of it carries that one, and is not copied again on every run.
        ChangeCase{"Ext4FutureStoredAtItsEnd", fileAt(kYear2500, 5), fileAt(kExt4.latest, 5), false, Selection::AllFiles, 1, ChangeClass::None,
                   kExt4},
        ChangeCase{"Ext4FutureOverAnOlderCopy", fileAt(kYear2500, 5), fileAt(kExt4.latest - 1, 5), false, Selection::NewerOnly, 1,
                   ChangeClass::UpDateFile, kExt4},
        ChangeCase{"Ext4FutureWithoutLimitsIsNewer", fileAt(kYear2500, 5), fileAt(kExt4.latest, 5), false, Selection::NewerOnly, 1,
                   ChangeClass::UpDateFile},
        // FAT keeps its limits in local time: near them, a day either way is the same.
        ChangeCase{"FatBefore1980StoredAt1980", fileAt(kYear1970, 5), fileAt(kFat.earliest + 9 * 3600, 5), false, Selection::AllFiles, 2,
                   ChangeClass::None, kFat},
        ChangeCase{"FatBefore1980OverALaterCopy", fileAt(kYear1970, 5), fileAt(kFat.earliest + 2 * 86'400, 5), false, Selection::AllFiles,
                   2, ChangeClass::AllFiles, kFat},
        ChangeCase{"FatInRangeKeepsItsStep", fileAt(kYear2000 + 3600, 5), fileAt(kYear2000, 5), false, Selection::NewerOnly, 2,
                   ChangeClass::UpDateFile, kFat},
        ChangeCase{"FatInRangeWithinTheStep", fileAt(kYear2000 + 1, 5), fileAt(kYear2000, 6), false, Selection::NewerOnly, 2,
                   ChangeClass::None, kFat},
        // After a run that did not reach its end, sizes count whatever CheckSize says.
        ChangeCase{"SizesComparedAfterAnUnendedRun", fileAt(100, 5), fileAt(100, 6), false, Selection::NewerOnly, 1, ChangeClass::Size,
                   std::nullopt, true},
        ChangeCase{"SizesComparedOlderStaysWithoutAllFiles", fileAt(99, 5), fileAt(100, 6), false, Selection::NewerOnly, 1,
                   ChangeClass::None, std::nullopt, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.name); });

TEST(ChangeClass, ExistingFolderNeedsNothing)
{
    FileInfo folder = fileAt(200, 0);
    folder.Attributes = AttributeDirectory;
    folder.Kind = EntryKind::Folder;
    EXPECT_EQ(changeNeeded(folder, fileAt(100, 0), CopyConditions{}, BackupTimes{}), ChangeClass::None);
    EXPECT_EQ(changeNeeded(folder, kNone, CopyConditions{}, BackupTimes{}), ChangeClass::NewFile);
}

TEST(EntryNames, PassedOverAndLostCharacters)
{
    EXPECT_EQ(NameBeforeNul(std::string_view("abc\0def", 7)), "abc");
    EXPECT_EQ(NameBeforeNul(std::string_view("\0x", 2)), "");
    // Hidden dot files are entries like any other; the program's own temporaries are not.
    for (const char* name : {".", "..", ".tw32~12-1", ".tw32~4711-30"})
        EXPECT_TRUE(isAlwaysPassedOver(name)) << name;
    for (const char* name : {"RECYCLED", "recycler", "PAGEFILE.SYS", "a.txt", "データ", "what?", " lead", ".hidden",
                             ".ssh", ".git", ".tw32~notes", ".tw32~12-", ".tw32~-1", ".tw32~1-2x", "tw32~1-2",
                             ".Trash"})
        EXPECT_FALSE(isAlwaysPassedOver(name)) << name;
    // The recycle bins of Windows are a volume's, as its trash is.
    for (const char* name : {".Trash", ".Trash-0", ".Trash-1000", "lost+found", "RECYCLED", "Recycler", "recycled"})
        EXPECT_TRUE(isVolumeTopName(name)) << name;
    for (const char* name : {".Trash-", ".Trash-x", ".trash", "Lost+Found", ".Trash-1000a", "RECYCLED2", "recycle"})
        EXPECT_FALSE(isVolumeTopName(name)) << name;
    for (const char* name : {"WIN386.SWP", "win386.swp", "PageFile.Sys", "pagefile.sys"})
        EXPECT_TRUE(isSwapFileName(name)) << name;
    for (const char* name : {"pagefile.system-notes", "old-win386.swp.bak", "pagefile.sy", "xpagefile.sys"})
        EXPECT_FALSE(isSwapFileName(name)) << name;
    EXPECT_FALSE(hasLostCharacter("/m/what?.txt", PlatformFamily::Linux));
    EXPECT_TRUE(hasLostCharacter("C:\\m\\what?.txt", PlatformFamily::Windows95));
}

} // namespace
} // namespace tarn
