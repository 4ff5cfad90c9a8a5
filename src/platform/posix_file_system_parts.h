#pragma once

// The pieces the parts of PosixFileSystem share: its constants, the translation of a stat record,
// the handle of an open folder and a few questions about errors and names.

#include "platform/file_system.h"
#include "platform/posix_calls.h"
#include "platform/posix_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace tarn::posix_fs {

// From this size on a copy's write-back is begun as soon as its contents are written.
inline constexpr std::int64_t kEarlyWriteBackBytes = 1 << 20;
inline constexpr std::size_t kCopyBufferBytes = 256 * 1024;
inline constexpr std::int64_t kCopyRangeChunk = std::int64_t{1} << 30;
inline constexpr off_t kDefaultReadAheadBytes = 128 * 1024;
inline constexpr std::int64_t kStatBlockBytes = 512;   // the unit of st_blocks
inline constexpr long long kTimeStepSeconds = 2;      // FAT's step, the coarsest a volume keeps
inline constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// statfs f_type values of the file systems that keep times in two-second steps.
inline constexpr long kMsdosMagic = 0x4d44;
inline constexpr long kExfatMagic = 0x2011BAB0;
inline constexpr long kFuseMagic = 0x65735546;

// statfs f_type values of the network file systems, where a change of a path's owner or time is
// made by the server, which may follow a link there (as sshfs's SETSTAT does).
inline constexpr long kNetworkMagics[] = {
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
inline bool setattrMayFollowLinks(long type)
{
    if (type == kFuseMagic)
        return true;
    return std::find(std::begin(kNetworkMagics), std::end(kNetworkMagics), type) != std::end(kNetworkMagics);
}

inline EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Special;
}

inline EntryStat toEntryStat(const struct stat& st)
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

inline bool isDotName(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

using posix::FileDescriptor;

class PosixFolderHandle final : public FolderHandle {
public:
    PosixFolderHandle(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~PosixFolderHandle() override { ::close(m_fd); }
    PosixFolderHandle(const PosixFolderHandle&) = delete;
    PosixFolderHandle& operator=(const PosixFolderHandle&) = delete;

    [[nodiscard]] const std::string& path() const override { return m_path; }
    [[nodiscard]] bool onFuseVolume() const override
    {
        struct statfs fs {};
        return ::fstatfs(m_fd, &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic;
    }
    [[nodiscard]] int fd() const { return m_fd; }

private:
    std::string m_path;
    int m_fd;
};

// The path without trailing separators, so that no call follows a link named "link/".
inline std::string withoutTrailing(const std::string& path)
{
    return std::string(posix::withoutTrailingSeparators(path));
}

// The nearest existing folder of the path, for the questions about its volume; the error of the
// path itself when not even the root can be reached.
inline SystemError nearestExisting(const std::string& path, struct stat& st, std::string& at)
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

// A file system that keeps no permission bits (FAT, also through FUSE) refuses to set them; the
// copy is still whole, as a copy onto such a volume is elsewhere.
inline bool isModeRefusal(int error)
{
    return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

// The target text of the link `name` in the folder, whose size the caller may know (0 when not);
// gives 0 or the errno.
inline int readLinkText(int dirFd, const char* name, off_t sizeHint, std::string& target)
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

} // namespace tarn::posix_fs
