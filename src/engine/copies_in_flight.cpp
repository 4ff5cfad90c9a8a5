#include "engine/copies_in_flight.h"

#include "engine/report_text.h"
#include "job/job.h"
#include "report/report_writer.h"

#include <algorithm>

namespace tarn {

CopiesInFlight::CopiesInFlight(FileSystem& fs, int atOnce)
    : m_fs(fs), m_atOnce(static_cast<std::size_t>(std::max(atOnce, 1)))
{
    m_threads.reserve(m_atOnce);
    for (std::size_t i = 0; i < m_atOnce; ++i)
        m_threads.emplace_back([this] { serve(); });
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

void CopiesInFlight::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_toDo.wait(lock, [this] { return m_ending || !m_waiting.empty(); });
        --m_idle;
        if (m_waiting.empty())
            return;   // ending, and every copy begun is made
        Copy* copy = m_waiting.front();
        m_waiting.pop_front();
        lock.unlock();
        const Status made = m_fs.copyFileOfKind(copy->copy.masterPath, copy->copy.backupPath, copy->copy.kind);
        lock.lock();
        copy->result = made.error();
        copy->done = true;
        // Woken only when it waits for this very copy: a wake-up costs about what a copy does.
        if (m_awaited == copy)
            m_done.notify_one();
    }
}

void CopiesInFlight::start(Job& job, QueuedCopy copy)
{
    if (m_begun.size() >= m_atOnce)
        writeOldest(job);
    m_begun.push_back(std::make_unique<Copy>(Copy{std::move(copy), {}, false}));
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(m_begun.back().get());
        wake = m_idle > 0;
    }
    if (wake)
        m_toDo.notify_one();
}

void CopiesInFlight::writeOldest(Job& job)
{
    Copy& oldest = *m_begun.front();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_awaited = &oldest;
        m_done.wait(lock, [&oldest] { return oldest.done; });
        m_awaited = nullptr;
    }
    // Its own lines must not wait for it again.
    m_writing = true;
    if (!oldest.result.failed())
        WriteReportEntry(job, oldest.copy.lineKind, oldest.copy.text, job.conditions.WriteReport);
    else
        m_failed += reportFailure(job, ReportError, failureText(oldest.copy.backupPath, oldest.result));
    m_writing = false;
    m_begun.pop_front();
}

void CopiesInFlight::writeLinesBefore(Job& job)
{
    if (m_writing)
        return;
    while (!m_begun.empty())
        writeOldest(job);
}

int CopiesInFlight::finish(Job& job)
{
    writeLinesBefore(job);
    return m_failed;
}

std::unique_ptr<CopiesInFlight> copiesForMasterPass(Job& job, const std::string& backupFolder)
{
    if (job.state.WalkMode != 0 || job.conditions.LegacyCopy != 0 || job.listingThreads == 1
        || !job.fs.copiesFromThreads() || std::thread::hardware_concurrency() < 2)
        return nullptr;
    if (job.copiesAtOnce < 2)
        return nullptr;
    const int atOnce = std::min(job.copiesAtOnce, job.fs.copiesAtOnce(backupFolder));
    if (atOnce < 2)
        return nullptr;
    return std::make_unique<CopiesInFlight>(job.fs, atOnce);
}

} // namespace tarn
