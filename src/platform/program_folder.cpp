/*
 * Settles where the program keeps its data and settings, from environment variables and the link
 * /proc/self/exe. The program file's own folder comes first for data, with a per-user folder as
 * the fallback. Nothing is cached, so each call looks at the environment again.
 */
#include "platform/program_folder.h"

#include "platform/freedesktop_trash.h"
#include "platform/posix_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tarn {

namespace {

// An environment variable that names an absolute folder, else empty.
std::string absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The per-user data folder, made when missing; empty when there is no place for it.
std::string userDataFolder()
{
    std::string base = absoluteVariable("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = homeFolder();
        if (home.empty())
            return {};
        base = home + "/.local/share";
    }
    // Each level may be missing on a fresh account.
    for (std::size_t at = 1; at <= base.size(); ++at) {
        // Makes each prefix in turn: for "/home/u/.local/share" first "/home", then "/home/u", and
        // so on. The results are ignored because a level that already exists makes mkdir fail.
        if (at == base.size() || base[at] == '/')
            ::mkdir(base.substr(0, at).c_str(), 0700);
    }
    std::string path = base + "/TarnWk32";
    ::mkdir(path.c_str(), 0700);
    return path;
}

} // namespace

std::string programFileFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the text is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A program file directly below the root keeps the separator: "/prog" gives "/", not an empty
    // text.
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

std::string programFolder()
{
    const std::string folder = programFileFolder();
    // Creating a file in a folder takes both write and search permission, hence the two flags.
    if (!folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0)
        return folder;
    const std::string data = userDataFolder();
    return data.empty() ? folder : data;
}

std::string homeFolder()
{
    return absoluteVariable("HOME");
}

std::string settingsFilePath()
{
    std::string config = absoluteVariable("XDG_CONFIG_HOME");
    if (config.empty() && !homeFolder().empty())
        config = homeFolder() + "/.config";
    if (!config.empty())
        return config + "/TarnWk32/TarnWk32.ini";
    return posix::joinPath(programFolder(), "TarnWk32.ini");
}

std::string missingHomeNote()
{
    if (!homeFolder().empty())
        return {};
    std::string note = "TarnWk32: HOME is not set to an absolute folder: the settings are kept in "
                       + settingsFilePath();
    if (!posix::homeTrashFolder())
        note += ", and there is no home trash: Use Trash Box cannot remove entries from the volume mounted at /";
    return note + ".";
}

} // namespace tarn
