/*
 * Resolves paths below an open top folder into a folder descriptor and a last name, which the *at
 * calls can then use. TreeTop owns the top's descriptor; reach() opens the folders before the last
 * part and hands them over in a ReachedPath, which closes only what was opened for it. Without a
 * top, reachPath() gives the path unchanged with AT_FDCWD. A result that borrows the top's
 * descriptor must not outlive the TreeTop.
 */
#include "platform/posix_confined_paths.h"

#include "platform/posix_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarn::posix {

namespace {

// Opens the folder at `relative` below `top` without following any link on the way or at its
// end; `flags` as for open (O_PATH for a folder to act in, O_RDONLY for one to list).
int openFolderBeneath(int top, const std::string& relative, int flags)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_DIRECTORY | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, top, relative.c_str(), &how, sizeof how);
    // ENOSYS or EPERM, which a system call filter may give, leads to the walk below. Other errors,
    // such as ELOOP for a link, are the answer and go back with errno set.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
#endif
    // Kernels before 5.6: one folder at a time, each refusing a link.
    int at = ::dup(top);
    std::size_t start = 0;
    // For "a/b" the parts are "a" (0 to 1) and "b" (2 to 3); start is then 4 and the loop ends.
    while (at >= 0 && start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        int next = -1;
        // Every ".." is refused here, even one that would stay below the top; `next` stays -1,
        // which ends the walk.
        if (part == "..")
            errno = EXDEV;
        else if (!part.empty() && part != ".")
            next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        else
            next = ::dup(at);
        // close may overwrite errno, which the caller reads after a failed step.
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
        start = end + 1;
    }
    // The walk holds O_PATH descriptors, which cannot be listed; for other flags the folder is
    // opened again through "." with the access asked for.
    if (at < 0 || (flags & O_PATH) != 0)
        return at;
    const int opened = ::openat(at, ".", flags | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    ::close(at);
    errno = error;
    return opened;
}

} // namespace

ReachedPath::ReachedPath(int ownedFolder, int folder, std::string name, int error)
    : m_ownedFolder(ownedFolder), m_folder(folder), m_name(std::move(name)), m_error(error)
{
}

int ReachedPath::takeFolder()
{
    // Nothing owned means the folder is borrowed, so the caller gets a duplicate to close.
    // AT_FDCWD is negative as well and gives -1.
    if (m_ownedFolder < 0)
        return m_folder < 0 ? -1 : ::fcntl(m_folder, F_DUPFD_CLOEXEC, 0);
    const int fd = m_ownedFolder;
    m_ownedFolder = -1;
    return fd;
}

ReachedPath::~ReachedPath()
{
    if (m_ownedFolder >= 0)
        ::close(m_ownedFolder);
}

ReachedPath::ReachedPath(ReachedPath&& other) noexcept
    : m_ownedFolder(other.m_ownedFolder), m_folder(other.m_folder), m_name(std::move(other.m_name)),
      m_error(other.m_error)
{
    // Both objects still hold the same folder number, but only the new one closes it.
    other.m_ownedFolder = -1;
}

TreeTop::TreeTop(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

TreeTop::~TreeTop()
{
    ::close(m_fd);
}

std::string TreeTop::whole(const std::string& relative) const
{
    return relative.empty() ? m_path : joinPath(m_path, relative);
}

// For "a/b/c" the folder "a/b" is opened and "c" is left as the name. The last part is not opened,
// so whether a link there is followed depends on the flags of the call that uses it.
ReachedPath TreeTop::reach(const std::string& relative) const
{
    if (relative.empty())
        return ReachedPath(-1, m_fd, ".", 0);
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos)
        return ReachedPath(-1, m_fd, relative, 0);
    const int folder = openFolderBeneath(m_fd, relative.substr(0, slash), O_PATH);
    if (folder < 0)
        return ReachedPath(-1, -1, relative.substr(slash + 1), errno);
    return ReachedPath(folder, folder, relative.substr(slash + 1), 0);
}

int TreeTop::openFolder(const std::string& relative, int flags) const
{
    // One call for the whole way, the folder itself included.
    return openFolderBeneath(m_fd, relative.empty() ? std::string(".") : relative, flags);
}

ReachedPath reachPath(const TreeTop* top, const std::string& path)
{
    if (top == nullptr)
        return ReachedPath(-1, AT_FDCWD, path, 0);
    return top->reach(path);
}

} // namespace tarn::posix
