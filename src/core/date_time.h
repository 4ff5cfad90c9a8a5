#pragma once

#include "platform/locale_formats.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

// A date-time as the job keeps it: days since 1899-12-30 with the time of day as the fraction,
// in local time. Zero is the "zero date-time" of an entry that does not exist.
struct DateTime {
    double days = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct CivilTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

[[nodiscard]] DateTime dateTimeFromCivil(const CivilTime& civil);
[[nodiscard]] CivilTime civilFromDateTime(DateTime value);

// Converts an instant to local time, to the whole second. Empty when the instant cannot be
// shown as a local date between the years 100 and 9999.
[[nodiscard]] std::optional<DateTime> localDateTimeFromSeconds(std::int64_t secondsSinceEpoch);

// Formats with a pattern of y M d H h m s AP ap; other characters are copied.
[[nodiscard]] std::string formatDateTime(DateTime value, const std::string& pattern,
                                         const LocaleFormats& formats);

// The general form: short date, a blank, the long time; the date alone at exactly midnight;
// the time alone when the date part is zero.
[[nodiscard]] std::string generalDateTimeText(DateTime value, const LocaleFormats& formats);

// A span of days as "h:mm:ss": hours of the time-of-day part without a leading zero, whole days
// dropped.
[[nodiscard]] std::string spanText(double days);

// The date as "yymmdd".
[[nodiscard]] std::string yymmddText(DateTime value);

} // namespace tarn
