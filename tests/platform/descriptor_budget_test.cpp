#include "platform/descriptor_budget.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(DescriptorBudget, WhatRunsBesideTheWalkShrinksWithTheDescriptorsLeft)
{
    struct Case {
        int spare;
        int copies;
        int listingThreads;
        int readAheadDepth;
    };
    // The walk keeps 10; a copy takes 4, a listing thread 2, a level of the read-ahead 2 once
    // the most copies have theirs.
    const Case cases[] = {
        {0, 0, 1, -1},
        {8, 0, 1, -1},     // `ulimit -n 16` with the report and both trees open
        {17, 1, 3, -1},
        {18, 2, 4, -1},    // two copies beside the walk: worth threads
        {26, 4, 8, -1},
        {28, 4, 9, -1},    // room for the top level of the read-ahead only: none
        {29, 4, 9, 0},
        {1'000, 4, 495, 485},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spare);
        EXPECT_EQ(copiesInFlightFor(c.spare), c.copies);
        EXPECT_EQ(listingThreadsFor(c.spare), c.listingThreads);
        EXPECT_EQ(readAheadDepthFor(c.spare), c.readAheadDepth);
    }
}

TEST(DescriptorBudget, TheSpareDescriptorsFollowTheLimitAndThoseOpen)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int spare = descriptorsToSpare();
    EXPECT_GT(spare, 0);
    if (limit.rlim_cur != RLIM_INFINITY) {
        EXPECT_LT(spare, static_cast<int>(limit.rlim_cur) - 2) << "standard input, output and error are open";
    }
}

} // namespace
} // namespace tarn
