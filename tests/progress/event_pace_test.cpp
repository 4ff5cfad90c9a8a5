#include "progress/event_pace.h"

#include "platform/thread_start.h"
#include "progress/ticking_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tarn {
namespace {

class ManualClock final : public MillisecondClock {
public:
    std::int64_t nowMilliseconds() override { return now; }
    std::int64_t now = 5'000;
};

// One yield of a walk: the clock is moved by `advance`, then the pace is asked.
struct Yield {
    std::int64_t advance;
    bool due;
};

struct PaceCase {
    const char* name;
    std::vector<Yield> yields;
};

class EventPaceTest : public testing::TestWithParam<PaceCase> {};

TEST_P(EventPaceTest, EventsRunAtMostOncePerIntervalOfTheClock)
{
    ManualClock clock;
    EventPace pace(clock);
    int index = 0;
    for (const Yield& yield : GetParam().yields) {
        clock.now += yield.advance;
        EXPECT_EQ(pace.due(), yield.due) << "yield " << index << " at " << clock.now;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, EventPaceTest,
    testing::Values(
        // The clock stands still: the first yield only, however many entries follow.
        PaceCase{"ClockStandsStill", {{0, true}, {0, false}, {0, false}, {0, false}, {0, false}}},
        // Entries of a millisecond: a turn every 15 of them.
        PaceCase{"EveryMillisecond",
                 {{0, true}, {1, false}, {1, false}, {12, false}, {1, true}, {1, false}, {13, false},
                  {1, true}}},
        // The interval counts from the last turn, not from a grid: 14 + 14 is one turn.
        PaceCase{"CountsFromTheLastTurn", {{0, true}, {14, false}, {14, true}, {14, false}, {1, true}}},
        // An entry that took long (a large copy) gives the turn at once, and only one.
        PaceCase{"SlowEntry", {{0, true}, {2'000, true}, {0, false}, {3, false}, {15, true}}},
        // A clock that went back is never a reason to hold the window up.
        PaceCase{"ClockWentBack", {{0, true}, {-100, true}, {5, false}, {10, true}}}),
    [](const testing::TestParamInfo<PaceCase>& param) { return std::string(param.param.name); });

// The clock a run reads at every entry: it moves on its own, and after a sleep of its thread
// the next reading wakes it again.
TEST(TickingClock, MovesOnAndWakesAfterSleeping)
{
    TickingClock clock;
    const auto movesOn = [&clock] {
        const std::int64_t first = clock.nowMilliseconds();
        for (int tries = 0; tries < 400; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (clock.nowMilliseconds() >= first + EventPace::kIntervalMilliseconds)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(movesOn());
    const std::int64_t beforeSleep = clock.nowMilliseconds();
    EXPECT_LE(beforeSleep, TickingClock::steadyMilliseconds());
    // Unread for longer than its idle time, the thread sleeps; a reading asks the steady clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1'500));
    EXPECT_GE(clock.nowMilliseconds(), beforeSleep + 1'000);
    EXPECT_TRUE(movesOn());
}

TEST(TickingClock, WithoutAThreadEveryReadingAsksTheSteadyClock)
{
    const ThreadStartsRefused limit;
    TickingClock clock;
    const std::int64_t first = clock.nowMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * EventPace::kIntervalMilliseconds));
    EXPECT_GE(clock.nowMilliseconds(), first + 2 * EventPace::kIntervalMilliseconds);
}

} // namespace
} // namespace tarn
