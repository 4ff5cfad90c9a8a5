#include "platform/posix_file_system.h"

#include "platform/posix_file_system_parts.h"
#include "platform/mount_table.h"
#include "platform/own_temporaries.h"
#include "platform/posix_extended_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tarn {

using namespace posix_fs;
using posix::FileDescriptor;

namespace {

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
        const std::optional<posix::MountEntry> mount =
            posix::findMount(posix::currentMountTable(), static_cast<std::uint64_t>(device));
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
    return copyFileAt(nullptr, from, nullptr, to);
}

Status PosixFileSystem::copyFileOfKind(const std::string& from, const std::string& to, EntryKind kind)
{
    return copyFileOfKindAt(nullptr, from, nullptr, to, kind);
}

Status PosixFileSystem::copyFileAt(const posix::TreeTop* fromTop, const std::string& from,
                                   const posix::TreeTop* toTop, const std::string& to)
{
    std::string leaf;
    const FileDescriptor fromDir = openParentFolder(fromTop, from, leaf);
    if (fromDir.get() < 0)
        return folderErrorFromErrno(errno);
    struct stat st {};
    if (::fstatat(fromDir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errorFromErrno(errno);   // the folder is there: a missing entry is 2
    if (S_ISLNK(st.st_mode))
        return copyLink(fromDir.get(), leaf, st, toTop, to);
    if (!S_ISREG(st.st_mode))
        return errorFromCode(ErrorAccessDenied);   // folders and special files are never opened
    return copyRegular(fromDir.get(), leaf, toTop, to);
}

Status PosixFileSystem::copyFileOfKindAt(const posix::TreeTop* fromTop, const std::string& from,
                                         const posix::TreeTop* toTop, const std::string& to, EntryKind kind)
{
    if (kind != EntryKind::File)
        return copyFileAt(fromTop, from, toTop, to);
    // A regular file is opened without following a link and checked once open, so an entry that
    // changed its kind since it was listed is refused, not copied as something else.
    std::string leaf;
    const FileDescriptor fromDir = openParentFolder(fromTop, from, leaf);
    if (fromDir.get() < 0)
        return folderErrorFromErrno(errno);
    return copyRegular(fromDir.get(), leaf, toTop, to);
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
                                 const posix::TreeTop* toTop, const std::string& to)
{
    std::string target;
    if (const int error = readLinkText(fromDir, fromLeaf.c_str(), link.st_size, target); error != 0)
        return errorFromErrno(error);
    std::string leaf;
    SystemError refused{};
    const FileDescriptor toDir(openTargetFolder(toTop, to, leaf, refused));
    if (toDir.get() < 0)
        return refused;
    std::string temporary;
    const int error = underFreshTemporaryName({}, temporary, [&](const char* candidate) {
        return ::symlinkat(target.c_str(), toDir.get(), candidate) == 0 ? 0 : errno;
    });
    if (error != 0)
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

Status PosixFileSystem::copyRegular(int fromDir, const std::string& fromLeaf, const posix::TreeTop* toTop,
                                    const std::string& to)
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
    const FileDescriptor toDir(openTargetFolder(toTop, to, leaf, refused, &inheritsAcl));
    if (toDir.get() < 0)
        return refused;
    // Where the volume can, the contents go to a file without a name, which takes its name only
    // once whole: a killed run leaves nothing behind, and a new file needs no rename.
    std::string temporary;
    int fd = ::openat(toDir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createdBits);
    const bool unnamed = fd >= 0;
    int error = 0;
    if (!unnamed)
        error = underFreshTemporaryName({}, temporary, [&](const char* candidate) {
            fd = ::openat(toDir.get(), candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createdBits);
            return fd >= 0 ? 0 : errno;
        });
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
        if (!atTarget && error == EEXIST) {
            error = underFreshTemporaryName({}, temporary, [&](const char* candidate) {
                return nameUnnamedFile(out.get(), toDir.get(), candidate) == 0 ? 0 : errno;
            });
            named = error == 0;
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
int PosixFileSystem::openTargetFolder(const posix::TreeTop* top, const std::string& to, std::string& leaf,
                                      SystemError& refused, bool* inheritsAcl)
{
    FileDescriptor dir = openParentFolder(top, to, leaf);
    if (dir.get() < 0) {
        refused = folderErrorFromErrno(errno);
        return -1;
    }
    if (keepsEveryName(dir.get(), top, to, inheritsAcl)) {
        refused = errorFromErrno(EPERM);
        return -1;
    }
    return dir.release();
}

// A folder where names can be made but never renamed over or removed (append-only, immutable):
// a temporary made there could not be taken away again, so no copy is begun. Asked once for each
// folder while copies go to it, and copies made at once go to a few folders side by side; so is
// whether the folder has a default ACL, which every file made in it takes (`inheritsAcl`).
bool PosixFileSystem::keepsEveryName(int folder, const posix::TreeTop* top, const std::string& entryPath,
                                     bool* inheritsAcl)
{
    // The top's own folder has the parent "" in its tree: it is told from "no folder" by the top.
    const std::string parent = posix::parentOf(entryPath);
    const std::lock_guard<std::mutex> lock(m_cacheMutex);
    for (const AskedFolderFlags& asked : m_askedFlags) {
        if ((!asked.folder.empty() || asked.top != nullptr) && asked.top == top && asked.folder == parent) {
            if (inheritsAcl != nullptr)
                *inheritsAcl = asked.inheritsAcl;
            return asked.keepsEveryName;
        }
    }
    AskedFolderFlags& asked = m_askedFlags[m_nextAskedFlags];
    m_nextAskedFlags = (m_nextAskedFlags + 1) % m_askedFlags.size();
    asked.top = top;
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

} // namespace tarn
