#pragma once

#include "core/copy_queue.h"
#include "platform/file_system.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarn {

// The copies of master files made on a few threads of their own while the walk goes on:
// the walk hands each on and goes to its next entry; the line of each copy is written on the
// walk's thread, in the order the copies were begun, and the walk's own lines wait their turn
// among them. Each thread copies into one backup folder at a time, and two share one only where
// nothing else waits: files made side by side in one folder wait for each other on the folder's
// lock, while files made in different folders do not. Large files are copied side by side
// wherever they go: their time is their data.
class CopiesInFlight final : public CopyQueue {
public:
    // Copies from the tree `master` into the tree `backup`.
    CopiesInFlight(ConfinedTree& master, ConfinedTree& backup, int atOnce);
    ~CopiesInFlight() override;
    CopiesInFlight(const CopiesInFlight&) = delete;
    CopiesInFlight& operator=(const CopiesInFlight&) = delete;

    void start(Run& run, QueuedCopy copy) override;
    bool queueLine(Run& run, ReportKind kind, const std::string& text, bool reportOn) override;
    void writeLinesBefore(Run& run) override;
    // Writes the lines of every copy begun; gives how many of all the copies failed. After a
    // Stop the copies no thread has begun yet are not made, and give no line.
    [[nodiscard]] int finish(Run& run);

    // How many copies and lines the walk may be ahead of the oldest line not yet written.
    static constexpr std::size_t kWindow = 1024;
    // How many copies wait, all in folders that threads work in, before another thread joins one.
    static constexpr std::size_t kShareFolderFrom = 64;

private:
    static constexpr std::uint32_t kNoFolder = 0;
    // Marks the numbers given to large files, each its own: the folders count below it.
    static constexpr std::uint32_t kLargeFile = std::uint32_t{1} << 31;
    // How long the walk waits for a copy before it lets the window's events run.
    static constexpr std::chrono::milliseconds kEventsEvery{15};

    // One line in walk order: a copy with the line it gives, or a line of the walk's own.
    struct Entry {
        QueuedCopy copy;
        std::uint32_t folder = kNoFolder;   // the backup folder it goes to, numbered as the walk meets them
        bool ownLine = false;
        bool reportOn = false;              // of an own line
        SystemError result{};
        bool done = false;
        bool cancelled = false;
    };

    void serve();
    // Starts one more thread; false when none is to be had.
    [[nodiscard]] bool startAnother();
    // Makes the copies that wait, on the walk's thread: where no thread could be started.
    void copyWaitingHere();
    // The next copy for a thread that works in `folder`: one more of that folder, else the oldest
    // of a folder no thread works in, which becomes the thread's. Under the mutex.
    [[nodiscard]] Entry* takeNext(std::uint32_t& folder);
    [[nodiscard]] bool isTaken(std::uint32_t folder) const;
    // Waits until the entry is done (a line of the walk's own is at once).
    void awaitDone(Run& run, const Entry& entry);
    void writeOldest(Run& run);
    // After a Stop: the copies no thread has begun are not made. Under the mutex.
    void cancelWaiting();
    void push(std::unique_ptr<Entry> entry, Run& run);

    // Makes one copy, on whichever thread.
    [[nodiscard]] Status copy(const QueuedCopy& copy);

    ConfinedTree& m_master;
    ConfinedTree& m_backup;
    std::size_t m_atOnce;
    // The walk's thread only.
    std::deque<std::unique_ptr<Entry>> m_begun;   // oldest first
    std::string m_lastFolder;
    std::uint32_t m_lastFolderNumber = kNoFolder;
    std::uint32_t m_largeFileNumber = 0;
    bool m_writing = false;
    int m_failed = 0;
    // Under the mutex.
    std::mutex m_mutex;
    std::condition_variable m_toDo;
    std::condition_variable m_done;
    std::deque<Entry*> m_waiting;           // begun, not yet taken by a thread
    std::vector<std::uint32_t> m_taken;     // the folders threads work in
    bool m_ending = false;
    int m_idle = 0;                         // threads waiting for work
    int m_starting = 0;                     // threads started that have not yet looked for work
    int m_largeWaiting = 0;                 // large files among the copies waiting
    const Entry* m_awaited = nullptr;       // the copy the walk waits for
    std::vector<std::thread> m_threads;
};

// The copies of the master pass that is about to begin: several at once where the settings ask
// for it, the machine has the cores, the file system allows it and the backup volume is not a
// rotational disk or a USB stick; empty otherwise.
[[nodiscard]] std::unique_ptr<CopiesInFlight> copiesForMasterPass(Run& run,
                                                                  const std::string& backupFolder);

} // namespace tarn
