#pragma once

#include <functional>
#include <thread>

namespace tarn {

// Starts `work` on a thread of its own. False, with nothing started, where the system refuses a
// thread (a limit of processes, a container's pids limit): the caller then does the work on its
// own thread, with the same result. Every thread of the program is started here, so that no
// refusal ends the program.
[[nodiscard]] bool startThread(std::thread& thread, std::function<void()> work);

// While one of these lives, thread starts beyond the first `startsLeft` are refused as the
// system refuses them: how tests show what a program does under a limit of threads.
class ThreadStartsRefused {
public:
    explicit ThreadStartsRefused(int startsLeft = 0);
    ~ThreadStartsRefused();
    ThreadStartsRefused(const ThreadStartsRefused&) = delete;
    ThreadStartsRefused& operator=(const ThreadStartsRefused&) = delete;
};

} // namespace tarn
