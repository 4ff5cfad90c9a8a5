/*
 * Checks how a platform's family and packed version number set three fields of the program, and
 * which job conditions a reset puts back. The version cases are a table, each applied to a newly
 * built Program so that nothing carries over from the case before. The reset test works on a plain
 * MirrorConditions and needs no program.
 */
#include "core/mirror_conditions.h"
#include "core/program.h"
#include "platform/posix_file_system.h"
#include "support/fixed_clock.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct VersionCase {
    const char* name;
    PlatformVersion version;
    float osVersion;
    bool isWindows95;
    bool legacyCopy;
};

class PlatformVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PlatformVersionTest, GivesVersionFamilyAndLegacyCopy)
{
    const VersionCase& c = GetParam();
    PosixFileSystem fs;
    test::RecordingHost host;
    test::FixedClock clock{0};
    Program program{fs, host, clock};
    applyPlatformVersion(program, c.version);
    // The version is put together from a whole part and hundredths, which float cannot hold
    // exactly, so it is compared with a tolerance.
    EXPECT_FLOAT_EQ(program.OsVersion, c.osVersion);
    EXPECT_EQ(program.IsWindows95, c.isWindows95);
    EXPECT_EQ(program.LegacyCopy, c.legacyCopy);
}

// The lowest byte is the major version and the next one the minor, counted in hundredths: 0x3303
// gives 3 and 0x33 = 51, so 3.51, and 0x0A04 gives 4 and 10, so 4.1. The upper 16 bits do not show
// in the result. LegacyCopy needs the NT family as well as a low number, as the 2.06 case shows.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformVersionTest,
    ::testing::Values(
        // The values each platform's version call gives.
        VersionCase{"Windows95", {PlatformFamily::Windows95, 0xC3B6'0004u}, 4.0F, true, false},
        VersionCase{"WindowsNT351", {PlatformFamily::WindowsNT, 0x0421'3303u}, 3.51F, false, true},
        VersionCase{"WindowsNT4", {PlatformFamily::WindowsNT, 0x0565'0004u}, 4.0F, false, false},
        VersionCase{"Windows98", {PlatformFamily::Windows95, 0xC0000A04u}, 4.1F, true, false},
        VersionCase{"Linux61", {PlatformFamily::Linux, 0x0000'0106u}, 6.01F, false, false},
        // An old kernel is still no legacy Windows.
        VersionCase{"Linux26", {PlatformFamily::Linux, 0x0000'0602u}, 2.06F, false, false}),
    [](const ::testing::TestParamInfo<VersionCase>& param) { return std::string(param.param.name); });

TEST(ResetConditions, RestoresTheFileKeysAndLeavesTheRest)
{
    // Each field but Time is first given a value other than the one expected after the reset, so a
    // field the reset skips makes the test fail. A new condition should be added the same way.
    MirrorConditions conditions;
    conditions.TimerOn = true;
    conditions.MirrorMode = JobMode::Mirroring;
    conditions.AllFiles = Selection::AllFiles;
    conditions.WriteReport = false;
    conditions.ChildDir = false;
    conditions.CheckSize = true;
    conditions.OnceForAll = true;
    conditions.UseTrashBox = true;
    conditions.MatchCase = true;
    conditions.DateMode = Schedule::Interval;
    conditions.Time = "07:30";
    ResetConditions(conditions);
    EXPECT_FALSE(conditions.TimerOn);
    EXPECT_EQ(conditions.DateMode, Schedule::EveryDay);
    EXPECT_EQ(conditions.MirrorMode, JobMode::BackUp);
    EXPECT_EQ(conditions.AllFiles, Selection::NewerOnly);
    EXPECT_TRUE(conditions.WriteReport);
    EXPECT_TRUE(conditions.ChildDir);
    EXPECT_FALSE(conditions.CheckSize);
    EXPECT_FALSE(conditions.OnceForAll);
    EXPECT_FALSE(conditions.UseTrashBox);
    EXPECT_FALSE(conditions.MatchCase);
    // The time of day outlives the reset, though TimerOn and DateMode beside it go back.
    EXPECT_EQ(conditions.Time, "07:30");
}

} // namespace
} // namespace tarn
