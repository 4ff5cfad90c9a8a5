#pragma once

#include <cstdint>

namespace tarn {

// A clock of milliseconds that only ever moves forward, for pacing; not a time of day.
class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    [[nodiscard]] virtual std::int64_t nowMilliseconds() = 0;
};

// When a run lets the windows' pending events run: at the first call, then only once the
// interval has passed on the clock, however many entries the walk visits meanwhile. Stop is not
// paced: the walk reads the stop flag at every entry, and this decides only how often a press of
// the button, a repaint or a timer gets its turn.
class EventPace {
public:
    // About 60 turns a second: the window repaints and the Stop button answers as smoothly as
    // at every entry, and a walk of fast entries pays for a few dozen turns a second only.
    static constexpr std::int64_t kIntervalMilliseconds = 15;

    explicit EventPace(MillisecondClock& clock) : m_clock(&clock) {}

    // True when the events are due now; the next are due an interval after this call. A clock
    // that went back counts as due, so that no turn is ever lost to it.
    [[nodiscard]] bool due();

    void setClock(MillisecondClock& clock) { m_clock = &clock; }

private:
    MillisecondClock* m_clock;
    std::int64_t m_lastTurn = 0;
    bool m_hadTurn = false;
};

} // namespace tarn
