/*
 * Runs a function in a forked child and collects what it prints through a pipe, together with its
 * exit verdict.
 */
#include "support/child_output.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tarn::test {

ChildOutput outputOfChild(const std::function<void()>& inChild)
{
    ChildOutput output;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return output;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        inChild();
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    char buffer[256];
    // read gives 0 once no write end is open, hence the close above. Emptying the pipe before
    // waitpid keeps a child with much output from blocking on a full pipe.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    output.succeeded = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}

} // namespace tarn::test
