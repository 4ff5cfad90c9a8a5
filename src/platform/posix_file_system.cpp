#include "platform/posix_file_system.h"

#include "platform/posix_file_system_parts.h"
#include "platform/posix_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>

namespace tarn {

using namespace posix_fs;
using posix::FileDescriptor;

namespace {

class PosixFolderListing final : public FolderListing {
public:
    PosixFolderListing(DIR* dir, bool kindsOnly) : m_dir(dir), m_fd(::dirfd(dir)), m_kindsOnly(kindsOnly) {}
    ~PosixFolderListing() override { ::closedir(m_dir); }
    PosixFolderListing(const PosixFolderListing&) = delete;
    PosixFolderListing& operator=(const PosixFolderListing&) = delete;

    Status next(ListedEntry& entry) override
    {
        for (;;) {
            errno = 0;
            const dirent* found = ::readdir(m_dir);
            if (found == nullptr)
                return errno == 0 ? errorFromCode(ErrorNoMoreFiles) : errorFromErrno(errno);
            if (isDotName(found->d_name))
                continue;
            entry.name = std::string_view(found->d_name);
            entry.stat = EntryStat{};
            entry.failure = SystemError{};
            if (m_kindsOnly && found->d_type != DT_UNKNOWN) {
                entry.stat.kind = kindOfDirentType(found->d_type);
                return {};
            }
            struct stat st {};
            if (::fstatat(m_fd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                if (error == ENOENT)
                    continue;   // removed since the folder was read
                // One entry that cannot be looked up is that entry's failure, not the folder's.
                entry.failure = errorFromErrno(error);
                return {};
            }
            entry.stat = toEntryStat(st);
            return {};
        }
    }

    std::optional<FolderIdentity> identity() override
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return std::nullopt;
        return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }

private:
    static EntryKind kindOfDirentType(unsigned char type)
    {
        switch (type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
            return EntryKind::Link;
        default:
            return EntryKind::Special;
        }
    }

    DIR* m_dir;
    int m_fd;
    bool m_kindsOnly;
};

} // namespace

PosixFileSystem::PosixFileSystem()
{
    m_umask = ::umask(022);
    ::umask(m_umask);
    m_pid = ::getpid();
    m_root = ::geteuid() == 0;
}

PosixFileSystem::~PosixFileSystem() = default;

Result<std::unique_ptr<FolderListing>> PosixFileSystem::listFolder(const std::string& path)
{
    return openListing(nullptr, path, false);
}

Result<std::unique_ptr<FolderListing>> PosixFileSystem::listFolderKinds(const std::string& path)
{
    return openListing(nullptr, path, true);
}

Result<std::unique_ptr<FolderListing>> PosixFileSystem::openListing(const posix::TreeTop* top,
                                                                    const std::string& path, bool kindsOnly)
{
    // A whole path may itself be a link (a "From" folder the user gave as one); below a tree's
    // top nothing is followed. Entries are never followed.
    const int fd = openFolderAt(top, path, O_RDONLY);
    if (fd < 0)
        return folderErrorFromErrno(errno);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return errorFromErrno(error);
    }
    return std::unique_ptr<FolderListing>(std::make_unique<PosixFolderListing>(dir, kindsOnly));
}

Result<EntryStat> PosixFileSystem::lookup(const std::string& path)
{
    return lookupAt(nullptr, path);
}

Result<EntryStat> PosixFileSystem::lookupAt(const posix::TreeTop* top, const std::string& path)
{
    struct stat st {};
    const bool trailing = path.size() > 1 && path.back() == '/';
    const std::string stripped = trailing ? withoutTrailing(path) : std::string();
    const std::string& exact = trailing ? stripped : path;
    const posix::ReachedPath at = posix::reachPath(top, exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    if (::fstatat(at.folder(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        return posix::entryError(top != nullptr ? top->whole(exact) : exact, error);
    }
    return toEntryStat(st);
}

int PosixFileSystem::openFolderAt(const posix::TreeTop* top, const std::string& path, int flags)
{
    return top != nullptr ? top->openFolder(path, flags) : ::open(path.c_str(), flags | O_DIRECTORY | O_CLOEXEC);
}

Result<std::unique_ptr<FolderHandle>> PosixFileSystem::openFolder(const std::string& path)
{
    return openFolderIn(nullptr, path);
}

Result<std::unique_ptr<FolderHandle>> PosixFileSystem::openFolderIn(const posix::TreeTop* top, const std::string& path)
{
    const int fd = openFolderAt(top, path, O_RDONLY);
    if (fd < 0)
        return folderErrorFromErrno(errno);
    return std::unique_ptr<FolderHandle>(
        std::make_unique<PosixFolderHandle>(top != nullptr ? top->whole(path) : path, fd));
}

Result<EntryStat> PosixFileSystem::lookupIn(FolderHandle& folder, std::string_view name)
{
    auto* handle = dynamic_cast<PosixFolderHandle*>(&folder);
    if (handle == nullptr)
        return lookup(posix::joinPath(folder.path(), name));
    // A name of the folder fits a buffer on the stack: the walks look up every entry this way
    // and allocate nothing for it.
    char exact[NAME_MAX + 1];
    if (name.size() > NAME_MAX || name.find('\0') != std::string_view::npos)
        return errorFromCode(ErrorFilenameExcedRange);
    name.copy(exact, name.size());
    exact[name.size()] = '\0';
    struct stat st {};
    if (::fstatat(handle->fd(), exact, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return toEntryStat(st);
    const int error = errno;
    if (error != ENOENT)
        return posix::entryError(posix::joinPath(folder.path(), name), error);
    // A folder removed while it was open answers "not found" for every name: that is not the
    // positive "no such entry" that allows the backup's copy to be removed.
    struct stat self {};
    if (::fstat(handle->fd(), &self) != 0 || self.st_nlink == 0)
        return SystemError{ErrorPathNotFound, error};
    return SystemError{ErrorFileNotFound, error};
}

namespace {

// Whether the file's first and last bytes are in the page cache, as they are for a file read
// whole before: a read that may not wait for the disk tells, at a fraction of what asking for
// the contents costs where they are there already.
bool inMemory(int fd, off_t size)
{
    char byte = 0;
    iovec one{&byte, 1};
    if (size == 0)
        return true;
    if (::preadv2(fd, &one, 1, 0, RWF_NOWAIT) != 1)
        return false;
    return size <= 4096 || ::preadv2(fd, &one, 1, size - 1, RWF_NOWAIT) == 1;
}

} // namespace

void PosixFileSystem::hintContents(FolderHandle& folder, std::string_view name)
{
    auto* handle = dynamic_cast<PosixFolderHandle*>(&folder);
    char exact[NAME_MAX + 1];
    if (handle == nullptr || name.size() > NAME_MAX || name.find('\0') != std::string_view::npos)
        return;
    name.copy(exact, name.size());
    exact[name.size()] = '\0';
    // Never blocks on a FIFO, never follows a link; what is no regular file is let go unread.
    const int fd = ::openat(handle->fd(), exact, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !inMemory(fd, st.st_size))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
}

Result<std::string> PosixFileSystem::readLinkTarget(const std::string& path)
{
    return readLinkTargetAt(nullptr, path);
}

Result<std::string> PosixFileSystem::readLinkTargetAt(const posix::TreeTop* top, const std::string& path)
{
    const std::string exact = withoutTrailing(path);
    const posix::ReachedPath at = posix::reachPath(top, exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    std::string target;
    // No size is known here: a buffer that holds any target reads it in one call.
    if (const int error = readLinkText(at.folder(), at.name(), PATH_MAX - 1, target); error != 0)
        return posix::entryError(top != nullptr ? top->whole(exact) : exact, error);
    return target;
}

Result<std::string> PosixFileSystem::makeProbe(const std::string& folder)
{
    return makeProbeIn(nullptr, folder);
}

Result<std::string> PosixFileSystem::makeProbeIn(const posix::TreeTop* top, const std::string& folder)
{
    const FileDescriptor dir(openFolderAt(top, withoutTrailing(folder), O_RDONLY));
    if (dir.get() < 0)
        return folderErrorFromErrno(errno);
    std::string name;
    const int error = underFreshTemporaryName({}, name, [&](const char* candidate) {
        const int fd = ::openat(dir.get(), candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    });
    if (error != 0)
        return folderErrorFromErrno(error);
    return name;
}

// The folder that holds `path`, opened for the calls made relative to it, and in `leaf` the name
// of the entry in it. Each path of a copy is resolved here once; every later call of the copy
// names its entry relative to this descriptor. On failure the descriptor is negative and errno
// tells why.
FileDescriptor PosixFileSystem::openParentFolder(const posix::TreeTop* top, const std::string& path,
                                                 std::string& leaf)
{
    leaf.assign(posix::lastPart(path));
    if (leaf.empty()) {
        // "" names nothing (in a tree: the top, which is no entry of a folder of it), "/" no
        // entry of a folder
        errno = path.empty() && top == nullptr ? ENOENT : EISDIR;
        return FileDescriptor(-1);
    }
    // Below a tree's top, the folder as the tree reaches it: no link on the way.
    if (top != nullptr) {
        posix::ReachedPath at = top->reach(withoutTrailing(path));
        if (at.error() != 0) {
            errno = at.error();
            return FileDescriptor(-1);
        }
        return FileDescriptor(at.takeFolder());
    }
    const std::string folder = posix::parentOf(path);
    return FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::string PosixFileSystem::resolvePath(const std::string& path)
{
    std::string head = path;
    if (head.empty() || head.front() != '/') {
        char cwd[PATH_MAX];
        const std::string base = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string("/");
        head = head.empty() ? base : posix::joinPath(base, head);
    }
    std::string tail;
    char resolved[PATH_MAX];
    for (;;) {
        if (::realpath(head.c_str(), resolved) != nullptr)
            return posix::appendFolded(resolved, tail);
        const std::string parent = posix::parentOf(head);
        if (parent == head)
            return posix::appendFolded("/", tail);
        const std::string_view last = posix::lastPart(head);
        tail = tail.empty() ? std::string(last) : std::string(last) + "/" + tail;
        head = parent;
    }
}

} // namespace tarn
