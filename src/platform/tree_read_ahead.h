#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tarn {

// Reads ahead of a walk, on a thread of its own: it goes through the master tree in the order the
// walk will, looks at each entry's backup twin, and asks the system to read in the contents of
// master files that are likely to be copied (missing on the backup, or another time or size).
// The walk then finds the entries' records and those files' contents in memory instead of
// waiting on the disk for each in turn. It only reads, and only gives hints: whatever it does or
// fails to do, the walk's results are the same. It stays a bounded number of entries ahead.
class TreeReadAhead {
public:
    TreeReadAhead(std::string master, std::string backup, bool childFolders);
    ~TreeReadAhead();
    TreeReadAhead(const TreeReadAhead&) = delete;
    TreeReadAhead& operator=(const TreeReadAhead&) = delete;

    // The walk has taken one more entry.
    void entryTaken();
    // Asks the thread to end and waits for it.
    void stop();

    [[nodiscard]] std::int64_t entriesSeen() const { return m_seen.load(); }

private:
    void run();
    void walk(int masterFolder, int backupFolder, int depth);
    bool waitForRoom();

    std::string m_master;
    std::string m_backup;
    bool m_childFolders;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_seen{0};
    std::atomic<std::int64_t> m_taken{0};
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::thread m_thread;
};

} // namespace tarn
