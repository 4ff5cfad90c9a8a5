/*
 * Tells an installed copy by its folders, bin beside share/tarnwick32, and picks a per-user folder
 * for its files; isInstalledLayout asks installedShareFolder, so both mean the same place.
 */
#include "app/install_layout.h"

#include "platform/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tarn {

std::string installedShareFolder(const std::string& programDirectory)
{
    const std::filesystem::path bin(programDirectory);
    return (bin.parent_path() / "share" / "tarnwick32").string();
}

bool isInstalledLayout(const std::string& programDirectory)
{
    std::filesystem::path bin(programDirectory);
    // A path with a trailing slash, such as /usr/bin/, has an empty last part; its parent is
    // /usr/bin.
    if (bin.filename().empty())
        bin = bin.parent_path();
    if (bin.filename() != "bin")
        return false;
    std::error_code error;
    return std::filesystem::is_directory(installedShareFolder(bin.string()), error);
}

std::string installedDataFolder()
{
    std::filesystem::path data;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        data = xdg;
    } else {
        const std::string home = homeFolder();
        if (home.empty())
            return {};
        data = std::filesystem::path(home) / ".local" / "share";
    }
    const std::filesystem::path folder = data / "TarnWk32";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder itself decides, not the error from creating it, so one that already exists will
    // do.
    if (!std::filesystem::is_directory(folder, error))
        return {};
    return folder.string();
}

} // namespace tarn
