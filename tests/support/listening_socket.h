#pragma once

#include <string>

namespace tarn::test {

// A listening socket for as long as the test holds it: to a program that only connects, a
// display server (nothing is ever said on it).
class ListeningSocket {
public:
    explicit ListeningSocket(int domain);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // A local socket at the path, or at that name in the abstract namespace.
    [[nodiscard]] bool listenLocal(const std::string& path, bool abstract);
    // A TCP port of 127.0.0.1 that the system chose; 0 when none could be had.
    [[nodiscard]] int listenTcp();

private:
    int m_fd;
};

// An X display number that nothing answers on this machine; -1 when the test's range is taken.
[[nodiscard]] int unusedDisplayNumber();

// The X display ":n" of an unused number answered for as long as the object lives (the abstract
// socket an X server listens on, so nothing is left in /tmp); name() is empty when it could not
// be had.
class AnsweringDisplay {
public:
    AnsweringDisplay();
    [[nodiscard]] const std::string& name() const { return m_name; }

private:
    ListeningSocket m_socket;
    std::string m_name;
};

} // namespace tarn::test
