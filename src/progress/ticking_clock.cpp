#include "progress/ticking_clock.h"

#include "platform/thread_start.h"

#include <chrono>
#include <csignal>

#include <pthread.h>

namespace tarn {

namespace {

// Ticks that nobody read before the thread sleeps: about a second.
constexpr int kIdleTicks = 64;

} // namespace

TickingClock::TickingClock()
{
    // The thread starts with every signal blocked, so that an interrupt is handled, and a slow
    // call interrupted, on the thread that runs the walk, as without this clock.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // Without a thread of its own (a limit of threads), every reading asks the steady clock.
    m_ticking = startThread(m_thread, [this] { tickWhileRead(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TickingClock::~TickingClock()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wakeUp.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

std::int64_t TickingClock::steadyMilliseconds()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count() + 1;
}

std::int64_t TickingClock::nowMilliseconds()
{
    if (!m_ticking)
        return steadyMilliseconds();
    const std::int64_t published = m_published.load(std::memory_order_relaxed);
    if (published != 0) {
        m_read.store(true, std::memory_order_relaxed);
        return published;
    }
    wake();
    return steadyMilliseconds();
}

void TickingClock::wake()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_awake)
            return;
        m_awake = true;
    }
    m_wakeUp.notify_one();
}

void TickingClock::tickWhileRead()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        m_wakeUp.wait(lock, [this] { return m_awake || m_ending; });
        m_read.store(true, std::memory_order_relaxed);
        for (int idle = 0; !m_ending && idle < kIdleTicks;) {
            m_published.store(steadyMilliseconds(), std::memory_order_relaxed);
            m_wakeUp.wait_for(lock, std::chrono::milliseconds(EventPace::kIntervalMilliseconds),
                              [this] { return m_ending; });
            idle = m_read.exchange(false, std::memory_order_relaxed) ? 0 : idle + 1;
        }
        // Asleep from here: the next reading asks the steady clock and wakes the thread.
        m_published.store(0, std::memory_order_relaxed);
        m_awake = false;
    }
}

} // namespace tarn
