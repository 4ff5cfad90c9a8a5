#include "platform/child_program.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tarn {

ChildOutcome runChildProgram(const std::string& path, const std::vector<std::string>& arguments,
                             std::string_view input)
{
    ChildOutcome outcome;
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the child from holding the write end itself, which would hide the end of
    // input from it. The copy made by dup2 does not carry the flag, so standard input stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome.failure = std::strerror(errno);
        return outcome;
    }
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which outlive the spawn.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    // An interrupt sent to the whole group must not cut the child's work short: this program
    // waits for it and acts on the interrupt itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interrupts, signal);
    posix_spawnattr_setsigmask(&attributes, &interrupts);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        ::close(pipeEnds[1]);
        outcome.failure = std::strerror(spawned);
        return outcome;
    }
    // A child that ends without reading all of it is told by its status, not by the write.
    while (!input.empty()) {
        const ssize_t written = ::write(pipeEnds[1], input.data(), input.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        // A pipe may take only part: 70000 bytes with 65536 written leaves 4464 for the next
        // round.
        input.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(pipeEnds[1]);
    int status = 0;
    // An interrupted wait is taken up again, so the child is still reaped.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.failure = std::strerror(errno);
            return outcome;
        }
    }
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.status = WEXITSTATUS(status);
    } else {
        outcome.failure = std::string("ended by a signal: ") + ::strsignal(WTERMSIG(status));
    }
    return outcome;
}

namespace {

constexpr long kLookEveryNs = 10'000'000;   // 10 ms

std::int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void pauseALittle()
{
    const timespec pause{0, kLookEveryNs};
    (void)::nanosleep(&pause, nullptr);
}

// In the go-between, a child of a process that may have threads: only calls that are safe after
// fork. Its status tells the parent how the program took the file: 0 it ended with 0 or still
// runs, 1 it failed.
[[noreturn]] void goBetween(const char* path, char* const* argv, const char* workingFolder, int waitMs)
{
    (void)::setsid();
    if (workingFolder != nullptr && ::chdir(workingFolder) != 0)
        ::_exit(1);
    const pid_t program = ::fork();
    if (program < 0)
        ::_exit(1);
    if (program == 0) {
        // What this process ignores or holds back is none of the program's.
        for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP})
            (void)::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path, argv, environ);
        ::_exit(127);
    }
    const std::int64_t until = monotonicMs() + waitMs;
    int status = 0;
    while (monotonicMs() < until) {
        const pid_t ended = ::waitpid(program, &status, WNOHANG);
        if (ended == program)
            ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
        if (ended < 0 && errno != EINTR)
            ::_exit(1);
        pauseALittle();
    }
    ::_exit(0);   // still running: it has the file, and init takes it over
}

} // namespace

std::string programInPath(const std::string& program)
{
    if (program.empty())
        return {};
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos)
        return runnable(program) ? program : std::string();
    const char* variable = std::getenv("PATH");
    const std::string path = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        // An empty entry would be the working folder: never a place to take a program from.
        if (end > start && path[start] == '/') {
            const std::string candidate = path.substr(start, end - start) + "/" + program;
            if (runnable(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool handOverToProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder, int waitMs, const std::function<void()>& whileWaiting)
{
    const std::string path = programInPath(program);
    if (path.empty())
        return false;
    // Everything the go-between needs is made before the fork.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();
    const pid_t goBetweenPid = ::fork();
    if (goBetweenPid < 0)
        return false;
    if (goBetweenPid == 0)
        goBetween(path.c_str(), argv.data(), folder, waitMs);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(goBetweenPid, &status, WNOHANG);
        if (ended == goBetweenPid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        if (whileWaiting)
            whileWaiting();
        pauseALittle();
    }
}

} // namespace tarn
