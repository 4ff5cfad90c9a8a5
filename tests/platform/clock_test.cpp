#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn {
namespace {

TEST(ForwardOnlyReadings, AStepBackOfTheSourceIsTakenOutAndTheCountGoesOn)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> source;
        std::vector<std::int64_t> readings;
    };
    const Case cases[] = {
        {"a source that moves forward is read as it is", {100, 158, 216}, {100, 158, 216}},
        {"a source that stands still", {100, 100}, {100, 100}},
        // A process whose time is faked has its steady clock set back with the wall clock.
        {"set back a day between two ticks", {1'000'000, 1'000'058, 913'716, 913'774},
         {1'000'000, 1'000'058, 1'000'058, 1'000'116}},
        {"two steps back add up", {500, 400, 458, 300, 358}, {500, 500, 558, 558, 616}},
        {"a step forward is time that passed", {100, 50'000}, {100, 50'000}},
        {"a first reading below zero", {-5, -3}, {-5, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardOnlyReadings steady;
        std::vector<std::int64_t> readings;
        for (const std::int64_t source : c.source)
            readings.push_back(steady.next(source));
        EXPECT_EQ(readings, c.readings);
    }
}

} // namespace
} // namespace tarn
