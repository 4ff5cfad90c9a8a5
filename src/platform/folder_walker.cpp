#include "platform/folder_walker.h"

#include "platform/descriptor_budget.h"
#include "platform/own_temporaries.h"
#include "platform/passed_over_names.h"
#include "platform/thread_start.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarn {

namespace {

constexpr int kMostThreads = 8;

std::string_view nameBeforeNul(std::string_view field)
{
    const std::size_t end = field.find('\0');
    return end == std::string_view::npos ? field : field.substr(0, end);
}

// Ends a listing without a failure: no more entries, or (on some file systems) none at all.
bool endsListing(const SystemError& error)
{
    return error.code == ErrorNoMoreFiles || error.code == ErrorFileNotFound;
}

std::string childPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// What a kept listing costs in memory, near enough for a budget.
std::size_t bytesOf(const WalkedFolder& folder)
{
    std::size_t bytes = sizeof(WalkedFolder) + folder.entries.capacity() * sizeof(WalkedEntry);
    for (const WalkedEntry& entry : folder.entries) {
        if (entry.name.capacity() > 15)
            bytes += entry.name.capacity() + 1;
    }
    return bytes;
}

// The folders below a read folder that the tree goes on into.
template <class Visit>
void forEachFolderToRead(WalkedFolder& folder, const TreeRequest& request, Visit visit)
{
    if (!request.childFolders)
        return;
    if (request.stopAt && folder.identity && *folder.identity == *request.stopAt)
        return;
    for (WalkedEntry& entry : folder.entries) {
        if (entry.isFolder() && !entry.ownTemporary)
            visit(entry);
    }
}

class SerialTreeReader {
public:
    SerialTreeReader(ConfinedTree& fs, const TreeRequest& request, const std::function<bool()>& goOn)
        : m_fs(fs), m_request(request), m_goOn(goOn) {}

    bool read(WalkedFolder& folder, const std::string& path)
    {
        folder = readWalkedFolder(m_fs, path, m_request.detail);
        m_bytes += bytesOf(folder);
        if (m_bytes > m_request.byteBudget || !m_goOn())
            return false;
        bool goingOn = true;
        forEachFolderToRead(folder, m_request, [&](WalkedEntry& entry) {
            if (!goingOn)
                return;
            entry.below = std::make_unique<WalkedFolder>();
            goingOn = read(*entry.below, childPath(path, entry.name));
        });
        return goingOn;
    }

private:
    ConfinedTree& m_fs;
    const TreeRequest& m_request;
    const std::function<bool()>& m_goOn;
    std::size_t m_bytes = 0;
};

// Several threads read folders at once: each read folder hands its subfolders on as further
// work. Each folder's listing is written by the one thread that reads it, into the place its
// parent made for it before handing it on, so the tree comes out as one thread would read it.
class ParallelTreeReader {
public:
    ParallelTreeReader(ConfinedTree& fs, const TreeRequest& request) : m_fs(fs), m_request(request) {}

    bool read(WalkedFolder& top, const std::function<bool()>& goOn)
    {
        // The top is read here. Threads are started as the work waiting outgrows the threads
        // free to take it: a tree of one folder costs no thread, whose start and end would cost
        // more than reading it.
        m_pending = 1;
        std::size_t bytes = 0;
        std::vector<Work> found = readOne(Work{&top, m_request.top}, bytes);
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(m_request.threads));
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            addRead(found, bytes);
            while (m_pending > 0 && !m_givenUp) {
                if (wantsAThread()) {
                    ++m_started;
                    lock.unlock();
                    std::thread thread;
                    const bool started = startThread(thread, [this] { serve(); });
                    if (started)
                        threads.push_back(std::move(thread));
                    lock.lock();
                    if (!started) {
                        // A limit of threads: those there are read the rest.
                        --m_started;
                        m_threadsAtMost = m_started;
                    }
                    continue;
                }
                if (m_started == 0 && !m_work.empty()) {
                    // No thread at all: this one reads the folders, one at a time.
                    readWaiting(lock);
                    lock.unlock();
                    const bool goingOn = goOn();
                    lock.lock();
                    if (!goingOn)
                        m_givenUp = true;
                    continue;
                }
                m_done.wait_for(lock, std::chrono::milliseconds(15),
                                [this] { return m_pending == 0 || m_givenUp || wantsAThread(); });
                if (wantsAThread())
                    continue;
                lock.unlock();
                const bool goingOn = goOn();
                lock.lock();
                if (!goingOn)
                    m_givenUp = true;
            }
            m_givenUp = m_givenUp || m_overBudget;
        }
        m_workToDo.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        return !m_givenUp;
    }

private:
    struct Work {
        WalkedFolder* folder;
        std::string path;
    };

    // Reads one folder into the place made for it; gives the folders below it to be read, and
    // in `bytes` what its listing takes.
    std::vector<Work> readOne(const Work& work, std::size_t& bytes)
    {
        *work.folder = readWalkedFolder(m_fs, work.path, m_request.detail);
        std::vector<Work> found;
        forEachFolderToRead(*work.folder, m_request, [&](WalkedEntry& entry) {
            entry.below = std::make_unique<WalkedFolder>();
            found.push_back(Work{entry.below.get(), childPath(work.path, entry.name)});
        });
        bytes = bytesOf(*work.folder);
        return found;
    }

    // A folder read: its subfolders become work. Under the mutex.
    void addRead(std::vector<Work>& found, std::size_t bytes)
    {
        m_bytes += bytes;
        if (m_bytes > m_request.byteBudget) {
            m_overBudget = true;
            m_givenUp = true;
        }
        // Pushed in reverse, so that the first subfolder is taken first.
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            m_work.push_back(std::move(*it));
        m_pending += found.size();
        --m_pending;
        if (!found.empty())
            m_workToDo.notify_all();
        if (m_pending == 0 || m_givenUp) {
            m_done.notify_all();
            m_workToDo.notify_all();
        } else if (wantsAThread()) {
            m_done.notify_all();
        }
    }

    // More work waits than there are threads free to take it, and another may start. Under the
    // mutex.
    [[nodiscard]] bool wantsAThread() const
    {
        return !m_givenUp && m_pending > 0 && m_started < m_threadsAtMost
               && m_work.size() > static_cast<std::size_t>(m_started - m_busy);
    }

    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_workToDo.wait(lock, [this] { return m_givenUp || m_pending == 0 || !m_work.empty(); });
            if (m_givenUp || m_pending == 0)
                return;
            readWaiting(lock);
        }
    }

    // Reads the next folder of the work, under the lock given, which is let go while it reads.
    void readWaiting(std::unique_lock<std::mutex>& lock)
    {
        // The deepest folder first: the work waiting stays as small as a walk's path.
        Work work = std::move(m_work.back());
        m_work.pop_back();
        ++m_busy;
        lock.unlock();
        std::size_t bytes = 0;
        std::vector<Work> found = readOne(work, bytes);
        lock.lock();
        --m_busy;
        addRead(found, bytes);
    }

    ConfinedTree& m_fs;
    const TreeRequest& m_request;
    std::mutex m_mutex;
    std::condition_variable m_workToDo;
    std::condition_variable m_done;
    std::vector<Work> m_work;
    std::size_t m_pending = 0;
    int m_threadsAtMost = m_request.threads;
    int m_started = 0;   // threads started
    int m_busy = 0;      // threads reading a folder now
    std::size_t m_bytes = 0;
    bool m_givenUp = false;
    bool m_overBudget = false;
};

} // namespace

WalkedFolder readWalkedFolder(ConfinedTree& fs, const std::string& path, EntryDetail detail)
{
    WalkedFolder folder;
    const std::string_view relative = belowTop(fs, path);
    Result<std::unique_ptr<FolderListing>> listing =
        detail == EntryDetail::Full ? fs.listFolder(relative) : fs.listFolderKinds(relative);
    if (!listing.ok()) {
        folder.error = endsListing(listing.error()) ? SystemError{} : listing.error();
        folder.opened = !folder.error.failed();
        return folder;
    }
    folder.opened = true;
    folder.identity = listing.value()->identity();
    ListedEntry listed;
    std::optional<bool> volumeTop;
    for (;;) {
        const Status fetched = listing.value()->next(listed);
        if (!fetched.ok()) {
            if (!endsListing(fetched.error()))
                folder.error = fetched.error();
            break;
        }
        const std::string_view name = nameBeforeNul(listed.name);
        if (name.empty())
            break;
        const ListedName standing = listedNameOf(name, [&] {
            if (!volumeTop)
                volumeTop = fs.isVolumeTop(relative);
            return *volumeTop;
        });
        if (standing == ListedName::PassedOver)
            continue;
        WalkedEntry& entry = folder.entries.emplace_back();
        entry.name.assign(name);
        entry.stat = listed.stat;
        entry.failure = listed.failure;
        entry.ownTemporary = standing == ListedName::OwnTemporary;
    }
    return folder;
}

std::vector<std::string> walkedNamesOf(const WalkedFolder& folder)
{
    std::vector<std::string> names;
    names.reserve(folder.entries.size());
    for (const WalkedEntry& entry : folder.entries) {
        if (!entry.ownTemporary)
            names.push_back(entry.name);
    }
    return names;
}

std::unique_ptr<WalkedFolder> readWalkedTree(ConfinedTree& fs, const TreeRequest& request,
                                             const std::function<bool()>& goOn)
{
    auto top = std::make_unique<WalkedFolder>();
    const bool whole = request.threads <= 1 ? SerialTreeReader(fs, request, goOn).read(*top, request.top)
                                            : ParallelTreeReader(fs, request).read(*top, goOn);
    if (!whole)
        top.reset();
    return top;
}

int treeReadingThreads(const TreeOperations& fs, int wanted)
{
    if (!fs.callableFromThreads())
        return 1;
    const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    // Each thread holds descriptors while it reads: under a low limit of open files fewer read.
    const int most = std::min({cores, kMostThreads, listingThreadsFor(descriptorsToSpare())});
    return wanted > 0 ? std::min(wanted, most) : most;
}

} // namespace tarn
