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
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
#endif
    // Kernels before 5.6: one folder at a time, each refusing a link.
    int at = ::dup(top);
    std::size_t start = 0;
    while (at >= 0 && start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        int next = -1;
        if (part == "..")
            errno = EXDEV;
        else if (!part.empty() && part != ".")
            next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        else
            next = ::dup(at);
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
        start = end + 1;
    }
    if (at < 0 || (flags & O_PATH) != 0)
        return at;
    const int opened = ::openat(at, ".", flags | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    ::close(at);
    errno = error;
    return opened;
}

} // namespace

struct ConfinedFolders::Top {
    std::string path;
    int fd = -1;
};

ReachedPath::ReachedPath(int ownedFolder, int folder, std::string name, int error, bool confined)
    : m_ownedFolder(ownedFolder), m_folder(folder), m_name(std::move(name)), m_error(error), m_confined(confined)
{
}

int ReachedPath::takeFolder()
{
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
      m_error(other.m_error), m_confined(other.m_confined)
{
    other.m_ownedFolder = -1;
}

ConfinedFolders::ConfinedFolders() = default;

ConfinedFolders::~ConfinedFolders()
{
    release();
}

void ConfinedFolders::confine(const std::vector<std::string>& folders)
{
    release();
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        auto top = std::make_unique<Top>();
        top->path = std::string(withoutTrailingSeparators(folder));
        top->fd = fd;
        m_tops.push_back(std::move(top));
    }
}

void ConfinedFolders::release()
{
    for (const std::unique_ptr<Top>& top : m_tops)
        ::close(top->fd);
    m_tops.clear();
}

ReachedPath ConfinedFolders::reach(const std::string& path) const
{
    std::string relative;
    const Top* holder = holderOf(path, relative);
    if (holder == nullptr)
        return ReachedPath(-1, AT_FDCWD, path, 0, false);
    if (relative.empty())
        return ReachedPath(-1, holder->fd, ".", 0, true);
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos)
        return ReachedPath(-1, holder->fd, relative, 0, true);
    const int folder = openFolderBeneath(holder->fd, relative.substr(0, slash), O_PATH);
    if (folder < 0)
        return ReachedPath(-1, -1, relative.substr(slash + 1), errno, true);
    return ReachedPath(folder, folder, relative.substr(slash + 1), 0, true);
}

int ConfinedFolders::openFolder(const std::string& path, int flags, bool& confined) const
{
    std::string relative;
    const Top* holder = holderOf(path, relative);
    confined = holder != nullptr;
    if (holder == nullptr)
        return -1;
    // One call for the whole way, the folder itself included.
    return openFolderBeneath(holder->fd, relative.empty() ? std::string(".") : relative, flags);
}

const ConfinedFolders::Top* ConfinedFolders::holderOf(const std::string& path, std::string& relative) const
{
    // The longest top that holds the path: one top may lie inside the other's volume.
    const Top* holder = nullptr;
    for (const std::unique_ptr<Top>& top : m_tops) {
        const std::string& prefix = top->path;
        const bool below = path.compare(0, prefix.size(), prefix) == 0
                           && (path.size() == prefix.size() || prefix == "/" || path[prefix.size()] == '/');
        if (below && (holder == nullptr || prefix.size() > holder->path.size()))
            holder = top.get();
    }
    if (holder == nullptr)
        return nullptr;
    const std::string_view exact = withoutTrailingSeparators(path);
    relative.assign(exact.substr(std::min(exact.size(), holder->path.size())));
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    return holder;
}

} // namespace tarn::posix
