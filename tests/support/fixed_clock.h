#pragma once

#include "platform/clock.h"

namespace tarn::test {

// A clock that stands still until a test moves it.
class FixedClock : public Clock {
public:
    explicit FixedClock(std::int64_t seconds = 0) : m_seconds(seconds) {}
    std::int64_t nowSeconds() override { return m_seconds; }
    void set(std::int64_t seconds) { m_seconds = seconds; }
    void advance(std::int64_t seconds) { m_seconds += seconds; }

private:
    std::int64_t m_seconds;
};

} // namespace tarn::test
