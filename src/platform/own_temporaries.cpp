#include "platform/own_temporaries.h"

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
