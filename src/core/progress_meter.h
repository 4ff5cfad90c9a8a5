#pragma once

#include <cstdint>
#include <optional>

namespace tarn {

// The progress bar's arithmetic, without any window: the bar moves every `step` entries (3 per
// cent of the total, at least 1), and the remaining time is the time so far scaled by the ratio
// of entries still to come to entries done.
class ProgressMeter {
public:
    // Minimum and value 0, pending count 0.
    void reset();
    // The survey's total; the step is the whole part of total x 0.03, at least 1.
    void start(std::int64_t total);

    // Counts one entry. Returns true when the bar's value moved (every `step` entries).
    bool countEntry();
    // Forgets the entries counted since the last move.
    void clearPending() { m_pending = 0; }

    // Remaining time as a fraction of a day, from the seconds elapsed since the passes began;
    // 0 when the value has reached the maximum or nothing is done yet.
    [[nodiscard]] double remainingDays(double elapsedSeconds) const;

    [[nodiscard]] std::int64_t value() const { return m_value; }
    [[nodiscard]] std::int64_t maximum() const { return m_maximum; }
    [[nodiscard]] std::int64_t step() const { return m_step; }
    [[nodiscard]] std::int64_t pending() const { return m_pending; }

private:
    std::int64_t m_maximum = 0;
    std::int64_t m_value = 0;
    std::int64_t m_step = 1;
    std::int64_t m_pending = 0;
};

} // namespace tarn
