#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tarn {

class ConfinedTree;

// Flushes the backup's volume over and over on a thread of its own while a run writes it, so
// that the disk takes what the run wrote while it copies on, and the flush at the run's end, the
// one that reports, finds little left to write. What these flushes meet is not told: the flush
// at the end meets it again.
class BackgroundFlush {
public:
    BackgroundFlush(ConfinedTree& backup, std::chrono::milliseconds pause);
    ~BackgroundFlush() { stop(); }
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Starts the thread the first time; does nothing after that, or after stop(), or where no
    // thread can be started or the limit of open files leaves little room (the run's own flush
    // then does all the work, as it would anyway). True where a thread of its own flushes beside
    // the run.
    bool start();
    // Returns once the flush in progress, if any, has returned and the thread has ended.
    void stop();

private:
    void flushUntilStopped();

    ConfinedTree& m_backup;
    const std::chrono::milliseconds m_pause;
    std::mutex m_mutex;
    std::condition_variable m_stopAsked;
    bool m_stopping = false;
    bool m_started = false;
    std::thread m_thread;
};

} // namespace tarn
