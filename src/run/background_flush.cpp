#include "run/background_flush.h"

#include "platform/descriptor_budget.h"
#include "platform/confined_tree.h"
#include "platform/thread_start.h"

#include <utility>

namespace tarn {

BackgroundFlush::BackgroundFlush(ConfinedTree& backup, std::chrono::milliseconds pause)
    : m_backup(backup), m_pause(pause)
{
}

bool BackgroundFlush::start()
{
    if (m_started)
        return m_thread.joinable();
    m_started = true;
    // Each flush opens the folder: under a low limit of open files that one could be the one a
    // copy then lacks.
    if (descriptorsToSpare() < kDescriptorsSpareForFlushes)
        return false;
    return startThread(m_thread, [this] { flushUntilStopped(); });
}

void BackgroundFlush::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_stopAsked.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    m_started = true;   // no start after a stop
}

void BackgroundFlush::flushUntilStopped()
{
    // At least once, however soon the stop comes: a thread that was started has flushed.
    std::unique_lock<std::mutex> lock(m_mutex);
    do {
        lock.unlock();
        // A failure (the volume gone, a write-back that failed) ends the flushing here.
        const bool flushed = m_backup.flushVolume().ok();
        lock.lock();
        if (!flushed)
            return;
        m_stopAsked.wait_for(lock, m_pause, [this] { return m_stopping; });
    } while (!m_stopping);
}

} // namespace tarn
