/*
 * Turns a display's name into a socket address and connects to it, taking a completed connect as
 * the answer. X names are sorted into a socket path, a local display number or a TCP host, while
 * Wayland names only ever become a path. Both then go through the non-blocking connect helpers,
 * which close their descriptor before they return and keep nothing between calls.
 */
#include "platform/display_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>

namespace tarn {

namespace {

constexpr int kXTcpPortBase = 6000;

// A local socket by path, or in the abstract namespace when `abstract` is set.
bool localSocketAnswers(std::string_view path, bool abstract)
{
    // Zeroed first, because the copy below adds no NUL: the zeros supply the leading one of an
    // abstract name and the closing one of a path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name is exactly the bytes counted here, so a closing NUL counted in would make
    // it another name. For the 17 bytes of "/tmp/.X11-unix/X0" both forms add 18 to the offset: a
    // leading NUL in one, a closing NUL in the other.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size()
                                               + (abstract ? 0 : 1));
    // Without blocking: a local connect is taken into the listener's queue at once or refused,
    // and a server too stuck to take it (its queue full) is as good as none.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

// A connect that waits no longer than the timeout for the other end.
bool connectsWithin(const addrinfo& candidate, int timeoutMs)
{
    const int fd = ::socket(candidate.ai_family, candidate.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            candidate.ai_protocol);
    if (fd < 0)
        return false;
    bool answered = ::connect(fd, candidate.ai_addr, candidate.ai_addrlen) == 0;
    if (!answered && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        int ready = -1;
        do {
            ready = ::poll(&waiting, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t size = sizeof(error);
        // POLLOUT only tells that the connect has ended, well or badly; SO_ERROR holds which. On a
        // timeout `ready` is 0 and the answer is false.
        answered = ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return answered;
}

bool tcpAnswers(const std::string& host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool answered = false;
    // Addresses are tried in the resolver's order up to the first that answers, the timeout
    // counting for each one separately.
    for (const addrinfo* candidate = found; candidate != nullptr && !answered; candidate = candidate->ai_next)
        answered = connectsWithin(*candidate, timeoutMs);
    ::freeaddrinfo(found);
    return answered;
}

} // namespace

bool xDisplayAnswers(std::string_view display, int timeoutMs)
{
    // The last colon, since an IPv6 host has its own: "[::1]:0" splits into "[::1]" and "0".
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view host = display.substr(0, colon);
    const std::string_view rest = display.substr(colon + 1);
    int number = -1;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // Only a "." may follow the number, and what comes after it is not looked at: "0.1" gives 0,
    // while "0x", "-1" and an empty number are refused.
    if (error != std::errc{} || number < 0 || (end != rest.data() + rest.size() && *end != '.'))
        return false;
    if (!host.empty() && host.front() == '/')
        return localSocketAnswers(host, false);
    bool local = host.empty() || host == "unix" || host == "unix/";
    if (host.starts_with("unix/")) {
        host.remove_prefix(5);
        local = true;
    } else if (host.starts_with("tcp/")) {
        host.remove_prefix(4);
    }
    if (local) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return localSocketAnswers(path, true) || localSocketAnswers(path, false);
    }
    // The resolver takes an IPv6 address without its brackets: "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Checked by subtraction, so that a huge number cannot overflow the sum: 59535 is the last
    // display allowed, on port 65535.
    if (number > 65535 - kXTcpPortBase)
        return false;
    return tcpAnswers(std::string(host), kXTcpPortBase + number, timeoutMs);
}

bool waylandDisplayAnswers(std::string_view display, std::string_view runtimeFolder)
{
    if (display.empty())
        return false;
    if (display.front() == '/')
        return localSocketAnswers(display, false);
    if (runtimeFolder.empty())
        return false;
    // Tried as a path only, never in the abstract namespace: "wayland-0" in "/run/user/1000" gives
    // "/run/user/1000/wayland-0".
    return localSocketAnswers(std::string(runtimeFolder) + "/" + std::string(display), false);
}

} // namespace tarn
