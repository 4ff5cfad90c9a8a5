#pragma once

#include "progress/event_pace.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tarn {

// The steady clock as a thread of its own reads it, about every EventPace interval: a reading
// costs one load, not a clock call, so the walk can ask at every entry. The thread sleeps once
// nobody has read it for about a second (a program that waits for its next run wakes no one), and
// the next reading wakes it; that reading, and any taken before the thread has ticked, asks the
// steady clock itself. The thread takes no signals: they still reach the program's own thread.
class TickingClock final : public MillisecondClock {
public:
    TickingClock();
    ~TickingClock() override;
    TickingClock(const TickingClock&) = delete;
    TickingClock& operator=(const TickingClock&) = delete;

    [[nodiscard]] std::int64_t nowMilliseconds() override;

    // Milliseconds of the steady clock, never 0 (0 marks a clock whose thread sleeps).
    [[nodiscard]] static std::int64_t steadyMilliseconds();

private:
    void tickWhileRead();
    void wake();

    std::atomic<std::int64_t> m_published{0};
    std::atomic<bool> m_read{false};
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_awake = false;
    bool m_ending = false;
    bool m_ticking = false;   // its thread started; set before any reading
    std::thread m_thread;
};

} // namespace tarn
