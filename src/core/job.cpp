/*
 * Turns the clock's seconds into a local DateTime, zero when unconvertible.
 */
#include "core/job.h"

namespace tarn {

DateTime Job::now() const
{
    return localDateTimeFromSeconds(clock.nowSeconds()).value_or(DateTime{});
}

} // namespace tarn
