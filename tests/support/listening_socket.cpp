/*
 * Opens listening stream sockets, local or loopback TCP, for tests to connect to. Connections wait
 * in the listen queue, as nothing here accepts them. AnsweringDisplay combines the search for a
 * free display number with a local listener.
 */
#include "support/listening_socket.h"

#include "platform/display_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace tarn::test {

ListeningSocket::ListeningSocket(int domain) : m_fd(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

ListeningSocket::~ListeningSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ListeningSocket::listenLocal(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, which the zeroed address already holds.
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // Every byte within the length counts in an abstract name, so the unused rest of sun_path must
    // stay out.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(m_fd, 4) == 0;
}

int ListeningSocket::listenTcp()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 lets the system choose; getsockname then reads the choice back. A return of 0 means
    // failure.
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(m_fd, 4) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int unusedDisplayNumber()
{
    // An abstract socket leaves no file, so the display is also tried.
    for (int number = 4711; number < 4800; ++number) {
        const std::string n = std::to_string(number);
        if (::access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0 && !xDisplayAnswers(":" + n))
            return number;
    }
    return -1;
}

AnsweringDisplay::AnsweringDisplay() : m_socket(AF_UNIX)
{
    const int number = unusedDisplayNumber();
    if (number >= 0 && m_socket.listenLocal("/tmp/.X11-unix/X" + std::to_string(number), true))
        m_name = ":" + std::to_string(number);
}

} // namespace tarn::test
