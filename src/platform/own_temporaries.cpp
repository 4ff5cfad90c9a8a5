#include "platform/own_temporaries.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace tarn {

namespace {

constexpr std::string_view kPrefix = ".tw32~";
// The most digits a 64-bit number has: longer runs cannot be one of ours.
constexpr std::size_t kMaxDigits = 20;

// Takes a decimal number from the front of `text`: one or more digits, no leading zero.
bool takeNumber(std::string_view& text)
{
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > kMaxDigits || text[0] == '0')
        return false;
    text.remove_prefix(digits);
    return true;
}

} // namespace

std::string ownTemporaryName(std::uint64_t pid, std::uint64_t counter)
{
    // Short and fixed in shape: it fits whatever the length of the target's name.
    return std::string(kPrefix) + std::to_string(pid) + "-" + std::to_string(counter);
}

bool isLeftoverTemporary(std::string_view name)
{
    if (!isOwnTemporaryName(name))
        return false;
    name.remove_prefix(kPrefix.size());
    const std::string number(name.substr(0, name.find('-')));
    const unsigned long long pid = std::strtoull(number.c_str(), nullptr, 10);
    if (pid == static_cast<unsigned long long>(::getpid()) || pid > static_cast<unsigned long long>(INT32_MAX))
        return true;
    // Alive when it can be signalled, or exists and is another user's.
    return !(::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool isOwnTemporaryName(std::string_view name)
{
    if (name.substr(0, kPrefix.size()) != kPrefix)
        return false;
    name.remove_prefix(kPrefix.size());
    if (!takeNumber(name) || name.empty() || name.front() != '-')
        return false;
    name.remove_prefix(1);
    return takeNumber(name) && name.empty();
}

} // namespace tarn
