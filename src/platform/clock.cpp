/*
 * Gives the system's current time in whole seconds.
 */
#include "platform/clock.h"

#include <ctime>

namespace tarn {

std::int64_t SystemClock::nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace tarn
