#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tarn {

namespace {

std::string folderOfProgramFile()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

std::string userDataFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "/tmp") + "/.local/share";
    }
    // Each level may be missing on a fresh account.
    std::string path;
    for (std::size_t at = 1; at <= base.size(); ++at) {
        if (at == base.size() || base[at] == '/')
            ::mkdir(base.substr(0, at).c_str(), 0700);
    }
    path = base + "/TarnWk32";
    ::mkdir(path.c_str(), 0700);
    return path;
}

} // namespace

std::string programFolder()
{
    const std::string folder = folderOfProgramFile();
    if (!folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0)
        return folder;
    return userDataFolder();
}

} // namespace tarn
