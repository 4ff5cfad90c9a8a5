#pragma once

#include "job/copy_queue.h"
#include "platform/file_system.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarn {

// The copies of small master files made on a few threads of their own while the walk goes on:
// the walk hands each on and goes to its next entry; the line of each copy is written on the
// walk's thread, in the order the copies were begun, before any later line of the walk.
class CopiesInFlight final : public CopyQueue {
public:
    CopiesInFlight(FileSystem& fs, int atOnce);
    ~CopiesInFlight() override;
    CopiesInFlight(const CopiesInFlight&) = delete;
    CopiesInFlight& operator=(const CopiesInFlight&) = delete;

    void start(Job& job, QueuedCopy copy) override;
    void writeLinesBefore(Job& job) override;
    // Writes the lines of every copy begun; gives how many of all the copies failed.
    [[nodiscard]] int finish(Job& job);

private:
    struct Copy {
        QueuedCopy copy;
        SystemError result{};
        bool done = false;
    };

    void serve();
    void writeOldest(Job& job);

    FileSystem& m_fs;
    std::size_t m_atOnce;
    std::deque<std::unique_ptr<Copy>> m_begun;   // the walk's thread only: oldest first
    std::mutex m_mutex;
    std::condition_variable m_toDo;
    std::condition_variable m_done;
    std::deque<Copy*> m_waiting;                 // begun, not yet taken by a thread
    bool m_ending = false;
    int m_idle = 0;                 // threads waiting for work
    const Copy* m_awaited = nullptr;   // the copy the walk waits for
    bool m_writing = false;
    int m_failed = 0;
    std::vector<std::thread> m_threads;
};

// The copies of the master pass that is about to begin: several at once where the settings ask
// for it, the machine has the cores, the file system allows it and the backup volume is not a
// rotational disk or a USB stick; empty otherwise.
[[nodiscard]] std::unique_ptr<CopiesInFlight> copiesForMasterPass(Job& job, const std::string& backupFolder);

} // namespace tarn
