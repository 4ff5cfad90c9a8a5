/*
 * Starts threads, turning a system refusal into false, after checking a process-wide count of
 * starts that a ThreadStartsRefused sets and its end lifts.
 */
#include "platform/thread_start.h"

#include <atomic>
#include <system_error>

namespace tarn {

namespace {

// -1: no refusal asked for.
std::atomic<int> startsLeft{-1};

bool refusedForATest()
{
    int left = startsLeft.load();
    while (left >= 0) {
        if (left == 0)
            return true;
        // A failed exchange reloads `left`, so of two threads racing for the last start, one gets
        // it and the other then sees 0.
        if (startsLeft.compare_exchange_weak(left, left - 1))
            return false;
    }
    return false;
}

} // namespace

bool startThread(std::thread& thread, std::function<void()> work)
{
    if (refusedForATest())
        return false;
    try {
        thread = std::thread(std::move(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

ThreadStartsRefused::ThreadStartsRefused(int left)
{
    // A negative count would read as no limit, so it becomes 0.
    startsLeft = left < 0 ? 0 : left;
}

ThreadStartsRefused::~ThreadStartsRefused()
{
    startsLeft = -1;
}

} // namespace tarn
