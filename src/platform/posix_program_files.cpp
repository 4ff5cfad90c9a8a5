#include "platform/posix_file_system.h"

#include "platform/posix_file_system_parts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tarn {

using namespace posix_fs;
using posix::FileDescriptor;

namespace {

class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : m_fd(fd) {}
    ~PosixOutputFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    Status write(std::string_view text) override
    {
        if (m_fd < 0)
            return errorFromCode(ErrorInvalidParameter);
        return posix::writeAll(m_fd, text);
    }

    Status close() override
    {
        if (m_fd < 0)
            return {};
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return errorFromErrno(errno);
        return {};
    }

private:
    int m_fd;
};

} // namespace

Result<std::unique_ptr<OutputFile>> PosixFileSystem::openAppendExclusive(const std::string& path)
{
    // O_NONBLOCK so that a FIFO in the file's place is refused rather than waited on; O_NOFOLLOW
    // so that a link in the file's place is refused (ELOOP) rather than appended through: the
    // program writes its own files only, never what a link names.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0)
        return posix::entryError(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return errorFromCode(ErrorAccessDenied);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return SystemError{ErrorSharingViolation, error};
        return errorFromErrno(error);
    }
    ::fcntl(fd, F_SETFL, O_APPEND);   // back to ordinary, blocking writes
    return std::unique_ptr<OutputFile>(std::make_unique<PosixOutputFile>(fd));
}

namespace {

class PosixFolderLock final : public FolderLock {
public:
    explicit PosixFolderLock(int folder) : m_folder(folder) {}

private:
    FileDescriptor m_folder;   // the lock goes with the descriptor
};

} // namespace

Result<std::unique_ptr<FolderLock>> PosixFileSystem::lockFolder(const std::string& folder)
{
    FileDescriptor dir(openFolderAt(nullptr, folder, O_RDONLY));
    if (dir.get() < 0)
        return folderErrorFromErrno(errno);
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return SystemError{ErrorSharingViolation, error};
        return errorFromErrno(error);
    }
    return std::unique_ptr<FolderLock>(std::make_unique<PosixFolderLock>(dir.release()));
}

Status PosixFileSystem::renameNoReplace(const std::string& from, const std::string& to)
{
    const int error = posix::renameWithoutReplacing(from.c_str(), to.c_str());
    if (error == 0)
        return {};
    if (error == ENOENT) {
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0)
            return posix::entryError(from, error);
        return SystemError{ErrorPathNotFound, error};   // the target's folder is missing
    }
    return errorFromErrno(error);
}

} // namespace tarn
