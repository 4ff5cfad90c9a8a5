#pragma once

#include "platform/clock.h"

namespace tarn::test {

// A clock that stands still until a test moves it. `set` sets the wall clock alone, as a user or
// NTP does; `advance` lets time pass on both clocks, and a step back is the wall clock set back.
class FixedClock : public Clock {
public:
    explicit FixedClock(std::int64_t seconds = 0) : m_seconds(seconds) {}
    std::int64_t nowSeconds() override { return m_seconds; }
    std::int64_t steadySeconds() override { return m_steady; }
    void set(std::int64_t seconds) { m_seconds = seconds; }
    void advance(std::int64_t seconds)
    {
        m_seconds += seconds;
        if (seconds > 0)
            m_steady += seconds;
    }

private:
    std::int64_t m_seconds;
    std::int64_t m_steady = 1'000;
};

} // namespace tarn::test
