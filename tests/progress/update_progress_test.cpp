/*
 * Drives the entry counter and progress bar against a recording host and a hand-set clock, so bar
 * value, maximum and estimate come out exact. A test calls ResetProgress, then StartProgressBar
 * with a total, then feeds entries one at a time through count(). The bar moves only when a full
 * step of entries has gathered, and the estimate text changes only with such a move. Elapsed time
 * is the clock minus run.StartSeconds, so tests shift the clock before they count.
 */
#include "progress/update_progress.h"

#include "core/run.h"
#include "platform/posix_file_system.h"
#include "support/fixed_clock.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn {
namespace {


struct ProgressFixture : testing::Test {
    ProgressFixture() : program(fileSystem, host, clock)
    {
        program.formats.longTime = "H:mm:ss";
        run.StartSeconds = 1'000'000;
        clock.set(run.StartSeconds);
    }

    // Counts `entries` entries and records the bar's value after each.
    std::vector<std::int64_t> count(int entries)
    {
        std::vector<std::int64_t> values;
        for (int i = 0; i < entries; ++i) {
            UpdateProgress(run, "/m/entry");
            values.push_back(host.barValue);
        }
        return values;
    }

    PosixFileSystem fileSystem;
    test::RecordingHost host;
    test::FixedClock clock;
    Program program;
    Job job;
    // Qualified because testing::Test has a member function named Run, which an unqualified name
    // would find first inside this class.
    tarn::Run run{program, job};
};

struct StepCase {
    const char* name;
    std::int64_t total;
    std::int64_t step;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class ProgressStepTest : public ProgressFixture, public testing::WithParamInterface<StepCase> {};

TEST_P(ProgressStepTest, BarMovesEveryStepEntries)
{
    const StepCase& c = GetParam();
    ResetProgress(run);
    StartProgressBar(run, c.total);
    EXPECT_TRUE(host.barVisible);
    EXPECT_EQ(host.barMaximum, c.total);
    EXPECT_EQ(run.progress.step(), c.step);

    const std::vector<std::int64_t> values = count(static_cast<int>(c.total));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto entries = static_cast<std::int64_t>(i) + 1;
        // Integer division rounds down to the last full step: with a step of 3, entry 5 gives 3,
        // and entry 100 gives 99, so the bar may end just short of its maximum.
        ASSERT_EQ(values[i], entries / c.step * c.step) << "after entry " << entries;
    }
}

INSTANTIATE_TEST_SUITE_P(Totals, ProgressStepTest,
                         testing::Values(StepCase{"Twenty", 20, 1}, StepCase{"ThirtyThree", 33, 1},
                                         StepCase{"OneHundred", 100, 3},
                                         StepCase{"OneThousand", 1000, 30}),
                         [](const testing::TestParamInfo<StepCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(ProgressFixture, MoreEntriesThanCountedStopAtTheMaximum)
{
    ResetProgress(run);
    StartProgressBar(run, 100);
    clock.advance(60);
    const std::vector<std::int64_t> values = count(150);
    // With a step of 3 the bar stands at 99 after entry 99; the next move would reach 102 and is
    // held at 100, where no time remains.
    EXPECT_EQ(values.back(), 100);
    EXPECT_EQ(host.barMaximum, 100);
    EXPECT_EQ(host.estimate, "0:00:00");
}

TEST_F(ProgressFixture, EstimateScalesTheTimeSoFar)
{
    // Halfway after two minutes: as long again still to come.
    ResetProgress(run);
    StartProgressBar(run, 20);
    clock.advance(120);
    count(10);
    EXPECT_EQ(host.barValue, 10);
    EXPECT_EQ(host.estimate, "0:02:00");

    // A quarter of the way after 30 seconds: three times as long.
    ResetProgress(run);
    StartProgressBar(run, 20);
    // Set from StartSeconds, not advanced, as the clock is already 120 s on: 30 s x 15 / 5 = 90 s.
    clock.set(run.StartSeconds + 30);
    count(5);
    EXPECT_EQ(host.barValue, 5);
    EXPECT_EQ(host.estimate, "0:01:30");
}

TEST_F(ProgressFixture, EstimateKeepsItsTextBetweenMoves)
{
    ResetProgress(run);
    StartProgressBar(run, 1000);
    clock.advance(120);
    count(510);   // 120 s x 490 / 510 = 115.3 s
    EXPECT_EQ(host.barValue, 510);
    EXPECT_EQ(host.estimate, "0:01:55");
    clock.advance(3600);
    count(29);    // one short of the next move
    EXPECT_EQ(host.barValue, 510);
    EXPECT_EQ(host.estimate, "0:01:55");
}

TEST_F(ProgressFixture, EmptyPathClearsThePendingCount)
{
    ResetProgress(run);
    StartProgressBar(run, 1000);
    count(29);
    UpdateProgress(run, "");
    // The two groups of 29 make 58, which would pass the step of 30 had the empty path not dropped
    // the first group.
    count(29);
    EXPECT_EQ(host.barValue, 0);
    count(1);
    EXPECT_EQ(host.barValue, 30);
}

TEST_F(ProgressFixture, TotalOfZeroIsAccepted)
{
    ResetProgress(run);
    EXPECT_FALSE(host.barVisible);
    StartProgressBar(run, 0);
    EXPECT_TRUE(host.barVisible);
    // The maximum is raised to 1 for an empty total, while the bar itself stays at 0 whatever is
    // counted.
    EXPECT_EQ(host.barMaximum, 1);
    clock.advance(10);
    count(5);
    EXPECT_EQ(host.barValue, 0);
    EXPECT_EQ(host.barMaximum, 1);
    EXPECT_EQ(host.estimate, "0:00:00");
}

TEST_F(ProgressFixture, ResetStartsANewRunFromNothing)
{
    ResetProgress(run);
    StartProgressBar(run, 20);
    count(20);
    ResetProgress(run);
    EXPECT_FALSE(host.barVisible);
    EXPECT_EQ(host.barValue, 0);
    StartProgressBar(run, 1000);
    EXPECT_EQ(host.barValue, 0);
    count(30);
    EXPECT_EQ(host.barValue, 30);
}

} // namespace
} // namespace tarn
