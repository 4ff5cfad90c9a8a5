/*
 * Works on path texts byte by byte, without asking the file system, so links and ".." stay
 * unresolved.
 */
#include "core/path_text.h"

#include <algorithm>

namespace tarn {

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    appendName(path, name);
    return path;
}

std::size_t appendName(std::string& path, std::string_view name)
{
    // Taken before a separator is added, so cutting back to it removes that too: 2 for "/a", which
    // becomes "/a/b".
    const std::size_t previous = path.size();
    if (path.empty() || path.back() != kSeparator)
        path.push_back(kSeparator);
    path.append(name);
    return previous;
}

std::string preparePathText(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // The root "/" stays whole; "/a//" loses one separator and becomes "/a/".
    if (text.size() > 1 && text.back() == kSeparator)
        text.remove_suffix(1);
    return std::string(text);
}

bool pathsOverlap(std::string_view first, std::string_view second)
{
    const auto inside = [](std::string_view inner, std::string_view outer) {
        if (inner.size() < outer.size() || inner.substr(0, outer.size()) != outer)
            return false;
        // "/a/bc" is not inside "/a/b", as 'c' follows the shared part; the root "/" already ends
        // in the separator, so any name may follow it.
        return inner.size() == outer.size() || outer.back() == kSeparator
               || inner[outer.size()] == kSeparator;
    };
    return inside(first, second) || inside(second, first);
}

std::string upperAscii(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return upper;
}

} // namespace tarn
