/*
 * Checks when a mirror timer starts a run, and how the time boxes and their spin agree on a time.
 * Table cases go through the single rules first and then through decideTick, which has to reach
 * the same answer from the conditions' DateMode. A daily run is judged by the local wall clock, an
 * interval by the steady seconds since NextRunSteady, so a tick carries both readings. The spin
 * tests follow typed text through correctBoxesOnLeave to a spin value and back into the boxes.
 */
#include "app/schedule_rules.h"
#include "support/fixed_clock.h"
#include "support/pinned_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tarn {
namespace {

using test::FixedClock;
using test::PinnedZone;

// The instant of a local wall-clock time in the pinned zone.
std::int64_t local(int year, int month, int day, int hour, int minute, int second)
{
    // mktime() reads this in the process's zone and wants years since 1900 and months from 0, so
    // 2026-03-10 goes in as tm_year 126 and tm_mon 2.
    std::tm civil{};
    civil.tm_year = year - 1900;
    civil.tm_mon = month - 1;
    civil.tm_mday = day;
    civil.tm_hour = hour;
    civil.tm_min = minute;
    civil.tm_sec = second;
    // A negative value lets mktime() work out from the zone whether summer time applies; the 0
    // left by the braces would claim standard time.
    civil.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&civil));
}

std::int64_t today(int hour, int minute, int second)
{
    return local(2026, 3, 10, hour, minute, second);
}

MirrorConditions timer(Schedule dateMode, const char* time)
{
    MirrorConditions conditions;
    conditions.TimerOn = true;
    conditions.DateMode = dateMode;
    conditions.Time = time;
    return conditions;
}

ScheduleState countedFrom(std::int64_t nextRunSteady)
{
    ScheduleState schedule;
    schedule.NextRunSteady = nextRunSteady;
    return schedule;
}

// A tick at a wall-clock instant; the steady clock plays no part in a daily run.
ScheduleNow atWall(std::int64_t wallSeconds)
{
    return {wallSeconds, 0};
}

// --- the time text --------------------------------------------------------------------------

TEST(ScheduleTime, HoursAndMinutesOfATimeText)
{
    struct Case {
        const char* time;
        std::optional<std::pair<int, int>> expected;
    };
    // One-digit parts pass and seconds are dropped, so 23:59:30 gives 23 and 59. A part out of
    // range, a missing colon, an empty part or three digits gives no value rather than a clamped
    // one.
    const Case cases[] = {
        {"14:20", std::pair{14, 20}}, {"7:5", std::pair{7, 5}},   {"00:00", std::pair{0, 0}},
        {"23:59:30", std::pair{23, 59}}, {"25:00", std::nullopt}, {"12:60", std::nullopt},
        {"", std::nullopt},           {"1420", std::nullopt},     {"ab:cd", std::nullopt},
        {"14:", std::nullopt},        {"123:00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const std::optional<HoursMinutes> parts = hoursMinutesOf(c.time);
        // Stops the test on a mismatch, so c.expected is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(parts.has_value(), c.expected.has_value());
        if (parts) {
            EXPECT_EQ(parts->hours, c.expected->first);
            EXPECT_EQ(parts->minutes, c.expected->second);
        }
    }
}

// --- the tick -------------------------------------------------------------------------------

TEST(ScheduleTick, EveryDayRunsWithinTheMinuteOfItsTime)
{
    // In this POSIX form the sign counts westward: JST-9 is nine hours ahead of UTC, with no
    // summer time. It has to come before the table, whose instants are converted while the table
    // is built.
    const PinnedZone zone("JST-9");
    struct Case {
        const char* name;
        std::int64_t now;
        bool due;
    };
    // The run is due from 14:20:00 to 14:20:59, and the date plays no part, as the December case
    // shows.
    const Case cases[] = {
        {"a second early", today(14, 19, 59), false},
        {"the minute begins", today(14, 20, 0), true},
        {"the minute's last second", today(14, 20, 59), true},
        {"the next minute", today(14, 21, 0), false},
        {"another day, same minute", local(2026, 12, 31, 14, 20, 30), true},
        // 14:20 by the UTC clock is 23:20 here: the time of day is local.
        {"14:20 UTC", local(2026, 3, 10, 23, 20, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dailyRunDue(c.now, "14:20"), c.due);
        EXPECT_EQ(decideTick(false, timer(Schedule::EveryDay, "14:20"), ScheduleState{}, atWall(c.now)),
                  c.due ? TickAction::RunDaily : TickAction::Nothing);
    }
    // An empty time is not read as midnight here, whereas for an interval it stands for a whole
    // day.
    EXPECT_FALSE(dailyRunDue(today(0, 0, 0), "")) << "no time, no daily run";
    EXPECT_TRUE(dailyRunDue(today(7, 5, 0), "7:5"));
}

TEST(ScheduleTick, EveryTimeCountsTheIntervalFromNextRun)
{
    // Steady readings, which begin at an arbitrary zero.
    const std::int64_t switchedOn = 40'000;
    const auto at = [switchedOn](int hours, int minutes, int seconds) {
        return switchedOn + hours * 3600 + minutes * 60 + seconds;
    };
    struct Case {
        const char* name;
        const char* time;
        std::int64_t now;
        bool due;
    };
    // Unlike a daily run, an interval stays due once it has elapsed, so a late tick still starts
    // it. 00:00 and an unset time both count as 86'400 seconds; taken as zero they would be due at
    // every tick. 23:55 is 86'100 seconds, so 86'099 is one short.
    const Case cases[] = {
        {"03:15, a second short", "03:15", at(3, 14, 59), false},
        {"03:15, on the dot", "03:15", at(3, 15, 0), true},
        {"03:15, a tick later", "03:15", at(3, 15, 40), true},
        {"00:00 is one day, a second short", "00:00", switchedOn + 86'399, false},
        {"00:00 is one day", "00:00", switchedOn + 86'400, true},
        {"unset is one day", "", switchedOn + 86'399, false},
        {"unset is one day, on the dot", "", switchedOn + 86'400, true},
        {"00:05", "00:05", switchedOn + 300, true},
        {"23:55", "23:55", switchedOn + 86'099, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intervalRunDue(c.now, switchedOn, c.time), c.due);
        // The wall reading has no bearing on an interval, which is why this test can do without a
        // pinned zone.
        EXPECT_EQ(decideTick(false, timer(Schedule::Interval, c.time), countedFrom(switchedOn),
                             ScheduleNow{today(9, 0, 0), c.now}),
                  c.due ? TickAction::RunInterval : TickAction::Nothing);
    }
}

TEST(ScheduleTick, TheNextIntervalRunsFromTheEndOfTheLastRun)
{
    const PinnedZone zone("JST-9");
    FixedClock clock(today(9, 0, 0));
    const MirrorConditions conditions = timer(Schedule::Interval, "03:15");
    ScheduleState schedule;
    markNextRun(schedule, scheduleNow(clock));
    // The whole part counts days from 1899-12-30 and the fraction is 9 / 24. As 0.375 is exact in
    // binary, the doubles can be compared with EXPECT_EQ.
    EXPECT_EQ(schedule.NextRun.days, 46'091.375) << "09:00 on 2026-03-10 as a local date-time";
    clock.advance(3 * 3600 + 15 * 60 + 10);
    ASSERT_EQ(decideTick(false, conditions, schedule, scheduleNow(clock)), TickAction::RunInterval);
    // The run took five minutes; the interval counts from its end.
    clock.advance(5 * 60);
    // decideTick leaves the schedule alone, so the start is moved here, after the run. With the
    // old mark, the next check would find 03:15 long past and start a run at once.
    markNextRun(schedule, scheduleNow(clock));
    clock.advance(3 * 3600 + 15 * 60 - 1);
    EXPECT_EQ(decideTick(false, conditions, schedule, scheduleNow(clock)), TickAction::Nothing);
    clock.advance(1);
    EXPECT_EQ(decideTick(false, conditions, schedule, scheduleNow(clock)), TickAction::RunInterval);
}

TEST(ScheduleTick, SettingTheWallClockNeitherDelaysNorHastensAnInterval)
{
    const PinnedZone zone("JST-9");
    struct Case {
        const char* name;
        std::int64_t wallStep;   // the wall clock set by this much once the timer is on
    };
    const Case cases[] = {
        {"set back a day (NTP correcting a machine that booted ahead)", -86'400},
        {"set forward a day", 86'400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedClock clock(today(9, 0, 0));
        const MirrorConditions conditions = timer(Schedule::Interval, "03:15");
        ScheduleState schedule;
        markNextRun(schedule, scheduleNow(clock));
        // Relies on set() moving the wall reading alone and advance() moving the steady one.
        // Counted by the wall clock, the case set back would run a day late and the one set
        // forward would be due at once.
        clock.set(clock.nowSeconds() + c.wallStep);
        clock.advance(3 * 3600 + 15 * 60 - 1);
        EXPECT_EQ(decideTick(false, conditions, schedule, scheduleNow(clock)), TickAction::Nothing);
        clock.advance(1);
        EXPECT_EQ(decideTick(false, conditions, schedule, scheduleNow(clock)), TickAction::RunInterval);
    }
}

TEST(ScheduleTick, ADailyRunFollowsTheWallClockWhenItIsSet)
{
    const PinnedZone zone("JST-9");
    FixedClock clock(today(14, 25, 0));
    const MirrorConditions conditions = timer(Schedule::EveryDay, "14:20");
    const ScheduleState schedule;
    // 14:25 is past the minute, and a missed daily run is not made up later.
    EXPECT_EQ(decideTick(false, conditions, schedule, scheduleNow(clock)), TickAction::Nothing);
    // Set back by a quarter of an hour, the clock passes 14:20 once more: the daily run is due.
    clock.set(today(14, 10, 0));
    clock.advance(10 * 60);
    EXPECT_EQ(decideTick(false, conditions, schedule, scheduleNow(clock)), TickAction::RunDaily);
}

TEST(ScheduleTick, StartsNothingDuringARunOrWithTheTimerOff)
{
    const PinnedZone zone("JST-9");
    const std::int64_t at = today(14, 20, 0);
    const ScheduleNow now{at, 86'400};
    const ScheduleState schedule;
    // 14:20:00 begins the daily minute, so only the first argument, a run in progress, holds this
    // tick back.
    EXPECT_EQ(decideTick(true, timer(Schedule::EveryDay, "14:20"), schedule, now), TickAction::Nothing);
    EXPECT_EQ(decideTick(true, timer(Schedule::Interval, "00:05"), schedule, now), TickAction::Nothing);

    // Same time and same instant as the daily case above, but with no run in progress, so TimerOn
    // alone decides.
    MirrorConditions off = timer(Schedule::EveryDay, "14:20");
    off.TimerOn = false;
    EXPECT_EQ(decideTick(false, off, schedule, now), TickAction::Nothing) << "a tick left over after unticking";
}

// --- the spin and the boxes -----------------------------------------------------------------

TEST(ScheduleSpin, StepsWrapAroundTheDay)
{
    // The upper arrow lowers the value, the lower arrow raises it.
    EXPECT_EQ(wrapSpin(spinValueOfTime(0, 0) - 1), 287);
    EXPECT_EQ(boxesOfSpin(wrapSpin(-1)), (std::pair<std::string, std::string>("23", "55")));
    EXPECT_EQ(wrapSpin(spinValueOfTime(23, 55) + 1), 0);
    EXPECT_EQ(boxesOfSpin(wrapSpin(288)), (std::pair<std::string, std::string>("00", "00")));
    // A value outside the range goes to the opposite end instead of being reduced modulo 288,
    // which would give 65 here.
    EXPECT_EQ(wrapSpin(-32767), 287);
    EXPECT_EQ(wrapSpin(0), 0);
    EXPECT_EQ(wrapSpin(287), 287);
    // Each step has to survive the trip to box text, to a time and back: 172 gives 14 and 20, then
    // 14:20, then 14 * 12 + 20 / 5 = 172.
    for (int value = 0; value < kSpinSteps; ++value) {
        const auto [hours, minutes] = boxesOfSpin(value);
        const std::optional<std::string> time = timeOfBoxes(hours, minutes);
        ASSERT_TRUE(time.has_value()) << value;
        const std::optional<HoursMinutes> parts = hoursMinutesOf(*time);
        ASSERT_EQ(spinValueOfTime(parts->hours, parts->minutes), value);
    }
}

TEST(ScheduleSpin, TimeOfTheBoxes)
{
    struct Case {
        const char* hours;
        const char* minutes;
        std::optional<std::string> expected;
    };
    // An empty part is accepted here, unlike in a time text, but a letter, a space or a sign is
    // refused. Minutes are not rounded: 14:23 stays, since only the spin works in steps of five.
    const Case cases[] = {
        {"7", "5", "07:05"},
        {"14", "23", "14:23"},
        {"", "30", "00:30"},   // a cleared hour box counts as 00
        {"14", "", "14:00"},
        {"", "", "00:00"},
        {"23", "59", "23:59"},
        {"14", "75", std::nullopt},   // 7 then 5 in the minute box
        {"24", "00", std::nullopt},
        {"a", "10", std::nullopt},
        {"1 ", "10", std::nullopt},
        {"-1", "10", std::nullopt},
        {"123", "10", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + ":" + c.minutes);
        EXPECT_EQ(timeOfBoxes(c.hours, c.minutes), c.expected);
    }
}

TEST(ScheduleSpin, LeavingABoxCorrectsItOnce)
{
    struct Case {
        const char* name;
        TimeBox left;
        const char* hours;
        const char* minutes;
        const char* expectedHours;
        const char* expectedMinutes;
        const char* time;
        int spin;
    };
    // The expected values fit two steps: if the pair gives no time, the box just left becomes 0;
    // if it still gives none, the other one does too. That is why a valid hour 12 is lost when the
    // minute box holds the bad text. The spin is hours * 12 + minutes / 5 rounded down, so 14:23
    // gives 168 + 4 = 172.
    const Case cases[] = {
        {"valid boxes stay as typed", TimeBox::Minute, "14", "23", "14", "23", "14:23", 172},
        {"75 minutes become 0", TimeBox::Minute, "14", "75", "14", "0", "14:00", 168},
        {"hour 25 becomes 0", TimeBox::Hour, "25", "30", "0", "30", "00:30", 6},
        {"a cleared box stays empty", TimeBox::Hour, "", "05", "", "05", "00:05", 1},
        {"both invalid: the other box too", TimeBox::Minute, "ab", "75", "0", "0", "00:00", 0},
        {"the other box alone invalid", TimeBox::Hour, "12", "x", "0", "0", "00:00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeftBoxes boxes = correctBoxesOnLeave(c.left, c.hours, c.minutes);
        EXPECT_EQ(boxes.hourText, c.expectedHours);
        EXPECT_EQ(boxes.minuteText, c.expectedMinutes);
        EXPECT_EQ(boxes.time, c.time);
        EXPECT_EQ(boxes.spin, c.spin);
    }
}

TEST(ScheduleSpin, TypedTimeMovesDownToAMultipleOfFiveThroughTheSpin)
{
    // 14 and 23 typed, the minute box left: the spin takes 172, which writes 14:20 into the boxes.
    const LeftBoxes left = correctBoxesOnLeave(TimeBox::Minute, "14", "23");
    const auto [hours, minutes] = boxesOfSpin(wrapSpin(left.spin));
    EXPECT_EQ(hours, "14");
    EXPECT_EQ(minutes, "20");
    // The boxes form a valid time again, now equal to the spin's 172 * 5 = 860 minutes.
    EXPECT_EQ(timeOfBoxes(hours, minutes), "14:20");
}

} // namespace
} // namespace tarn
