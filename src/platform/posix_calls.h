#pragma once

#include "platform/system_error.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace tarn::posix {

// The error of a call on `path` that failed with osError, telling a missing entry (2) from a
// missing or non-folder parent (3). Costs one more call, and only when the entry is missing.
[[nodiscard]] SystemError entryError(const std::string& path, int osError);

// Writes the whole text, carrying on after partial writes and interrupts; the error of the
// write that failed, else none.
[[nodiscard]] SystemError writeAll(int fd, std::string_view text);

// rename() that never replaces an existing `to`. Where the file system cannot do that in one
// call, a hard link and an unlink do it for files, and a check just before the rename for
// folders. Gives 0 or the errno of the failure (EEXIST when `to` exists).
[[nodiscard]] int renameWithoutReplacing(const char* from, const char* to);

// True when `folder` (relative to the open folder `at`, or AT_FDCWD) is the top folder of a
// mounted volume, a bind mount of a folder of the same volume too: its mount differs from its
// parent's, or it is the root. Every failure of a lookup answers false.
[[nodiscard]] bool isVolumeTopAt(int at, const std::string& folder);

// An open file descriptor, closed when it goes out of scope. A negative one (a failed open) is
// held as it is and never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    // Gives the descriptor up to the caller, who closes it.
    [[nodiscard]] int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and gives the errno of a failed close (a write the system delayed), else 0.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

} // namespace tarn::posix
