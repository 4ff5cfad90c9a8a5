#pragma once

#include <cstdint>
#include <mutex>

namespace tarn {

// Where "now" comes from, so that tests can fix it.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the epoch, on the wall clock: what a time of day is read from. It jumps
    // when the clock is set (by hand, or NTP correcting a machine that booted ahead).
    [[nodiscard]] virtual std::int64_t nowSeconds() = 0;
    // Seconds on a clock that never goes back, at the pace of real time, time asleep included;
    // its zero is arbitrary. What a length of time is counted on.
    [[nodiscard]] virtual std::int64_t steadySeconds() = 0;
};

// Readings of a source that should never go back, made so that they never do: a step back of
// the source is taken out, and the readings go on from the last one.
class ForwardOnlyReadings {
public:
    [[nodiscard]] std::int64_t next(std::int64_t sourceReading);

private:
    std::int64_t m_stepsBack = 0;
    std::int64_t m_last = 0;
    bool m_any = false;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] std::int64_t nowSeconds() override;
    [[nodiscard]] std::int64_t steadySeconds() override;

private:
    std::mutex m_steadyLock;
    ForwardOnlyReadings m_steady;
};

} // namespace tarn
