#pragma once

#include "core/date_time.h"
#include "core/mirror_conditions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarn {

class Clock;

// The scheduler's arithmetic. "Now" is always given: the time of day of a daily run is read from
// the wall clock (seconds since the epoch, in the local time zone); the length of an interval is
// counted on the steady clock, so that setting the wall clock neither delays nor hastens it.

struct ScheduleNow {
    std::int64_t wallSeconds = 0;
    std::int64_t steadySeconds = 0;
};

[[nodiscard]] ScheduleNow scheduleNow(Clock& clock);

struct HoursMinutes {
    int hours = 0;
    int minutes = 0;
};

// The hours and minutes of a time text "h:mm" (one or two digits each; seconds after a further
// ":" are ignored). Empty when the text is no valid time of day.
[[nodiscard]] std::optional<HoursMinutes> hoursMinutesOf(std::string_view time);

// Every Day: due while the local hour and minute of now are those of the time.
[[nodiscard]] bool dailyRunDue(std::int64_t nowSeconds, const std::string& time);

// Every Time: due once the interval has passed since the steady reading nextRunSteady. The
// interval is the time read as hours and minutes, one day when it is 00:00 or not a valid time.
[[nodiscard]] std::int64_t intervalSeconds(const std::string& time);
[[nodiscard]] bool intervalRunDue(std::int64_t nowSteady, std::int64_t nextRunSteady,
                                  const std::string& time);

enum class TickAction {
    Nothing,
    RunDaily,
    RunInterval,
};

// The scheduler's own state, kept by whoever runs the timer, whatever condition file is read.
struct ScheduleState {
    DateTime NextRun{};
    std::int64_t NextRunSteady = 0;   // NextRun on the steady clock: the interval is counted on it
};

// What a tick of the scheduler's timer does. A run in progress (of any kind) and a timer that has
// been switched off meanwhile start nothing.
// The interval counts from the state's NextRunSteady.
[[nodiscard]] TickAction decideTick(bool runInProgress, const MirrorConditions& conditions,
                                    const ScheduleState& schedule, ScheduleNow now);

// Counts the interval from now: when the timer is switched on and when an interval run ended.
void markNextRun(ScheduleState& schedule, ScheduleNow now);

// The spin holds the time in 5-minute steps: 0 is 00:00, 287 is 23:55.
constexpr int kSpinSteps = 24 * 60 / 5;

[[nodiscard]] int spinValueOfTime(int hours, int minutes);
// A value past either end of the day wraps to the other end.
[[nodiscard]] int wrapSpin(int value);
// The hour and minute box texts, two digits each, of a spin value within the day.
[[nodiscard]] std::pair<std::string, std::string> boxesOfSpin(int value);

// The time "hh:mm" of the two boxes, an empty box counting as "00"; empty when the boxes do not
// form a valid time of day ("7", "5" gives "07:05"; "14", "75" gives nothing).
[[nodiscard]] std::optional<std::string> timeOfBoxes(std::string_view hourText,
                                                     std::string_view minuteText);

// The boxes after one of them lost the focus, the time they form and the spin value that follows.
struct LeftBoxes {
    std::string hourText;
    std::string minuteText;
    std::string time;   // always a valid "hh:mm"
    int spin = 0;
};

enum class TimeBox {
    Hour,
    Minute,
};

// An invalid box that was left is set to "0"; should the boxes still not form a time (the other
// box is invalid too), the other box is set to "0" as well, so the correction ends at once.
[[nodiscard]] LeftBoxes correctBoxesOnLeave(TimeBox left, std::string_view hourText,
                                            std::string_view minuteText);

} // namespace tarn
