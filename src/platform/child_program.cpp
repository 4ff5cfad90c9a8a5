/*
 * Runs one program to its end, feeding it text through a pipe on its standard input. The pipe is
 * made first, the child is spawned with its read end as standard input, the input is written, and
 * then the write end is closed before the wait. That order matters: a child that reads to the end
 * of its input would otherwise never finish, and waitpid would never return.
 */
#include "platform/child_program.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

} // namespace tarn
