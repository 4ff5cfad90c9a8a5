#include "platform/posix_file_system.h"

#include "platform/posix_file_system_parts.h"
#include "platform/freedesktop_trash.h"
#include "platform/mount_table.h"
#include "platform/posix_extended_attributes.h"
#include "platform/posix_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace tarn {

using namespace posix_fs;
using posix::FileDescriptor;

namespace {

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

} // namespace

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

Status PosixFileSystem::createFolder(const std::string& path, std::uint32_t mode)
{
    return createFolderAt(nullptr, path, mode);
}

Status PosixFileSystem::createFolderAt(const posix::TreeTop* top, const std::string& path, std::uint32_t mode)
{
    std::string leaf;
    const FileDescriptor dir = openParentFolder(top, path, leaf);
    if (dir.get() < 0)
        return folderErrorFromErrno(errno);
    return makeFolder(dir.get(), leaf, static_cast<mode_t>(mode & 07777), nullptr, nullptr);
}

Status PosixFileSystem::createFolderLike(const std::string& path, const std::string& master)
{
    return createFolderLikeAt(nullptr, path, nullptr, master);
}

Status PosixFileSystem::createFolderLikeAt(const posix::TreeTop* top, const std::string& path,
                                           const posix::TreeTop* masterTop, const std::string& master)
{
    std::string masterLeaf;
    const FileDescriptor masterDir = openParentFolder(masterTop, master, masterLeaf);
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
    const FileDescriptor dir = openParentFolder(top, path, leaf);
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
    return setModeAt(nullptr, path, mode);
}

Status PosixFileSystem::setModeAt(const posix::TreeTop* top, const std::string& path, std::uint32_t mode)
{
    const std::string exact = withoutTrailing(path);
    const posix::ReachedPath at = posix::reachPath(top, exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    // Changed through a descriptor of the entry itself, so that no link can redirect it.
    const FileDescriptor entry(::openat(at.folder(), at.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (entry.get() < 0 || ::fstat(entry.get(), &st) != 0) {
        const int error = errno;
        return posix::entryError(top != nullptr ? top->whole(exact) : exact, error);
    }
    if (S_ISLNK(st.st_mode))
        return {};   // a link has no bits of its own, and its target is not ours to change
    const std::string self = "/proc/self/fd/" + std::to_string(entry.get());
    if (::chmod(self.c_str(), static_cast<mode_t>(mode & 07777)) != 0)
        return errorFromErrno(errno);
    return {};
}

Status PosixFileSystem::removeTree(const std::string& path)
{
    return removeTreeAt(nullptr, path);
}

Status PosixFileSystem::removeTreeAt(const posix::TreeTop* top, const std::string& path)
{
    // Never a tree's top itself, nor the root.
    const std::string exact = withoutTrailing(path);
    if (exact.empty() || (top == nullptr && exact == "/"))
        return errorFromCode(ErrorAccessDenied);
    const posix::ReachedPath at = posix::reachPath(top, exact);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    struct stat st {};
    if (::fstatat(at.folder(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        return posix::entryError(top != nullptr ? top->whole(exact) : exact, error);
    }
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
    return removeFileAt(nullptr, path);
}

Status PosixFileSystem::removeFileAt(const posix::TreeTop* top, const std::string& path)
{
    const posix::ReachedPath at = posix::reachPath(top, path);
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    if (::unlinkat(at.folder(), at.name(), 0) != 0) {
        const int error = errno;
        return posix::entryError(top != nullptr ? top->whole(path) : path, error);
    }
    return {};
}

Status PosixFileSystem::removeFolder(const std::string& path)
{
    return removeFolderAt(nullptr, path);
}

Status PosixFileSystem::removeFolderAt(const posix::TreeTop* top, const std::string& path)
{
    const posix::ReachedPath at = posix::reachPath(top, withoutTrailing(path));
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    if (::unlinkat(at.folder(), at.name(), AT_REMOVEDIR) == 0)
        return {};
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST)
        return SystemError{ErrorDirNotEmpty, error};
    const std::string whole = top != nullptr ? top->whole(path) : path;
    if (error == ENOTDIR) {
        struct stat st {};
        if (::lstat(withoutTrailing(whole).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return SystemError{ErrorDirectory, error};
    }
    return posix::entryError(whole, error);
}

Status PosixFileSystem::moveToTrash(const std::string& path)
{
    return moveToTrashAt(nullptr, path);
}

Status PosixFileSystem::moveToTrashAt(const posix::TreeTop* top, const std::string& relative)
{
    // Below a tree's top the entry is taken from its folder as the tree reached it; the trash
    // and its record go by the entry's whole path.
    const std::string path = top != nullptr ? top->whole(relative) : relative;
    const posix::ReachedPath at = posix::reachPath(top, withoutTrailing(relative));
    if (at.error() != 0)
        return folderErrorFromErrno(at.error());
    // The mounts below a folder and the top of the entry's mount come from one reading.
    posix::MountTableOnce mounts;
    // A folder that is, or holds, a mount point stays: the move would take the other volume into
    // the trash with it.
    struct stat st {};
    if (::fstatat(at.folder(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
        && !posix::mountsAtOrBelow(mounts.table(), resolvePath(withoutTrailing(path))).empty())
        return SystemError{ErrorBusy, EBUSY};
    if (top == nullptr)
        return posix::moveToFreedesktopTrash(path, mounts);
    return posix::moveToFreedesktopTrash(path, mounts, at.folder(), at.name());
}

Status PosixFileSystem::setFolderModified(const std::string& path, std::int64_t seconds, std::uint32_t nanos)
{
    return setFolderModifiedAt(nullptr, path, seconds, nanos);
}

Status PosixFileSystem::setFolderModifiedAt(const posix::TreeTop* top, const std::string& path,
                                            std::int64_t seconds, std::uint32_t nanos)
{
    const std::string exact = withoutTrailing(path);
    const posix::ReachedPath at = posix::reachPath(top, exact);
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
    return linkFileAt(nullptr, existing, to);
}

Status PosixFileSystem::linkFileAt(const posix::TreeTop* top, const std::string& existing, const std::string& to)
{
    std::string fromLeaf;
    const FileDescriptor fromDir = openParentFolder(top, existing, fromLeaf);
    if (fromDir.get() < 0)
        return folderErrorFromErrno(errno);
    struct stat st {};
    if (::fstatat(fromDir.get(), fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errorFromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return errorFromCode(ErrorAccessDenied);
    std::string leaf;
    SystemError refused{};
    const FileDescriptor toDir(openTargetFolder(top, to, leaf, refused));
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
    const int error = underFreshTemporaryName({}, temporary, [&](const char* candidate) {
        return ::linkat(fromDir.get(), fromLeaf.c_str(), toDir.get(), candidate, 0) == 0 ? 0 : errno;
    });
    if (error != 0)
        return linkError(error);
    const int renamed = ::renameat(toDir.get(), temporary.c_str(), toDir.get(), leaf.c_str()) == 0 ? 0 : errno;
    // Where `to` was a name of the same file already, the rename leaves both names: the temporary
    // goes either way.
    ::unlinkat(toDir.get(), temporary.c_str(), 0);
    return renamed == 0 ? Status{} : errorFromErrno(renamed);
}

} // namespace tarn
