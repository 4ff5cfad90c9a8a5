#include "engine/entry_names.h"

#include "job/path_text.h"

namespace tarn {

std::string_view NameBeforeNul(std::string_view field)
{
    const std::size_t end = field.find('\0');
    return end == std::string_view::npos ? field : field.substr(0, end);
}

bool isPassedOverName(std::string_view name)
{
    if (!name.empty() && name.front() == '.')
        return true;
    if (name.size() != 8)
        return false;
    const std::string upper = upperAscii(name);
    return upper == "RECYCLED" || upper == "RECYCLER";
}

bool hasLostCharacter(std::string_view path, PlatformFamily platform)
{
    switch (platform) {
    case PlatformFamily::Windows95:
    case PlatformFamily::WindowsNT:
        return path.find('?') != std::string_view::npos;
    case PlatformFamily::Linux:
        return false;
    }
    return false;
}

} // namespace tarn
