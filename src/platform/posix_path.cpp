/*
 * Takes paths apart and puts them together as text alone. The two splitting functions trim
 * trailing separators first, so "a/b/" and "a/b" split alike.
 */
#include "platform/posix_path.h"

namespace tarn::posix {

std::string_view withoutTrailingSeparators(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string parentOf(std::string_view path)
{
    path = withoutTrailingSeparators(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // Trimmed again after the cut, so "a//b" gives "a"; for "/a" nothing stands before the
    // separator, which means the root.
    std::string_view parent = withoutTrailingSeparators(path.substr(0, slash));
    return parent.empty() ? std::string("/") : std::string(parent);
}

// The result is a view into the caller's text and must not outlive it.
std::string_view lastPart(std::string_view path)
{
    path = withoutTrailingSeparators(path);
    if (path == "/")
        return {};
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

std::string appendFolded(std::string base, std::string_view relative)
{
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            const std::size_t cut = base.rfind('/');
            // Cuts at the last separator: "/a/b" becomes "/a", while "/a" has its separator at 0
            // and is cut to length 1, leaving "/".
            base.resize(cut == 0 || cut == std::string::npos ? 1 : cut);
            continue;
        }
        if (base.empty() || base.back() != '/')
            base += '/';
        base += part;
    }
    return base.empty() ? std::string("/") : base;
}

} // namespace tarn::posix
