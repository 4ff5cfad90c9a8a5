/*
 * Wraps a few system calls so that callers get an outcome they can act on instead of a bare errno.
 * Path failures are sorted into missing entry and missing parent, writes run to the end of the
 * text, renames refuse a taken name, and mount points are recognised. The functions share no
 * state, and each can be called on its own.
 */
#include "platform/posix_calls.h"

#include "platform/posix_path.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarn::posix {

SystemError entryError(const std::string& path, int osError)
{
    if (osError == ENOTDIR)
        return SystemError{ErrorPathNotFound, osError};
    if (osError != ENOENT)
        return errorFromErrno(osError);
    struct stat parent {};
    const std::string folder = parentOf(path);
    // stat follows links, so a parent that is a link to a folder counts as present.
    if (::stat(folder.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
        return SystemError{ErrorPathNotFound, osError};
    return SystemError{ErrorFileNotFound, osError};
}

SystemError writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errorFromErrno(errno);
        }
        // With 10 bytes to write and 4 taken, the next round offers the remaining 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

int renameWithoutReplacing(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // These three say that the flag is not supported here; anything else, EEXIST included, is the
    // final answer.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    const int linkError = errno;
    if (linkError == EEXIST)
        return EEXIST;
    struct stat st {};
    // lstat, so that a dangling link at `to` counts as an entry too.
    if (::lstat(to, &st) == 0)
        return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

bool isVolumeTopAt(int at, const std::string& folder)
{
    struct statx self {};
    struct statx parent {};
    const unsigned int wanted = STATX_TYPE | STATX_INO | STATX_MNT_ID;
    if (::statx(at, folder.c_str(), 0, wanted, &self) != 0 || !S_ISDIR(self.stx_mode))
        return false;
    if (::statx(at, (folder + "/..").c_str(), 0, wanted, &parent) != 0)
        return false;
    const bool sameNode = self.stx_dev_major == parent.stx_dev_major && self.stx_dev_minor == parent.stx_dev_minor
                          && self.stx_ino == parent.stx_ino;
    if (sameNode)
        return true;   // the root
    // The mount ids are compared only when both lookups filled them in; otherwise the device
    // numbers decide.
    if ((self.stx_mask & parent.stx_mask & STATX_MNT_ID) != 0)
        return self.stx_mnt_id != parent.stx_mnt_id;
    return self.stx_dev_major != parent.stx_dev_major || self.stx_dev_minor != parent.stx_dev_minor;
}

} // namespace tarn::posix
