#include "core/mirror_conditions.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct VersionCase {
    const char* name;
    PlatformVersion version;
    float osVersion;
    std::int16_t isWindows95;
    std::int16_t legacyCopy;
};

class PlatformVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PlatformVersionTest, GivesVersionFamilyAndLegacyCopy)
{
    const VersionCase& c = GetParam();
    MirrorConditions conditions;
    applyPlatformVersion(conditions, c.version);
    EXPECT_FLOAT_EQ(conditions.OsVersion, c.osVersion);
    EXPECT_EQ(conditions.IsWindows95, c.isWindows95);
    EXPECT_EQ(conditions.LegacyCopy, c.legacyCopy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlatformVersionTest,
    ::testing::Values(
        // The values each platform's version call gives.
        VersionCase{"Windows95", {PlatformFamily::Windows95, 0xC3B6'0004u}, 4.0F, -1, 0},
        VersionCase{"WindowsNT351", {PlatformFamily::WindowsNT, 0x0421'3303u}, 3.51F, 0, -1},
        VersionCase{"WindowsNT4", {PlatformFamily::WindowsNT, 0x0565'0004u}, 4.0F, 0, 0},
        VersionCase{"Windows98", {PlatformFamily::Windows95, 0xC0000A04u}, 4.1F, -1, 0},
        VersionCase{"Linux61", {PlatformFamily::Linux, 0x0000'0106u}, 6.01F, 0, 0},
        // An old kernel is still no legacy Windows.
        VersionCase{"Linux26", {PlatformFamily::Linux, 0x0000'0602u}, 2.06F, 0, 0}),
    [](const ::testing::TestParamInfo<VersionCase>& param) { return std::string(param.param.name); });

TEST(ResetConditions, RestoresTheFileKeysAndLeavesTheRest)
{
    MirrorConditions conditions;
    conditions.TimerOn = 1;
    conditions.MirrorMode = -1;
    conditions.AllFiles = 1;
    conditions.WriteReport = 0;
    conditions.ChildDir = 0;
    conditions.CheckSize = 1;
    conditions.OnceForAll = 1;
    conditions.UseTrashBox = 1;
    conditions.MatchCase = 1;
    conditions.DateMode = 1;
    conditions.ExitAfterRun = 1;
    conditions.LegacyCopy = -1;
    conditions.Time = "07:30";
    ResetConditions(conditions);
    EXPECT_EQ(conditions.TimerOn, 0);
    EXPECT_EQ(conditions.DateMode, 0);
    EXPECT_EQ(conditions.MirrorMode, 0);
    EXPECT_EQ(conditions.AllFiles, 0);
    EXPECT_EQ(conditions.WriteReport, -1);
    EXPECT_EQ(conditions.ChildDir, -1);
    EXPECT_EQ(conditions.CheckSize, 0);
    EXPECT_EQ(conditions.OnceForAll, 0);
    EXPECT_EQ(conditions.UseTrashBox, 0);
    EXPECT_EQ(conditions.MatchCase, 0);
    EXPECT_EQ(conditions.ExitAfterRun, 1);
    EXPECT_EQ(conditions.LegacyCopy, -1);
    EXPECT_EQ(conditions.Time, "07:30");
}

} // namespace
} // namespace tarn
