#include "platform/clock.h"

#include <time.h>

#include <ctime>

namespace tarn {

std::int64_t ForwardOnlyReadings::next(std::int64_t sourceReading)
{
    std::int64_t reading = sourceReading + m_stepsBack;
    if (m_any && reading < m_last) {
        m_stepsBack += m_last - reading;
        reading = m_last;
    }
    m_any = true;
    m_last = reading;
    return reading;
}

std::int64_t SystemClock::nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t SystemClock::steadySeconds()
{
    // The boot-time clock goes on while the machine sleeps, so an interval that ran out during
    // a suspend is due at the first tick after it, as on the wall clock. Tools that fake the
    // time for a process (faketime) move it with the wall clock, back as well: hence the guard.
    timespec source{};
    if (::clock_gettime(CLOCK_BOOTTIME, &source) != 0)
        (void)::clock_gettime(CLOCK_MONOTONIC, &source);
    const std::lock_guard<std::mutex> lock(m_steadyLock);
    return m_steady.next(static_cast<std::int64_t>(source.tv_sec));
}

} // namespace tarn
