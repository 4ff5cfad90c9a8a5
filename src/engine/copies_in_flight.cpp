#include "engine/copies_in_flight.h"

#include "core/run.h"
#include "engine/attributes_not_stored.h"
#include "engine/report_text.h"
#include "platform/descriptor_budget.h"
#include "platform/thread_start.h"
#include "report/report_writer.h"

#include <algorithm>
#include <string_view>

namespace tarn {

namespace {

std::string_view folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

} // namespace

CopiesInFlight::CopiesInFlight(ConfinedTree& master, ConfinedTree& backup, int atOnce)
    : m_master(master), m_backup(backup), m_atOnce(static_cast<std::size_t>(std::max(atOnce, 1)))
{
    m_taken.reserve(m_atOnce);
    m_threads.reserve(m_atOnce);
}

CopiesInFlight::~CopiesInFlight()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_toDo.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool CopiesInFlight::isTaken(std::uint32_t folder) const
{
    return std::find(m_taken.begin(), m_taken.end(), folder) != m_taken.end();
}

CopiesInFlight::Entry* CopiesInFlight::takeNext(std::uint32_t& folder)
{
    auto other = m_waiting.end();
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if ((*it)->folder == folder) {
            Entry* next = *it;
            m_waiting.erase(it);
            return next;
        }
        if (other == m_waiting.end() && !isTaken((*it)->folder))
            other = it;
    }
    if (folder != kNoFolder) {
        m_taken.erase(std::find(m_taken.begin(), m_taken.end(), folder));
        folder = kNoFolder;
    }
    // Many copies waiting and all in folders taken (one folder of thousands of files): a
    // second thread in a folder still does more than one alone.
    if (other == m_waiting.end() && m_waiting.size() >= kShareFolderFrom)
        other = m_waiting.begin();
    if (other == m_waiting.end())
        return nullptr;
    Entry* next = *other;
    m_waiting.erase(other);
    if ((next->folder & kLargeFile) != 0)
        --m_largeWaiting;
    folder = next->folder;
    m_taken.push_back(folder);
    return next;
}

void CopiesInFlight::serve()
{
    std::uint32_t folder = kNoFolder;
    std::unique_lock<std::mutex> lock(m_mutex);
    --m_starting;
    for (;;) {
        Entry* copy = takeNext(folder);
        if (copy == nullptr) {
            // Ending with nothing waiting: every copy begun is made. Otherwise what waits (if
            // anything) goes to folders that other threads work in, and they make it.
            if (m_ending && m_waiting.empty()) {
                m_toDo.notify_all();   // the others, waiting for what this one has made
                return;
            }
            ++m_idle;
            m_toDo.wait(lock);
            --m_idle;
            continue;
        }
        lock.unlock();
        const Status made = this->copy(copy->copy);
        lock.lock();
        copy->result = made.error();
        copy->done = true;
        // Woken only when it waits for this very copy: a wake-up costs about what a copy does.
        if (m_awaited == copy)
            m_done.notify_one();
    }
}

void CopiesInFlight::push(std::unique_ptr<Entry> entry, Run& run)
{
    if (m_begun.size() >= kWindow) {
        // Half the window at once: one wake-up of the walk for hundreds of copies.
        awaitDone(run, *m_begun[kWindow / 2 - 1]);
        while (m_begun.size() > kWindow / 2)
            writeOldest(run);
    }
    m_begun.push_back(std::move(entry));
}

void CopiesInFlight::start(Run& run, QueuedCopy copy)
{
    auto entry = std::make_unique<Entry>();
    entry->copy = std::move(copy);
    if (const std::string_view folder = folderOf(entry->copy.backupPath); folder != m_lastFolder) {
        m_lastFolder.assign(folder);
        ++m_lastFolderNumber;
    }
    // A large file holds its thread for its data, not its folder: it is a folder of its own,
    // so that the threads copy several large files of one folder at once.
    entry->folder = entry->copy.size >= largeCopyFrom() ? kLargeFile | ++m_largeFileNumber : m_lastFolderNumber;
    Entry* waiting = entry.get();
    push(std::move(entry), run);
    bool wake = false;
    bool another = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(waiting);
        // A thread that works in this folder takes it when it is through with its copy. Threads
        // are started as folders come that no thread is free for: a run that copies nothing
        // starts none.
        if ((waiting->folder & kLargeFile) != 0) {
            // Each large file waiting wants a thread of its own, up to the most at once.
            ++m_largeWaiting;
            another = m_idle + m_starting < m_largeWaiting && m_threads.size() < m_atOnce;
            wake = !another && m_idle > 0;
        } else if (!isTaken(waiting->folder) || m_waiting.size() >= kShareFolderFrom) {
            another = m_threads.size() == m_taken.size() && m_threads.size() < m_atOnce;
            wake = !another && m_idle > 0;
        }
        if (another)
            ++m_starting;
    }
    if (another && !startAnother()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        wake = m_idle > 0;
    }
    if (wake)
        m_toDo.notify_one();
    // No thread at all to be had: the walk's thread makes the copy now.
    if (m_threads.empty())
        copyWaitingHere();
}

bool CopiesInFlight::startAnother()
{
    std::thread thread;
    if (startThread(thread, [this] { serve(); })) {
        m_threads.push_back(std::move(thread));
        return true;
    }
    // Refused (a limit of threads): the threads there are make every copy, and no more are
    // asked for.
    const std::lock_guard<std::mutex> lock(m_mutex);
    --m_starting;
    m_atOnce = m_threads.size();
    return false;
}

void CopiesInFlight::copyWaitingHere()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_waiting.empty()) {
        Entry* copy = m_waiting.front();
        m_waiting.pop_front();
        if ((copy->folder & kLargeFile) != 0)
            --m_largeWaiting;
        lock.unlock();
        const Status made = this->copy(copy->copy);
        lock.lock();
        copy->result = made.error();
        copy->done = true;
    }
}

Status CopiesInFlight::copy(const QueuedCopy& copy)
{
    return m_backup.copyFileOfKind(m_master, belowTop(m_master, copy.masterPath), belowTop(m_backup, copy.backupPath),
                                   copy.kind);
}

bool CopiesInFlight::queueLine(Run& run, ReportKind kind, const std::string& text, bool reportOn)
{
    if (m_writing || m_begun.empty())
        return false;
    auto entry = std::make_unique<Entry>();
    entry->ownLine = true;
    entry->copy.lineKind = kind;
    entry->copy.text = text;
    entry->reportOn = reportOn;
    entry->done = true;
    push(std::move(entry), run);
    return true;
}

void CopiesInFlight::awaitDone(Run& run, const Entry& entry)
{
    if (entry.ownLine)
        return;
    // The window's turn comes by its clock, however quickly each copy is made: writing the
    // lines of hundreds of copies is no pause of the window, and a Stop is seen meanwhile.
    run.program.host.processEvents();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (run.stopping())
        cancelWaiting();
    m_awaited = &entry;
    // The window stays alive meanwhile, and a Stop pressed now leaves the copies that no
    // thread has begun.
    while (!m_done.wait_for(lock, kEventsEvery, [&entry] { return entry.done; })) {
        lock.unlock();
        run.program.host.processEvents();
        lock.lock();
        if (run.stopping())
            cancelWaiting();
    }
    m_awaited = nullptr;
}

void CopiesInFlight::writeOldest(Run& run)
{
    Entry& oldest = *m_begun.front();
    awaitDone(run, oldest);
    // Its own lines must not wait for it again.
    m_writing = true;
    if (oldest.ownLine)
        WriteReportEntry(run, oldest.copy.lineKind, oldest.copy.text, oldest.reportOn);
    else if (oldest.cancelled)
        ;   // never begun: the Stop came first
    else if (!oldest.result.failed() ||
             noteAttributesNotStored(run, oldest.copy.backupPath, oldest.result))
        WriteReportEntry(run, oldest.copy.lineKind, oldest.copy.text,
                         run.job.conditions.WriteReport);
    else
        m_failed += reportFailure(run, ReportKind::Error,
                                  failureText(oldest.copy.backupPath, oldest.result));
    m_writing = false;
    m_begun.pop_front();
}

void CopiesInFlight::writeLinesBefore(Run& run)
{
    if (m_writing)
        return;
    while (!m_begun.empty())
        writeOldest(run);
}

void CopiesInFlight::cancelWaiting()
{
    for (Entry* waiting : m_waiting) {
        waiting->cancelled = true;
        waiting->done = true;
    }
    m_waiting.clear();
    m_largeWaiting = 0;
}

int CopiesInFlight::finish(Run& run)
{
    if (run.stopping()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        cancelWaiting();
    }
    writeLinesBefore(run);
    return m_failed;
}

std::unique_ptr<CopiesInFlight> copiesForMasterPass(Run& run, const std::string& backupFolder)
{
    if (run.Kind != RunKind::Real || run.program.LegacyCopy ||
        run.program.listingThreads == 1 || !run.program.fs.copiesFromThreads() ||
        std::thread::hardware_concurrency() < 2)
        return nullptr;
    if (run.program.copiesAtOnce < 2)
        return nullptr;
    // Each copy holds a few descriptors while it is made: under a low limit of open files they
    // would fail for want of them.
    const int atOnce =
        std::min({run.program.copiesAtOnce, run.program.fs.copiesAtOnce(backupFolder),
                  copiesInFlightFor(descriptorsToSpare())});
    if (atOnce < 2)
        return nullptr;
    return std::make_unique<CopiesInFlight>(*run.masterTree, *run.backupTree, atOnce);
}

} // namespace tarn
