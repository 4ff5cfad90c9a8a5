// The small text files of the program folder: condition files and their list.
#include "platform/posix_file_system.h"

#include "platform/posix_calls.h"
#include "platform/posix_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarn {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

using posix::FileDescriptor;

// Folds only A to Z, whatever the locale, so the bytes of UTF-8 sequences stay as they are.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (asciiLower(tail[i]) != asciiLower(suffix[i]))
            return false;
    }
    return true;
}

} // namespace

Result<std::string> PosixFileSystem::readTextFile(const std::string& path)
{
    // Looked at before it is opened: opening a device or a FIFO may block or act on it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return posix::entryError(path, errno);
    if (!S_ISREG(st.st_mode))
        return errorFromCode(ErrorAccessDenied);
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place since the check
    // above; O_NOCTTY keeps a terminal from becoming the controlling one.
    const FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0)
        return posix::entryError(path, errno);
    if (::fstat(in.get(), &st) != 0)
        return errorFromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return errorFromCode(ErrorAccessDenied);   // replaced by something else meanwhile

    std::string text;
    // The size only sets the first allocation. Reading goes on until read returns 0, so a file
    // that has grown since, or one that reports size 0 as many under /proc do, is still read to
    // its end.
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got == 0)
            return text;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errorFromErrno(errno);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

Status PosixFileSystem::replaceTextFile(const std::string& path, std::string_view contents)
{
    // The earlier file's bits are kept; a new file gets the usual ones, narrowed by the umask.
    struct stat earlier {};
    const bool keepMode = ::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);

    const std::string folder = posix::parentOf(path);
    std::string temporary;
    int fd = -1;
    const int error = underFreshTemporaryName(folder, temporary, [&](const char* candidate) {
        fd = ::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        return fd >= 0 ? 0 : errno;
    });
    if (fd < 0)
        return folderErrorFromErrno(error);
    FileDescriptor out(fd);

    SystemError failure = posix::writeAll(out.get(), contents);
    if (!failure.failed() && keepMode && ::fchmod(out.get(), earlier.st_mode & 07777) != 0 && errno != EPERM
        && errno != ENOTSUP && errno != ENOSYS)
        failure = errorFromErrno(errno);
    // Flushed before the rename, so that a crash just after it finds the new text, not an
    // empty file under the old name.
    if (!failure.failed() && ::fsync(out.get()) != 0 && errno != EINVAL)
        failure = errorFromErrno(errno);
    if (const int closeError = out.close(); !failure.failed() && closeError != 0)
        failure = errorFromErrno(closeError);
    if (!failure.failed() && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = errorFromErrno(errno);
    if (failure.failed()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename itself made lasting; a folder that cannot be synced loses nothing of the file.
    if (const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0)
        (void)::fsync(dir.get());
    return {};
}

Result<std::vector<std::string>> PosixFileSystem::listNamesWithSuffix(const std::string& folder,
                                                                      std::string_view suffix)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return folderErrorFromErrno(errno);
    // On success the stream owns the descriptor and closedir closes it too; on failure it must be
    // closed here, after errno is saved, as close may change it.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return errorFromErrno(error);
    }
    std::vector<std::string> names;
    SystemError failure{};
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells the two apart.
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (found == nullptr) {
            if (errno != 0)
                failure = errorFromErrno(errno);
            break;
        }
        const std::string_view name(found->d_name);
        if (!endsWithIgnoringCase(name, suffix) || name == "." || name == "..")
            continue;
        bool regular = found->d_type == DT_REG;
        // Some file systems leave the type unknown, so the entry itself is looked at, relative to
        // the open folder. Links are not followed, which matches the DT_REG test: a link to a
        // regular file is left out either way.
        if (found->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(fd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names.emplace_back(name);
    }
    ::closedir(dir);
    if (failure.failed())
        return failure;
    return names;
}

bool PosixFileSystem::isOrdinaryFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace tarn
