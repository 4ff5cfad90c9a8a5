/*
 * Checks the text that tells how much of a volume is used. driveUsageText works from two byte
 * counts and is tested by a table; DriveUsageText starts from a path and is tested on the job
 * fixture, where the space query can be made to fail.
 */
#include "app/drive_usage.h"

#include "support/job_fixture.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

constexpr double kMB = 1024.0 * 1024.0;

TEST(DriveUsage, MegabytesTruncatedToOneDecimal)
{
    struct Case {
        const char* name;
        double total;
        double free;
        const char* expected;
    };
    // Used is total less free: 1,073,741,824 - 268,435,456 = 805,306,368 bytes, which is 768 MB.
    // Tenths are cut, not rounded, and a zero tenth is not written, so 1.09999 MB shows as 1.
    const Case cases[] = {
        {"a quarter free", 1'073'741'824.0, 268'435'456.0, "768/1024MB used"},
        {"tenths", 1'073'637'067.0, 221'878'682.0, "812.3/1023.9MB used"},
        {"just below a tenth truncates", 1.09999 * kMB, 0, "1/1MB used"},
        {"empty volume", 512 * kMB, 512 * kMB, "0/512MB used"},
        {"full volume", 2.5 * kMB, 0, "2.5/2.5MB used"},
        {"less than a tenth in all", 50'000, 10'000, "0/0MB used"},
        {"16 TiB", 16.0 * 1024 * 1024 * kMB, 0, "16777216/16777216MB used"},
        {"free above the total shows no negative use", 10 * kMB, 11 * kMB, "0/10MB used"},
        {"no total", 0, 0, ""},
        {"no total, some free", 0, 5 * kMB, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(driveUsageText(c.total, c.free), c.expected);
    }
}

class DriveUsageOfPicker : public test::JobFixture {};

TEST_F(DriveUsageOfPicker, TellsTheSpaceOfTheVolumeThatHoldsThePath)
{
    test::makeFolder(master);
    const std::string text = DriveUsageText(program, master);
    EXPECT_TRUE(text.ends_with("MB used")) << text;
    // A folder that is not there yet lies on the volume of its nearest parent: the same total
    // (what is used may change meanwhile, while other tests write).
    const auto total = [](const std::string& usage) { return usage.substr(usage.find('/')); };
    EXPECT_EQ(total(DriveUsageText(program, master + "/not/yet/made")), total(text));
}

TEST_F(DriveUsageOfPicker, EmptyWhenTheSpaceCannotBeRead)
{
    // An unreadable volume must give an empty text, not a line of zeros.
    fs.failCall(FsOperation::DriveSpace, "", 0, SystemError{21, 0});
    EXPECT_EQ(DriveUsageText(program, dir.path()), "");
    EXPECT_EQ(DriveUsageText(program, ""), "");
}

} // namespace
} // namespace tarn
