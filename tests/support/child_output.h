#pragma once

#include <functional>
#include <string>

namespace tarn::test {

// What a child process wrote on its standard output, and whether it ended with exit status 0.
struct ChildOutput {
    std::string text;
    bool succeeded = false;
};

// Forks a child whose standard output is a pipe to this process and runs `inChild` there, which
// ends the child (exec, or _exit with its status); a child it returns from ends with 127.
ChildOutput outputOfChild(const std::function<void()>& inChild);

} // namespace tarn::test
