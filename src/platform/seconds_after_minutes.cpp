#include "platform/locale_formats.h"

// The long time of the table of known locales, which its generator derives from Qt's short time.

namespace tarn {

namespace {

bool isPatternLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Skips a quoted literal of a Qt pattern ('...', with '' for a quote) starting at `at`.
std::size_t pastQuoted(const std::string& pattern, std::size_t at)
{
    ++at;
    while (at < pattern.size()) {
        if (pattern[at] == '\'') {
            if (at + 1 < pattern.size() && pattern[at + 1] == '\'') {
                at += 2;
                continue;
            }
            return at + 1;
        }
        ++at;
    }
    return at;
}

} // namespace

std::string withSecondsAfterMinutes(const std::string& shortTime)
{
    if (shortTime.find('s') != std::string::npos)
        return shortTime;
    for (std::size_t at = 0; at < shortTime.size();) {
        if (shortTime[at] == '\'') {
            at = pastQuoted(shortTime, at);
            continue;
        }
        if (shortTime[at] != 'm') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < shortTime.size() && shortTime[end] == 'm')
            ++end;
        // The seconds take the separator that stands before the minutes ("H.mm" -> "H.mm.ss").
        const char before = at > 0 ? shortTime[at - 1] : ':';
        const char separator = isPatternLetter(before) || before == '\'' || before == ' ' ? ':' : before;
        return shortTime.substr(0, end) + separator + "ss" + shortTime.substr(end);
    }
    return shortTime;
}

} // namespace tarn
