#include "platform/posix_file_system.h"

#include "platform/freedesktop_trash.h"
#include "platform/mount_table.h"
#include "platform/own_temporaries.h"
#include "platform/posix_calls.h"
#include "platform/posix_extended_attributes.h"
#include "platform/posix_path.h"
#include "platform/volume_label.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarn {

namespace {

// From this size on a copy's write-back is begun as soon as its contents are written.
constexpr std::int64_t kEarlyWriteBackBytes = 1 << 20;
constexpr std::size_t kCopyBufferBytes = 256 * 1024;
constexpr std::int64_t kCopyRangeChunk = std::int64_t{1} << 30;
constexpr int kTemporaryNameTries = 100;
constexpr off_t kDefaultReadAheadBytes = 128 * 1024;
constexpr std::int64_t kStatBlockBytes = 512;   // the unit of st_blocks
constexpr long long kTimeStepSeconds = 2;      // FAT's step, the coarsest a volume keeps
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// statfs f_type values of the file systems that keep times in two-second steps.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseMagic = 0x65735546;

// statfs f_type values of the network file systems, where a change of a path's owner or time is
// made by the server, which may follow a link there (as sshfs's SETSTAT does).
constexpr long kNetworkMagics[] = {
    0x6969,       // NFS
    0x517B,       // SMB
    0xFF534D42,   // CIFS
    0xFE534D42,   // SMB2
    0x01021997,   // 9p
    0x5346414F,   // AFS
    0x6B414653,   // kAFS
    0x00C36400,   // Ceph
    0x73757245,   // Coda
};

// True where a link's own owner or time cannot be set without the call reaching its target:
// FUSE volumes (the serving program sets them by path) and network volumes.
bool setattrMayFollowLinks(long type)
{
    if (type == kFuseMagic)
        return true;
    return std::find(std::begin(kNetworkMagics), std::end(kNetworkMagics), type) != std::end(kNetworkMagics);
}

EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Special;
}

EntryStat toEntryStat(const struct stat& st)
{
    EntryStat entry;
    entry.kind = kindOf(st.st_mode);
    entry.mode = st.st_mode & 07777;
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    entry.allocatedBytes = static_cast<std::int64_t>(st.st_blocks) * kStatBlockBytes;
    entry.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    entry.modifiedNanos = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    entry.device = static_cast<std::uint64_t>(st.st_dev);
    entry.inode = static_cast<std::uint64_t>(st.st_ino);
    entry.links = static_cast<std::uint32_t>(st.st_nlink);
    return entry;
}

bool isDotName(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

using posix::FileDescriptor;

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

class PosixFolderHandle final : public FolderHandle {
public:
    PosixFolderHandle(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~PosixFolderHandle() override { ::close(m_fd); }
    PosixFolderHandle(const PosixFolderHandle&) = delete;
    PosixFolderHandle& operator=(const PosixFolderHandle&) = delete;

    [[nodiscard]] const std::string& path() const override { return m_path; }
    [[nodiscard]] int fd() const { return m_fd; }

private:
    std::string m_path;
    int m_fd;
};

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

// The path without trailing separators, so that no call follows a link named "link/".
std::string withoutTrailing(const std::string& path)
{
    return std::string(posix::withoutTrailingSeparators(path));
}

// The nearest existing folder of the path, for the questions about its volume; the error of the
// path itself when not even the root can be reached.
SystemError nearestExisting(const std::string& path, struct stat& st, std::string& at)
{
    at = path.empty() ? std::string(".") : path;
    SystemError first{};
    for (;;) {
        if (::stat(at.c_str(), &st) == 0)
            return {};
        if (!first.failed())
            first = errorFromErrno(errno);
        const std::string parent = posix::parentOf(at);
        if (parent == at)
            return first;
        at = parent;
    }
}

bool isFuseFat(std::uint64_t device)
{
    const std::optional<posix::MountEntry> mount = posix::findMount(device);
    if (!mount)
        return false;
    return mount->fsType.find("fat") != std::string::npos
           || (mount->fsType == "fuse" && mount->source.find("fat") != std::string::npos);
}

// A file system that keeps no permission bits (FAT, also through FUSE) refuses to set them; the
// copy is still whole, as a copy onto such a volume is elsewhere.
bool isModeRefusal(int error)
{
    return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

bool isCopyRangeRefusal(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP
           || error == ENOTSUP || error == EBADF;
}

// A volume that keeps no owners, or an owner this process may not give: the copy is still
// whole, without the owner (and so without its set-id bits).
bool isOwnerRefusal(int error)
{
    return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// The time read back from the volume keeps the master's: FAT's two-second steps are no change,
// a year clamped or moved into the volume's range is.
bool isTimeStored(const timespec& written, const timespec& wanted)
{
    const auto difference = static_cast<long long>(written.tv_sec) - static_cast<long long>(wanted.tv_sec);
    return std::llabs(difference) < kTimeStepSeconds;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The source looked at again through its open descriptor: a writer that changed it while it was
// copied (its size, its modification time, or with the time put back its change time) may have
// left a mix of old and new contents in the copy. `error` tells a failed look (then true).
bool changedSince(int in, const struct stat& before, int& error)
{
    struct stat now {};
    error = ::fstat(in, &now) == 0 ? 0 : errno;
    return error != 0 || now.st_size != before.st_size || !sameTime(now.st_mtim, before.st_mtim)
           || !sameTime(now.st_ctim, before.st_ctim);
}


// A folder of our own that we may not change: as the removal of a read-only folder does on other
// systems, the owner gives itself the permission to empty it. Only what is ours is touched.
bool makeOwnFolderUsable(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) == S_IRWXU)
        return false;
    return ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU) == 0;
}

// Removes one name of the folder; gives 0 (also when it is already gone) or the errno.
int removeName(int dirFd, const char* name, int flags)
{
    if (::unlinkat(dirFd, name, flags) == 0 || errno == ENOENT)
        return 0;
    const int error = errno;
    if (error == EACCES && makeOwnFolderUsable(dirFd)
        && (::unlinkat(dirFd, name, flags) == 0 || errno == ENOENT))
        return 0;
    return error;
}

// The volume a folder lies on: its device and, where the system tells it, its mount (a bind mount
// of a folder of the same volume shares the device but not the mount).
struct FolderMount {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
};

bool mountOf(int dirFd, const char* name, int flags, FolderMount& found)
{
    struct statx stx {};
    if (::statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0)
        return false;
    found.device = ::makedev(stx.stx_dev_major, stx.stx_dev_minor);
    found.mountKnown = (stx.stx_mask & STATX_MNT_ID) != 0;
    found.mount = found.mountKnown ? stx.stx_mnt_id : 0;
    return true;
}

// True when the folder open at `fd` lies on another volume than `volume`: something is mounted
// on it. One that cannot be asked is taken for one, so that nothing is removed from it.
bool isOtherVolume(int fd, const FolderMount& volume)
{
    FolderMount own;
    if (!mountOf(fd, "", AT_EMPTY_PATH, own))
        return true;
    return own.device != volume.device || (own.mountKnown && volume.mountKnown && own.mount != volume.mount);
}

// Opens a folder of the tree for emptying, never through a link; one of ours that we may not read
// is first made readable (through its descriptor, so that no link can redirect the change), unless
// it lies on another volume than `volume`: it is then given as it was opened, unread and unchanged.
int openFolderToEmpty(int dirFd, const char* name, const FolderMount& volume)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::openat(dirFd, name, flags);
    if (fd >= 0 || errno != EACCES)
        return fd;
    const int pathFd = ::openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0) {
        errno = EACCES;
        return -1;
    }
    if (isOtherVolume(pathFd, volume))
        return pathFd;
    struct stat st {};
    bool changed = ::fstat(pathFd, &st) == 0 && st.st_uid == ::geteuid();
    if (changed) {
        const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
        changed = ::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0;
    }
    ::close(pathFd);
    if (!changed) {
        errno = EACCES;
        return -1;
    }
    return ::openat(dirFd, name, flags);
}

// What the removal of a tree did not reach: a folder on which another volume is mounted, and so
// the folders that hold it.
struct RemovalOutcome {
    int failure = 0;          // the errno of the first entry that could not be removed
    bool mountLeft = false;   // a mount point was left, with the folders that hold it
};

// Removes everything inside the open folder (whose descriptor it takes over) that lies on
// `volume`, never entering a folder on which another volume is mounted (as rm --one-file-system):
// such a folder is left as it is and the removal goes on with the other entries. Ends at the first
// entry that could not be removed. Links are removed as links.
RemovalOutcome removeFolderContents(int fd, const FolderMount& volume)
{
    RemovalOutcome outcome;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        outcome.failure = errno;
        ::close(fd);
        return outcome;
    }
    const int dirFd = ::dirfd(dir);
    int& failure = outcome.failure;
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (found == nullptr) {
            failure = errno;
            break;
        }
        const char* name = found->d_name;
        if (isDotName(name))
            continue;
        bool folder = found->d_type == DT_DIR;
        if (found->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                failure = errno;
                break;
            }
            folder = S_ISDIR(st.st_mode);
        }
        if (folder) {
            const int child = openFolderToEmpty(dirFd, name, volume);
            if (child < 0) {
                failure = errno;
                break;
            }
            // Asked of the open folder, before anything in it is touched.
            if (isOtherVolume(child, volume)) {
                ::close(child);
                outcome.mountLeft = true;
                continue;
            }
            const RemovalOutcome below = removeFolderContents(child, volume);
            failure = below.failure;
            if (below.mountLeft) {
                outcome.mountLeft = true;
                if (failure == 0)
                    continue;
            }
            if (failure == 0)
                failure = removeName(dirFd, name, AT_REMOVEDIR);
        } else {
            failure = removeName(dirFd, name, 0);
            // A file with another file mounted on it (a bind mount of one file).
            if (failure == EBUSY) {
                failure = 0;
                outcome.mountLeft = true;
            }
        }
        if (failure != 0)
            break;
    }
    ::closedir(dir);
    return outcome;
}

// The target text of the link `name` in the folder, whose size the caller may know (0 when not);
// gives 0 or the errno.
int readLinkText(int dirFd, const char* name, off_t sizeHint, std::string& target)
{
    target.assign(static_cast<std::size_t>(std::max<off_t>(sizeHint, 0)) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(dirFd, name, target.data(), target.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return 0;
        }
        target.resize(std::max<std::size_t>(target.size() * 2, PATH_MAX));   // changed meanwhile
    }
}

// Whether a copy that was not linked in under the target's name replaces an entry there. A file
// without a name takes a temporary one only when the target's is taken; a named temporary does
// not know.
bool replacesEntry(int folder, const std::string& leaf, bool unnamed)
{
    struct stat st {};
    return unnamed || ::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives the open file made with O_TMPFILE a name in the folder; fails with EEXIST, never
// replacing, where the name is taken. Root may link the descriptor itself; others go through
// its name under /proc.
int nameUnnamedFile(int fd, int folder, const char* name)
{
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM)
        return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
}

} // namespace

PosixFileSystem::PosixFileSystem()
{
    m_umask = ::umask(022);
    ::umask(m_umask);
    m_pid = ::getpid();
    m_root = ::geteuid() == 0;
}

PosixFileSystem::~PosixFileSystem() = default;

namespace {

// Releases the run's top folders when the run lets its confinement go.
class PosixConfinement final : public Confinement {
public:
    explicit PosixConfinement(posix::ConfinedFolders& confined) : m_confined(confined) {}
    ~PosixConfinement() override { m_confined.release(); }
    PosixConfinement(const PosixConfinement&) = delete;
    PosixConfinement& operator=(const PosixConfinement&) = delete;

private:
    posix::ConfinedFolders& m_confined;
};

} // namespace

std::unique_ptr<Confinement> PosixFileSystem::confine(const std::vector<std::string>& folders)
{
    for (AskedFolderFlags& asked : m_askedFlags)
        asked.folder.clear();   // a run asks afresh
    {
        const std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_orderedDeviceKnown = false;   // a volume may have been mounted again meanwhile
    }
    m_confined.confine(folders);
    return std::make_unique<PosixConfinement>(m_confined);
}

Result<std::unique_ptr<FolderListing>> PosixFileSystem::listFolder(const std::string& path)
{
    return openListing(path, false);
}

Result<std::unique_ptr<FolderListing>> PosixFileSystem::listFolderKinds(const std::string& path)
{
    return openListing(path, true);
}

Result<std::unique_ptr<FolderListing>> PosixFileSystem::openListing(const std::string& path, bool kindsOnly)
{
    // Outside a run's folders the path itself may be a link (a "From" folder the user gave as
    // one); below them nothing is followed. Entries are never followed.
    const int fd = openFolderAt(path, O_RDONLY);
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
    struct stat st {};
    const bool trailing = path.size() > 1 && path.back() == '/';
    const std::string stripped = trailing ? withoutTrailing(path) : std::string();
    const std::string& exact = trailing ? stripped : path;
    const posix::ReachedPath at = m_confined.reach(exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    if (::fstatat(at.folder(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return posix::entryError(exact, errno);
    return toEntryStat(st);
}

int PosixFileSystem::openFolderAt(const std::string& path, int flags)
{
    bool confined = false;
    const int fd = m_confined.openFolder(path, flags, confined);
    return confined ? fd : ::open(path.c_str(), flags | O_DIRECTORY | O_CLOEXEC);
}

Result<std::unique_ptr<FolderHandle>> PosixFileSystem::openFolder(const std::string& path)
{
    const int fd = openFolderAt(path, O_RDONLY);
    if (fd < 0)
        return folderErrorFromErrno(errno);
    return std::unique_ptr<FolderHandle>(std::make_unique<PosixFolderHandle>(path, fd));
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

bool PosixFileSystem::isFuseDevice(dev_t device, int fileOnIt)
{
    const std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Asked once per volume: the walks copy the files of one folder one after another.
    if (!m_statfsDeviceKnown || device != m_statfsDevice) {
        struct statfs fs {};
        m_statfsDeviceIsFuse = ::fstatfs(fileOnIt, &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic;
        m_statfsDevice = device;
        m_statfsDeviceKnown = true;
    }
    return m_statfsDeviceIsFuse;
}

bool PosixFileSystem::renameOverKeepsData(int fileOnIt)
{
    struct stat st {};
    if (::fstat(fileOnIt, &st) != 0)
        return false;
    const dev_t device = st.st_dev;
    const std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (!m_orderedDeviceKnown || device != m_orderedDevice) {
        const std::optional<posix::MountEntry> mount = posix::findMount(static_cast<std::uint64_t>(device));
        m_orderedDeviceKeepsData = mount && posix::renameOverPutsDataFirst(*mount);
        m_orderedDevice = device;
        m_orderedDeviceKnown = true;
    }
    return m_orderedDeviceKeepsData;
}

std::string PosixFileSystem::temporaryNameIn(std::string_view folder)
{
    std::string name = ownTemporaryName(static_cast<std::uint64_t>(m_pid), ++m_temporaryCounter);
    return folder.empty() ? name : posix::joinPath(folder, name);
}

Status PosixFileSystem::copyFile(const std::string& from, const std::string& to)
{
    std::string leaf;
    const FileDescriptor fromDir = openParentFolder(from, leaf);
    if (fromDir.get() < 0)
        return folderErrorFromErrno(errno);
    struct stat st {};
    if (::fstatat(fromDir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errorFromErrno(errno);   // the folder is there: a missing entry is 2
    if (S_ISLNK(st.st_mode))
        return copyLink(fromDir.get(), leaf, st, to);
    if (!S_ISREG(st.st_mode))
        return errorFromCode(ErrorAccessDenied);   // folders and special files are never opened
    return copyRegular(fromDir.get(), leaf, to);
}

Status PosixFileSystem::copyFileOfKind(const std::string& from, const std::string& to, EntryKind kind)
{
    if (kind != EntryKind::File)
        return copyFile(from, to);
    // A regular file is opened without following a link and checked once open, so an entry that
    // changed its kind since it was listed is refused, not copied as something else.
    std::string leaf;
    const FileDescriptor fromDir = openParentFolder(from, leaf);
    if (fromDir.get() < 0)
        return folderErrorFromErrno(errno);
    return copyRegular(fromDir.get(), leaf, to);
}

int PosixFileSystem::carryOwner(const struct stat& master, int fd, const char* linkName)
{
    // As root always (as cp -a and rsync -a do); otherwise only where a set-id bit is at stake,
    // for an owner may give its own file a group it belongs to and keep the bit.
    if (!m_root && (master.st_mode & (S_ISUID | S_ISGID)) == 0)
        return 0;
    const int changed = linkName != nullptr
                            ? ::fchownat(fd, linkName, master.st_uid, master.st_gid, AT_SYMLINK_NOFOLLOW)
                            : ::fchown(fd, master.st_uid, master.st_gid);
    if (changed == 0)
        return 1;
    return isOwnerRefusal(errno) ? 0 : -1;
}

Status PosixFileSystem::copyLink(int fromDir, const std::string& fromLeaf, const struct stat& link,
                                 const std::string& to)
{
    std::string target;
    if (const int error = readLinkText(fromDir, fromLeaf.c_str(), link.st_size, target); error != 0)
        return errorFromErrno(error);
    std::string leaf;
    SystemError refused{};
    const FileDescriptor toDir(openTargetFolder(to, leaf, refused));
    if (toDir.get() < 0)
        return refused;
    std::string temporary;
    int made = -1;
    int error = 0;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporary = temporaryNameIn({});
        made = ::symlinkat(target.c_str(), toDir.get(), temporary.c_str());
        error = errno;
        if (made == 0 || error != EEXIST)
            break;
    }
    if (made != 0)
        return folderErrorFromErrno(error);
    // CAVEAT: on FUSE and network volumes the server sets an owner or a time by the link's path,
    // and may follow the link there: a file outside both folders would take them. The link gets
    // neither there (a volume that cannot be asked counts as one of those).
    struct statfs volume {};
    const bool ownAttributes = ::fstatfs(toDir.get(), &volume) == 0
                               && !setattrMayFollowLinks(static_cast<long>(volume.f_type));
    const timespec times[2] = {link.st_atim, link.st_mtim};
    SystemError failure{};
    struct stat written {};
    if (ownAttributes && carryOwner(link, toDir.get(), temporary.c_str()) < 0)
        failure = errorFromErrno(errno);
    else if (ownAttributes && ::utimensat(toDir.get(), temporary.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        failure = errorFromErrno(errno);
    else if (ownAttributes && ::fstatat(toDir.get(), temporary.c_str(), &written, AT_SYMLINK_NOFOLLOW) != 0)
        failure = errorFromErrno(errno);
    else if (::renameat(toDir.get(), temporary.c_str(), toDir.get(), leaf.c_str()) != 0)
        failure = errorFromErrno(errno);
    if (failure.failed()) {
        ::unlinkat(toDir.get(), temporary.c_str(), 0);
        return failure;
    }
    if (ownAttributes && !isTimeStored(written.st_mtim, link.st_mtim))
        return errorFromCode(ErrorTimeNotStored);
    return {};
}

Result<std::string> PosixFileSystem::readLinkTarget(const std::string& path)
{
    const std::string exact = withoutTrailing(path);
    const posix::ReachedPath at = m_confined.reach(exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    std::string target;
    // No size is known here: a buffer that holds any target reads it in one call.
    if (const int error = readLinkText(at.folder(), at.name(), PATH_MAX - 1, target); error != 0)
        return posix::entryError(exact, error);
    return target;
}

bool PosixFileSystem::isServedVolume(const std::string& path)
{
    struct stat st {};
    std::string at;
    struct statfs fs {};
    return !nearestExisting(path, st, at).failed() && ::statfs(at.c_str(), &fs) == 0
           && setattrMayFollowLinks(static_cast<long>(fs.f_type));
}

Result<std::string> PosixFileSystem::makeProbe(const std::string& folder)
{
    const FileDescriptor dir(openFolderAt(withoutTrailing(folder), O_RDONLY));
    if (dir.get() < 0)
        return folderErrorFromErrno(errno);
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
        std::string name = temporaryNameIn({});
        const int fd = ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        error = errno;
    }
    return folderErrorFromErrno(error);
}

Status PosixFileSystem::copyRegular(int fromDir, const std::string& fromLeaf, const std::string& to)
{
    // O_NONBLOCK: should the entry have become a FIFO since it was listed, opening it must not hang.
    const FileDescriptor in(::openat(fromDir, fromLeaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return errorFromErrno(errno);
    struct stat source {};
    if (::fstat(in.get(), &source) != 0)
        return errorFromErrno(errno);
    if (!S_ISREG(source.st_mode))
        return errorFromCode(ErrorAccessDenied);
    const posix::CarriedAttributes carried = posix::CarriedAttributes::readFrom(in.get(), false, m_root);
    // Until the master's ACL is on the copy, its mode must not open it to the whole group.
    const mode_t createdBits = carried.bitsWithoutAcl(source.st_mode) & 0777;

    std::string leaf;
    SystemError refused{};
    bool inheritsAcl = false;
    const FileDescriptor toDir(openTargetFolder(to, leaf, refused, &inheritsAcl));
    if (toDir.get() < 0)
        return refused;
    // Where the volume can, the contents go to a file without a name, which takes its name only
    // once whole: a killed run leaves nothing behind, and a new file needs no rename.
    std::string temporary;
    int fd = ::openat(toDir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createdBits);
    const bool unnamed = fd >= 0;
    int error = 0;
    for (int attempt = 0; !unnamed && attempt < kTemporaryNameTries; ++attempt) {
        temporary = temporaryNameIn({});
        fd = ::openat(toDir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createdBits);
        error = errno;
        if (fd >= 0 || error != EEXIST)
            break;
    }
    if (fd < 0)
        return folderErrorFromErrno(error);
    FileDescriptor out(fd);

    // A larger read-ahead for files past the default window makes a cold copy several times
    // faster; small files are read whole by the default one and are spared the call.
    if (source.st_size > kDefaultReadAheadBytes)
        ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Status result = copyContents(in.get(), out.get(), source);
    // A large copy's write-back is begun at once, beside the copies that follow, rather than
    // left whole to the flush at the run's end; small files are spared the call.
    if (result.ok() && source.st_size >= kEarlyWriteBackBytes)
        (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (result.ok() && changedSince(in.get(), source, error))
        result = error != 0 ? errorFromErrno(error) : errorFromCode(ErrorFileChanged);
    bool timeStored = true;
    bool fuseTarget = false;
    bool attributesStored = true;
    if (result.ok())
        result = finishCopy(out.get(), source, timeStored, fuseTarget, CopiedAttributes{carried, inheritsAcl, attributesStored});
    // A file without a name takes the target's where there is none; in place of another file it
    // takes a temporary name, which is renamed over the target as a named temporary is.
    bool named = !unnamed;
    bool atTarget = false;
    if (unnamed && result.ok()) {
        atTarget = nameUnnamedFile(out.get(), toDir.get(), leaf.c_str()) == 0;
        error = atTarget ? 0 : errno;
        for (int attempt = 0; !atTarget && error == EEXIST && attempt < kTemporaryNameTries; ++attempt) {
            temporary = temporaryNameIn({});
            named = nameUnnamedFile(out.get(), toDir.get(), temporary.c_str()) == 0;
            error = named ? 0 : errno;
            if (named)
                break;
        }
        if (!atTarget && !named)
            result = errorFromErrno(error);
    }
    // The renamed copy takes the place of the only other copy: its contents must be on the disk
    // before the old copy's name goes to it, or a power cut leaves neither. Where the volume
    // itself writes them ahead of the rename (ext4 as mounted by default) that is not asked of
    // it twice. A new file needs no flush of its own; the run flushes the volume once at its end.
    if (result.ok() && !atTarget && replacesEntry(toDir.get(), leaf, unnamed) && !renameOverKeepsData(out.get())
        && ::fdatasync(out.get()) != 0)
        result = errorFromErrno(errno);
    if (const int closeError = out.close(); result.ok() && closeError != 0)
        result = errorFromErrno(closeError);
    if (result.ok() && !atTarget && ::renameat(toDir.get(), temporary.c_str(), toDir.get(), leaf.c_str()) != 0)
        result = errorFromErrno(errno);
    if (!result.ok()) {
        // A new file named at once and then found incomplete goes again: there was none before.
        if (atTarget)
            ::unlinkat(toDir.get(), leaf.c_str(), 0);
        else if (named)
            ::unlinkat(toDir.get(), temporary.c_str(), 0);
        return result;
    }
    // CAVEAT: fusefat stamps a renamed file with the current time; the time is set once more
    // there. The copy is whole either way, so a failure of this repair is not one of the copy.
    if (fuseTarget) {
        const timespec times[2] = {source.st_atim, source.st_mtim};
        ::utimensat(toDir.get(), leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (!timeStored)
        return errorFromCode(ErrorTimeNotStored);
    if (!attributesStored)
        return errorFromCode(ErrorAttributesNotStored);
    return {};
}

// The folder a copy lands in, as openParentFolder opens it; -1, with the reason in `refused`,
// where it cannot be opened or no copy may begin in it.
int PosixFileSystem::openTargetFolder(const std::string& to, std::string& leaf, SystemError& refused,
                                      bool* inheritsAcl)
{
    FileDescriptor dir = openParentFolder(to, leaf);
    if (dir.get() < 0) {
        refused = folderErrorFromErrno(errno);
        return -1;
    }
    if (keepsEveryName(dir.get(), to, inheritsAcl)) {
        refused = errorFromErrno(EPERM);
        return -1;
    }
    return dir.release();
}

// A folder where names can be made but never renamed over or removed (append-only, immutable):
// a temporary made there could not be taken away again, so no copy is begun. Asked once for each
// folder while copies go to it, and copies made at once go to a few folders side by side; so is
// whether the folder has a default ACL, which every file made in it takes (`inheritsAcl`).
bool PosixFileSystem::keepsEveryName(int folder, const std::string& entryPath, bool* inheritsAcl)
{
    const std::string parent = posix::parentOf(entryPath);
    const std::lock_guard<std::mutex> lock(m_cacheMutex);
    for (const AskedFolderFlags& asked : m_askedFlags) {
        if (!asked.folder.empty() && asked.folder == parent) {
            if (inheritsAcl != nullptr)
                *inheritsAcl = asked.inheritsAcl;
            return asked.keepsEveryName;
        }
    }
    AskedFolderFlags& asked = m_askedFlags[m_nextAskedFlags];
    m_nextAskedFlags = (m_nextAskedFlags + 1) % m_askedFlags.size();
    asked.folder.assign(parent);
    asked.keepsEveryName = false;
    asked.inheritsAcl = false;
    const FileDescriptor open(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (open.get() >= 0 && ::ioctl(open.get(), FS_IOC_GETFLAGS, &flags) == 0)
        asked.keepsEveryName = (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
    asked.inheritsAcl = open.get() >= 0 && posix::hasDefaultAcl(open.get());
    if (inheritsAcl != nullptr)
        *inheritsAcl = asked.inheritsAcl;
    return asked.keepsEveryName;
}

Status PosixFileSystem::finishCopy(int out, const struct stat& source, bool& timeStored, bool& fuseTarget,
                                   const CopiedAttributes& attributes)
{
    // The owner first: a change of owner clears the set-id bits and the capability.
    const int carried = carryOwner(source, out, nullptr);
    if (carried < 0)
        return errorFromErrno(errno);
    const mode_t bits =
        attributes.carried.bitsWithoutAcl(source.st_mode & 07777) & (carried == 1 ? 07777 : ~kSetIdBits);
    // Created with the master's bits; set again only where the umask or the folder's default ACL
    // narrowed them or special bits are wanted.
    if ((attributes.inheritsAcl || (bits & m_umask) != 0 || (bits & 07000) != 0) && ::fchmod(out, bits) != 0
        && !isModeRefusal(errno))
        return errorFromErrno(errno);
    // After the owner and the bits, which would clear a capability set before them. The master's
    // ACL gives the group bits back their mask.
    if (!attributes.carried.empty() || attributes.inheritsAcl)
        attributes.stored = attributes.carried.writeTo(out, attributes.inheritsAcl);
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0)
        return errorFromErrno(errno);
    // What the volume made of it, not what was asked.
    struct stat written {};
    if (::fstat(out, &written) != 0)
        return errorFromErrno(errno);
    timeStored = isTimeStored(written.st_mtim, source.st_mtim);
    // A volume that answered the change of owner but keeps none must not keep the set-id bits.
    if ((written.st_mode & kSetIdBits) != 0 && (written.st_uid != source.st_uid || written.st_gid != source.st_gid)
        && ::fchmod(out, written.st_mode & 07777 & ~kSetIdBits) != 0 && !isModeRefusal(errno))
        return errorFromErrno(errno);
    fuseTarget = isFuseDevice(written.st_dev, out);
    return {};
}

Status PosixFileSystem::copyContents(int in, int out, const struct stat& source)
{
    const auto size = static_cast<std::int64_t>(source.st_size);
    bool inKernel = true;
    // Fewer blocks than its size needs: the file has holes. Only its data is copied, so that the
    // holes stay holes; the size is set at the end.
    if (static_cast<std::int64_t>(source.st_blocks) * kStatBlockBytes >= size)
        return copyRange(in, out, 0, size, inKernel);
    std::int64_t end = 0;
    while (end < size) {
        const off_t data = ::lseek(in, static_cast<off_t>(end), SEEK_DATA);
        if (data < 0) {
            const int error = errno;
            if (error == ENXIO)
                break;   // nothing but a hole up to the end
            if (end == 0 && (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP))
                return copyRange(in, out, 0, size, inKernel);   // a file system that cannot tell
            return errorFromErrno(error);
        }
        if (data >= size)
            break;
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return errorFromErrno(errno);
        const std::int64_t dataEnd = std::min<std::int64_t>(hole, size);
        if (Status copied = copyRange(in, out, data, dataEnd, inKernel); !copied.ok())
            return copied;
        end = dataEnd;
    }
    if (end < size && ::ftruncate(out, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        const bool refused = error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
        return refused ? writeZeros(out, end, size, error) : errorFromErrno(error);
    }
    return {};
}

Status PosixFileSystem::writeZeros(int out, std::int64_t from, std::int64_t to, int truncateError)
{
    // A volume that cannot lengthen a file by truncating it (FAT through fusefat) gets the hole
    // at the end written out. A write that fails says why; one that writes nothing leaves the
    // truncation's refusal.
    static const std::vector<char> zeros(std::size_t{64} << 10, '\0');
    while (from < to) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(to - from, std::ssize(zeros)));
        const ssize_t written = ::pwrite(out, zeros.data(), wanted, static_cast<off_t>(from));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errorFromErrno(errno);
        if (written == 0)
            return errorFromErrno(truncateError);
        from += written;
    }
    return {};
}

Status PosixFileSystem::copyRange(int in, int out, std::int64_t from, std::int64_t to, bool& inKernel)
{
    // The same offset in both files: holes skipped in the source are skipped in the copy.
    loff_t inAt = from;
    loff_t outAt = from;
    while (inAt < to) {
        if (inKernel) {
            const auto wanted = static_cast<std::size_t>(std::min(to - inAt, kCopyRangeChunk));
            const ssize_t copied = ::copy_file_range(in, &inAt, out, &outAt, wanted, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return {};   // the source shrank meanwhile; the check after the copy tells
            const int error = errno;
            if (error == EINTR)
                continue;
            if (!isCopyRangeRefusal(error))
                return errorFromErrno(error);
            // Across file systems, and on those that cannot: plain reads and writes, carrying on
            // from the offsets that copy_file_range has advanced.
            inKernel = false;
        }
        // Each copying thread's own, allocated on its first such copy.
        thread_local std::unique_ptr<char[]> buffer;
        if (!buffer)
            buffer = std::make_unique<char[]>(kCopyBufferBytes);
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(to - inAt, kCopyBufferBytes));
        const ssize_t got = ::pread(in, buffer.get(), wanted, inAt);
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errorFromErrno(errno);
        }
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(got)) {
            const ssize_t put = ::pwrite(out, buffer.get() + written, static_cast<std::size_t>(got) - written,
                                         outAt + static_cast<loff_t>(written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errorFromErrno(errno);
            }
            written += static_cast<std::size_t>(put);
        }
        inAt += got;
        outAt += got;
    }
    return {};
}

Status PosixFileSystem::makeFolder(int dir, const std::string& leaf, mode_t masterBits, const struct stat* master,
                                   const CopiedAttributes* attributes)
{
    // Until the master's ACL is on the folder, its mode must not open it to the whole group.
    const mode_t bits = attributes != nullptr ? attributes->carried.bitsWithoutAcl(masterBits) : masterBits;
    if (::mkdirat(dir, leaf.c_str(), bits & 0777) != 0)
        return folderErrorFromErrno(errno);
    // mkdir narrows the bits by the umask and ignores the set-id bits: set them exactly, through
    // the new folder's own descriptor.
    const bool owner = master != nullptr && (m_root || (bits & kSetIdBits) != 0);
    if (!owner && attributes == nullptr && (bits & m_umask) == 0 && (bits & 07000) == 0)
        return {};
    SystemError failure{};
    const FileDescriptor made(::openat(dir, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.get() < 0) {
        // Ours, but without the owner's read bit: the bits by name, and no owner carried then.
        const mode_t named = master != nullptr ? bits & ~kSetIdBits : bits;
        if (::fchmodat(dir, leaf.c_str(), named, 0) != 0 && !isModeRefusal(errno))
            failure = errorFromErrno(errno);
        if (attributes != nullptr && !attributes->carried.empty())
            attributes->stored = false;
    } else {
        const int carried = owner ? carryOwner(*master, made.get(), nullptr) : 1;
        // A folder made in one with a default ACL takes it, as its own ACLs, whatever the master has.
        const bool inherited = attributes != nullptr && posix::hasDefaultAcl(made.get());
        if (carried < 0)
            failure = errorFromErrno(errno);
        else if (::fchmod(made.get(), bits & (carried == 1 ? 07777 : ~kSetIdBits)) != 0 && !isModeRefusal(errno))
            failure = errorFromErrno(errno);
        else if (attributes != nullptr && (!attributes->carried.empty() || inherited))
            attributes->stored = attributes->carried.writeTo(made.get(), inherited);
    }
    if (failure.failed())
        ::unlinkat(dir, leaf.c_str(), AT_REMOVEDIR);   // empty and just made: as if never made
    return failure;
}

// The folder that holds `path`, opened for the calls made relative to it, and in `leaf` the name
// of the entry in it. Each path of a copy is resolved here once; every later call of the copy
// names its entry relative to this descriptor. On failure the descriptor is negative and errno
// tells why.
FileDescriptor PosixFileSystem::openParentFolder(const std::string& path, std::string& leaf)
{
    leaf.assign(posix::lastPart(path));
    if (leaf.empty()) {
        errno = path.empty() ? ENOENT : EISDIR;   // "" names nothing, "/" no entry of a folder
        return FileDescriptor(-1);
    }
    // Below a run's folders, the folder as the confinement reaches it: no link on the way.
    posix::ReachedPath at = m_confined.reach(withoutTrailing(path));
    if (at.confined()) {
        if (at.error() != 0) {
            errno = at.error();
            return FileDescriptor(-1);
        }
        return FileDescriptor(at.takeFolder());
    }
    const std::string folder = posix::parentOf(path);
    return FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

Status PosixFileSystem::createFolder(const std::string& path, std::uint32_t mode)
{
    std::string leaf;
    const FileDescriptor dir = openParentFolder(path, leaf);
    if (dir.get() < 0)
        return folderErrorFromErrno(errno);
    return makeFolder(dir.get(), leaf, static_cast<mode_t>(mode & 07777), nullptr, nullptr);
}

Status PosixFileSystem::createFolderLike(const std::string& path, const std::string& master)
{
    std::string masterLeaf;
    const FileDescriptor masterDir = openParentFolder(master, masterLeaf);
    if (masterDir.get() < 0)
        return folderErrorFromErrno(errno);
    // Opened for its extended attributes; one that may not be read is looked at by name.
    const FileDescriptor masterFolder(
        ::openat(masterDir.get(), masterLeaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    const int looked = masterFolder.get() >= 0 ? ::fstat(masterFolder.get(), &st)
                                               : ::fstatat(masterDir.get(), masterLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    if (looked != 0)
        return errorFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return errorFromCode(ErrorDirectory);
    const posix::CarriedAttributes carried = masterFolder.get() >= 0
                                                 ? posix::CarriedAttributes::readFrom(masterFolder.get(), true, m_root)
                                                 : posix::CarriedAttributes{};
    bool stored = true;
    const CopiedAttributes attributes{carried, false, stored};
    std::string leaf;
    const FileDescriptor dir = openParentFolder(path, leaf);
    if (dir.get() < 0)
        return folderErrorFromErrno(errno);
    if (Status made = makeFolder(dir.get(), leaf, st.st_mode & 07777, &st, &attributes); !made.ok())
        return made;
    if (!stored)
        return errorFromCode(ErrorAttributesNotStored);
    return {};
}

Status PosixFileSystem::setMode(const std::string& path, std::uint32_t mode)
{
    const std::string exact = withoutTrailing(path);
    const posix::ReachedPath at = m_confined.reach(exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    // Changed through a descriptor of the entry itself, so that no link can redirect it.
    const FileDescriptor entry(::openat(at.folder(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (entry.get() < 0 || ::fstat(entry.get(), &st) != 0)
        return posix::entryError(exact, errno);
    if (S_ISLNK(st.st_mode))
        return {};   // a link has no bits of its own, and its target is not ours to change
    const std::string self = "/proc/self/fd/" + std::to_string(entry.get());
    if (::chmod(self.c_str(), static_cast<mode_t>(mode & 07777)) != 0)
        return errorFromErrno(errno);
    return {};
}

Status PosixFileSystem::removeTree(const std::string& path)
{
    const std::string exact = withoutTrailing(path);
    if (exact.empty() || exact == "/")
        return errorFromCode(ErrorAccessDenied);
    const posix::ReachedPath at = m_confined.reach(exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    struct stat st {};
    if (::fstatat(at.folder(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return posix::entryError(exact, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(at.folder(), at.name(), 0) == 0)
            return {};
        const int error = errno;
        return error == EBUSY ? SystemError{ErrorBusy, error} : errorFromErrno(error);
    }
    // The removal stays on the volume of the folder that holds the entry.
    FolderMount volume;
    const bool holderKnown = at.folder() == AT_FDCWD
                                 ? mountOf(AT_FDCWD, posix::parentOf(exact).c_str(), 0, volume)
                                 : mountOf(at.folder(), "", AT_EMPTY_PATH, volume);
    if (!holderKnown)
        return errorFromErrno(errno);
    const int fd = openFolderToEmpty(at.folder(), at.name(), volume);
    if (fd < 0)
        return errorFromErrno(errno);
    if (isOtherVolume(fd, volume)) {
        ::close(fd);
        return SystemError{ErrorBusy, EBUSY};
    }
    const RemovalOutcome outcome = removeFolderContents(fd, volume);
    if (outcome.failure != 0)
        return errorFromErrno(outcome.failure);
    if (outcome.mountLeft)
        return SystemError{ErrorBusy, EBUSY};
    if (::unlinkat(at.folder(), at.name(), AT_REMOVEDIR) != 0)
        return errorFromErrno(errno);
    return {};
}

Status PosixFileSystem::removeFile(const std::string& path)
{
    const posix::ReachedPath at = m_confined.reach(path);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    if (::unlinkat(at.folder(), at.name(), 0) != 0)
        return posix::entryError(path, errno);
    return {};
}

Status PosixFileSystem::removeFolder(const std::string& path)
{
    const posix::ReachedPath at = m_confined.reach(withoutTrailing(path));
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    if (::unlinkat(at.folder(), at.name(), AT_REMOVEDIR) == 0)
        return {};
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST)
        return SystemError{ErrorDirNotEmpty, error};
    if (error == ENOTDIR) {
        struct stat st {};
        if (::lstat(withoutTrailing(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return SystemError{ErrorDirectory, error};
    }
    return posix::entryError(path, error);
}

Status PosixFileSystem::moveToTrash(const std::string& path)
{
    // Below the run's folders the entry is taken from its folder as the confinement reached it.
    const posix::ReachedPath at = m_confined.reach(withoutTrailing(path));
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    // A folder that is, or holds, a mount point stays: the move would take the other volume into
    // the trash with it.
    struct stat st {};
    if (::fstatat(at.folder(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
        && !mountsAtOrBelow(withoutTrailing(path)).empty())
        return SystemError{ErrorBusy, EBUSY};
    if (!at.confined())
        return posix::moveToFreedesktopTrash(path);
    return posix::moveToFreedesktopTrash(path, at.folder(), at.name());
}

Result<DriveSpace> PosixFileSystem::driveSpace(const std::string& path)
{
    struct stat st {};
    std::string at;
    if (const SystemError missing = nearestExisting(path, st, at); missing.failed())
        return missing;
    struct statvfs vfs {};
    if (::statvfs(at.c_str(), &vfs) != 0)
        return errorFromErrno(errno);
    DriveSpace space;
    space.freeBytes = static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
    space.totalBytes = static_cast<double>(vfs.f_blocks) * static_cast<double>(vfs.f_frsize);
    return space;
}

Result<std::string> PosixFileSystem::volumeLabel(const std::string& path)
{
    struct stat st {};
    std::string at;
    if (const SystemError missing = nearestExisting(path, st, at); missing.failed())
        return missing;
    const std::optional<posix::MountEntry> mount = posix::findMount(static_cast<std::uint64_t>(st.st_dev));
    if (!mount)
        return std::string();
    const std::string device = posix::deviceFileOf(mount->source, mount->device);
    if (device.empty())
        return std::string();   // tmpfs, network and other volumes without a device: no label known
    std::string label = posix::labelFromDiskByLabel(device);
    if (label.empty())
        label = posix::readSuperblockLabel(device, mount->fsType);
    return label;
}

int PosixFileSystem::timeGranularitySeconds(const std::string& path)
{
    struct stat st {};
    std::string at;
    struct statfs fs {};
    if (nearestExisting(path, st, at).failed() || ::statfs(at.c_str(), &fs) != 0)
        return 1;
    const auto type = static_cast<long>(fs.f_type);
    if (type == kMsdosMagic || type == kExfatMagic)
        return 2;
    if (type == kFuseMagic && isFuseFat(static_cast<std::uint64_t>(st.st_dev)))
        return 2;
    return 1;
}

bool PosixFileSystem::namesIgnoreCase(const std::string& path)
{
    // The volumes that keep times in two-second steps are the FAT family, which ignore case.
    return timeGranularitySeconds(path) == 2;
}

std::optional<TimeRange> PosixFileSystem::storableTimes(const std::string& path)
{
    constexpr long kExtMagic = 0xEF53;
    // ext4's 32 bits of seconds and two bits of epoch; FAT's years 1980 to 2107.
    constexpr TimeRange kExt4{-2'147'483'648LL, 15'032'385'535LL};
    constexpr TimeRange kFat{315'532'800LL, 4'354'819'198LL};
    if (timeGranularitySeconds(path) == 2)
        return kFat;
    struct stat st {};
    std::string at;
    struct statfs fs {};
    if (nearestExisting(path, st, at).failed() || ::statfs(at.c_str(), &fs) != 0)
        return std::nullopt;
    if (static_cast<long>(fs.f_type) == kExtMagic)
        return kExt4;
    return std::nullopt;
}

bool PosixFileSystem::isFuseVolume(const std::string& path)
{
    struct stat st {};
    std::string at;
    struct statfs fs {};
    return !nearestExisting(path, st, at).failed() && ::statfs(at.c_str(), &fs) == 0
           && static_cast<long>(fs.f_type) == kFuseMagic;
}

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
    FileDescriptor dir(openFolderAt(folder, O_RDONLY));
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

Status PosixFileSystem::flushVolume(const std::string& folder)
{
    const FileDescriptor fd(openFolderAt(folder, O_RDONLY));
    if (fd.get() < 0)
        return folderErrorFromErrno(errno);
    if (::syncfs(fd.get()) != 0)
        return errorFromErrno(errno);
    return {};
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

Status PosixFileSystem::setFolderModified(const std::string& path, std::int64_t seconds, std::uint32_t nanos)
{
    const std::string exact = withoutTrailing(path);
    const posix::ReachedPath at = m_confined.reach(exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    // Set through a descriptor of the folder itself, so that no link can redirect it.
    const FileDescriptor folder(::openat(at.folder(), at.name(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ENOTDIR && ::fstatat(at.folder(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISLNK(st.st_mode) ? SystemError{ErrorCantResolveFilename, ELOOP} : SystemError{ErrorDirectory, error};
        return folderErrorFromErrno(error);
    }
    // CAVEAT: the access time is the current one, not left as it is: fusefat drops a change of the
    // modification time alone (UTIME_OMIT), and answers it as done.
    const timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(seconds), static_cast<long>(nanos)}};
    const std::string self = "/proc/self/fd/" + std::to_string(folder.get());
    if (::utimensat(AT_FDCWD, self.c_str(), times, 0) != 0)
        return errorFromErrno(errno);
    return {};
}

Status PosixFileSystem::linkFile(const std::string& existing, const std::string& to)
{
    std::string fromLeaf;
    const FileDescriptor fromDir = openParentFolder(existing, fromLeaf);
    if (fromDir.get() < 0)
        return folderErrorFromErrno(errno);
    struct stat st {};
    if (::fstatat(fromDir.get(), fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errorFromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return errorFromCode(ErrorAccessDenied);
    std::string leaf;
    SystemError refused{};
    const FileDescriptor toDir(openTargetFolder(to, leaf, refused));
    if (toDir.get() < 0)
        return refused;
    // FAT refuses a second name as not permitted: to the caller that is a volume without them.
    const auto linkError = [](int error) {
        return error == EPERM ? SystemError{ErrorNotSupported, error} : errorFromErrno(error);
    };
    if (::linkat(fromDir.get(), fromLeaf.c_str(), toDir.get(), leaf.c_str(), 0) == 0)
        return {};
    if (errno != EEXIST)
        return linkError(errno);
    std::string temporary;
    int error = EEXIST;
    for (int attempt = 0; error == EEXIST && attempt < kTemporaryNameTries; ++attempt) {
        temporary = temporaryNameIn({});
        error = ::linkat(fromDir.get(), fromLeaf.c_str(), toDir.get(), temporary.c_str(), 0) == 0 ? 0 : errno;
    }
    if (error != 0)
        return linkError(error);
    const int renamed = ::renameat(toDir.get(), temporary.c_str(), toDir.get(), leaf.c_str()) == 0 ? 0 : errno;
    // Where `to` was a name of the same file already, the rename leaves both names: the temporary
    // goes either way.
    ::unlinkat(toDir.get(), temporary.c_str(), 0);
    return renamed == 0 ? Status{} : errorFromErrno(renamed);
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
