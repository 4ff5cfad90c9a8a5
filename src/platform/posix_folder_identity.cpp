#include "platform/posix_file_system.h"

#include <sys/stat.h>

namespace tarn {

bool PosixFileSystem::isVolumeTop(const std::string& folder)
{
    struct stat self {};
    struct stat parent {};
    if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
        return false;
    if (::stat((folder + "/..").c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

} // namespace tarn
