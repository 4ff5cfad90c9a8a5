/*
 * Decides when a scheduled run is due, and keeps the hour box, the minute box and the spin value
 * in step. One time text serves both schedules: a time of day for the daily one, a length for the
 * interval one. decideTick only answers and changes nothing; an interval that has run out stays
 * due until markNextRun starts the count anew.
 */
#include "app/schedule_rules.h"

#include "core/date_time.h"
#include "platform/clock.h"

#include <ctime>

namespace tarn {

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// A box or field of one or two decimal digits, up to the highest value allowed.
std::optional<int> smallNumber(std::string_view text, int highest)
{
    // Two digits at most keep the value below 100, so it cannot overflow; a sign or a blank fails
    // the digit check below.
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > highest)
        return std::nullopt;
    return value;
}

std::string twoDigits(int value)
{
    // Adding 100 supplies the leading zero: 7 becomes "107", then "07". Holds for 0 to 99.
    return std::to_string(value + 100).substr(1);
}

std::string_view boxOrZeros(std::string_view text)
{
    return text.empty() ? std::string_view("00") : text;
}

} // namespace

std::optional<HoursMinutes> hoursMinutesOf(std::string_view time)
{
    const std::size_t colon = time.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view minuteText = time.substr(colon + 1);
    const std::size_t secondsColon = minuteText.find(':');
    if (secondsColon != std::string_view::npos) {
        // Seconds must be valid but are then dropped: "7:05:30" gives 7 and 5, "7:05:75" gives
        // nothing.
        if (!smallNumber(minuteText.substr(secondsColon + 1), 59))
            return std::nullopt;
        minuteText = minuteText.substr(0, secondsColon);
    }
    const std::optional<int> hours = smallNumber(time.substr(0, colon), 23);
    const std::optional<int> minutes = smallNumber(minuteText, 59);
    if (!hours || !minutes)
        return std::nullopt;
    return HoursMinutes{*hours, *minutes};
}

ScheduleNow scheduleNow(Clock& clock)
{
    return {clock.nowSeconds(), clock.steadySeconds()};
}

bool dailyRunDue(std::int64_t nowSeconds, const std::string& time)
{
    const std::optional<HoursMinutes> at = hoursMinutesOf(time);
    if (!at)
        return false;
    const auto instant = static_cast<std::time_t>(nowSeconds);
    std::tm local{};
    if (::localtime_r(&instant, &local) == nullptr)
        return false;
    // True throughout the minute, so a tick need not fall on its first second.
    return local.tm_hour == at->hours && local.tm_min == at->minutes;
}

std::int64_t intervalSeconds(const std::string& time)
{
    const std::optional<HoursMinutes> length = hoursMinutesOf(time);
    // A length of zero would be due at every tick, so it counts as a whole day, as does an
    // unreadable text. "01:30" gives 5400.
    if (!length || (length->hours == 0 && length->minutes == 0))
        return kSecondsPerDay;
    return std::int64_t{length->hours} * 3600 + std::int64_t{length->minutes} * 60;
}

// Despite its name, `nextRunSteady` is the moment the count began, as markNextRun sets it: begun
// at 1000 with "00:10", the run is due from 1600 on.
bool intervalRunDue(std::int64_t nowSteady, std::int64_t nextRunSteady, const std::string& time)
{
    // Counted on the steady clock: neither summer time nor a wall clock set back or forward
    // shortens or stretches it.
    return nowSteady - nextRunSteady >= intervalSeconds(time);
}

TickAction decideTick(bool runInProgress, const MirrorConditions& conditions,
                      const ScheduleState& schedule, ScheduleNow now)
{
    if (runInProgress || !conditions.TimerOn)
        return TickAction::Nothing;
    switch (conditions.DateMode) {
    case Schedule::EveryDay:
        return dailyRunDue(now.wallSeconds, conditions.Time) ? TickAction::RunDaily : TickAction::Nothing;
    case Schedule::Interval:
        return intervalRunDue(now.steadySeconds, schedule.NextRunSteady, conditions.Time)
                   ? TickAction::RunInterval
                   : TickAction::Nothing;
    }
    return TickAction::Nothing;
}

void markNextRun(ScheduleState& schedule, ScheduleNow now)
{
    schedule.NextRunSteady = now.steadySeconds;
    // When the local time cannot be worked out, the earlier NextRun stays; the interval is counted
    // from the steady value alone.
    if (const std::optional<DateTime> local = localDateTimeFromSeconds(now.wallSeconds))
        schedule.NextRun = *local;
}

int spinValueOfTime(int hours, int minutes)
{
    // Steps of five minutes, rounded down: 7:33 is 453 minutes and gives 90, which boxesOfSpin
    // turns back into "07" and "30".
    return (hours * 60 + minutes) / 5;
}

int wrapSpin(int value)
{
    // A value past either end goes to the opposite end, however far past it is; the excess is not
    // carried over.
    if (value >= kSpinSteps)
        return 0;
    if (value < 0)
        return kSpinSteps - 1;
    return value;
}

std::pair<std::string, std::string> boxesOfSpin(int value)
{
    const int hours = value * 5 / 60;
    return {twoDigits(hours), twoDigits(value * 5 - hours * 60)};
}

std::optional<std::string> timeOfBoxes(std::string_view hourText, std::string_view minuteText)
{
    const std::optional<int> hours = smallNumber(boxOrZeros(hourText), 23);
    const std::optional<int> minutes = smallNumber(boxOrZeros(minuteText), 59);
    if (!hours || !minutes)
        return std::nullopt;
    return twoDigits(*hours) + ":" + twoDigits(*minutes);
}

LeftBoxes correctBoxesOnLeave(TimeBox left, std::string_view hourText, std::string_view minuteText)
{
    LeftBoxes boxes{std::string(hourText), std::string(minuteText), {}, 0};
    std::string& leftText = left == TimeBox::Hour ? boxes.hourText : boxes.minuteText;
    std::string& otherText = left == TimeBox::Hour ? boxes.minuteText : boxes.hourText;
    std::optional<std::string> time = timeOfBoxes(boxes.hourText, boxes.minuteText);
    // The box just left is reset first, so a good value in the other survives: leaving the hour
    // box with "25" beside "40" gives "00:40". The other is reset only if the time still cannot be
    // read.
    if (!time) {
        leftText = "0";
        time = timeOfBoxes(boxes.hourText, boxes.minuteText);
    }
    if (!time) {
        otherText = "0";
        time = timeOfBoxes(boxes.hourText, boxes.minuteText);
    }
    boxes.time = time.value_or("00:00");
    const std::optional<HoursMinutes> parts = hoursMinutesOf(boxes.time);
    // The spin value is rounded down to its step while the boxes keep their text, so "33" stays in
    // the minute box.
    boxes.spin = parts ? spinValueOfTime(parts->hours, parts->minutes) : 0;
    return boxes;
}

} // namespace tarn
