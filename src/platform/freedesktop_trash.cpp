#include "platform/freedesktop_trash.h"

#include "platform/posix_calls.h"
#include "platform/posix_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

namespace tarn::posix {

namespace {

using posix::FileDescriptor;

constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr int kMaxNameTries = 10000;

SystemError lastError()
{
    return errorFromErrno(errno);
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == '~' || c == '/';
}

// The files/ and info/ folders of one trash, held open. Every step below them goes through
// these descriptors, so a link put in place of a trash folder, before or during the move, can
// never send an entry or an info file anywhere else.
class OpenTrash {
public:
    OpenTrash() = default;
    ~OpenTrash() { release(); }
    OpenTrash(const OpenTrash&) = delete;
    OpenTrash& operator=(const OpenTrash&) = delete;

    void hold(int files, int info, std::string topdir)
    {
        release();
        m_files = files;
        m_info = info;
        m_topdir = std::move(topdir);
    }
    void release()
    {
        if (m_files >= 0)
            ::close(m_files);
        if (m_info >= 0)
            ::close(m_info);
        m_files = m_info = -1;
    }
    [[nodiscard]] int files() const { return m_files; }
    [[nodiscard]] int info() const { return m_info; }
    // Empty for the home trash, whose info files record absolute paths.
    [[nodiscard]] const std::string& topdir() const { return m_topdir; }

private:
    int m_files = -1;
    int m_info = -1;
    std::string m_topdir;
};

// Opens a folder of the trash that must be a real folder: a link in its place (ELOOP), a file
// or anything else (ENOTDIR) makes the trash unusable.
Result<int> openRealFolder(int dirFd, const char* name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    return fd;
}

// The same, made first when it is missing.
Result<int> ensureRealFolder(int dirFd, const char* name)
{
    if (::mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST)
        return lastError();
    return openRealFolder(dirFd, name);
}

bool ownedByUser(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
}

// Takes files/ and info/ of the trash folder `rootFd` (which it closes).
Status holdTrash(int rootFd, std::string topdir, OpenTrash& trash)
{
    const FileDescriptor root(rootFd);
    Result<int> files = ensureRealFolder(root.get(), "files");
    if (!files.ok())
        return files.error();
    Result<int> info = ensureRealFolder(root.get(), "info");
    if (!info.ok()) {
        ::close(files.value());
        return info.error();
    }
    trash.hold(files.value(), info.value(), std::move(topdir));
    return {};
}

// Like `mkdir -p` for the folders that hold the home trash: the data folder may not exist yet on
// a fresh account. These may be links (a data folder kept elsewhere); the trash itself may not.
Status ensureFolders(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? Status{} : Status{errorFromErrno(ENOTDIR)};
    const std::string parent = parentOf(path);
    if (parent != path) {
        if (Status made = ensureFolders(parent); !made.ok())
            return made;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return lastError();
    return {};
}

Status holdHomeTrash(const std::string& home, OpenTrash& trash)
{
    const std::string holder = parentOf(home);
    if (Status made = ensureFolders(holder); !made.ok())
        return made;
    const FileDescriptor holderFd(::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (holderFd.get() < 0)
        return lastError();
    Result<int> root = ensureRealFolder(holderFd.get(), std::string(lastPart(home)).c_str());
    if (!root.ok())
        return root.error();
    return holdTrash(root.value(), {}, trash);
}

// The identity of the mount a folder is reached through: the device, and where the system tells
// it, the mount itself (a bind mount of a volume shares the device but not the mount, and no
// rename crosses from one mount to another).
struct MountIdentity {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool known = false;

    bool operator==(const MountIdentity&) const = default;
};

std::optional<MountIdentity> mountOf(const std::string& path)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &stx) != 0)
        return std::nullopt;
    MountIdentity id;
    id.device = ::makedev(stx.stx_dev_major, stx.stx_dev_minor);
    id.known = (stx.stx_mask & STATX_MNT_ID) != 0;
    id.mount = id.known ? stx.stx_mnt_id : 0;
    return id;
}

// The device of the nearest existing folder of the path.
bool deviceOfNearest(std::string path, dev_t& device)
{
    struct stat st {};
    for (;;) {
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        const std::string parent = parentOf(path);
        if (parent == path)
            return false;
        path = parent;
    }
}

// The top folder of the mount that holds `folder` (an absolute, resolved folder): the mount
// point that the mount table gives the folder's mount, else the highest folder above it on the
// same device and the same mount.
std::string topdirOf(std::string folder, MountTableOnce& mounts)
{
    const std::optional<MountIdentity> own = mountOf(folder);
    if (!own)
        return folder;
    if (own->known) {
        if (std::optional<std::string> top = mountPointOf(mounts.table(), own->mount, folder))
            return std::move(*top);
    }
    while (folder != "/") {
        const std::string parent = parentOf(folder);
        const std::optional<MountIdentity> above = mountOf(parent);
        if (!above || above->device != own->device || (own->known && above->mount != own->mount))
            break;
        folder = parent;
    }
    return folder;
}

// $topdir/.Trash/$uid, usable only when an administrator made .Trash a sticky folder (not a link).
bool holdSharedTrash(int topdirFd, const std::string& topdir, OpenTrash& trash)
{
    Result<int> shared = openRealFolder(topdirFd, ".Trash");
    if (!shared.ok())
        return false;
    const FileDescriptor sharedFd(shared.value());
    struct stat st {};
    if (::fstat(sharedFd.get(), &st) != 0 || (st.st_mode & S_ISVTX) == 0)
        return false;
    Result<int> root = ensureRealFolder(sharedFd.get(), std::to_string(::getuid()).c_str());
    if (!root.ok())
        return false;
    if (!ownedByUser(root.value())) {
        ::close(root.value());
        return false;
    }
    return holdTrash(root.value(), topdir, trash).ok();
}

Status holdTopdirTrash(const std::string& topdir, OpenTrash& trash)
{
    const FileDescriptor topdirFd(::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (topdirFd.get() < 0)
        return lastError();
    if (holdSharedTrash(topdirFd.get(), topdir, trash))
        return {};
    Result<int> root = ensureRealFolder(topdirFd.get(), (".Trash-" + std::to_string(::getuid())).c_str());
    if (!root.ok())
        return root.error();
    // Somebody else's folder is not ours to fill.
    if (!ownedByUser(root.value())) {
        ::close(root.value());
        return errorFromErrno(EACCES);
    }
    return holdTrash(root.value(), topdir, trash);
}

// The trash of a volume other than the home one. Without a home folder no trash is made at the
// top of the root volume either: that is where the home trash would have been.
Status holdVolumeTrash(const std::string& entryFolder, MountTableOnce& mounts, OpenTrash& trash)
{
    const std::string topdir = topdirOf(entryFolder, mounts);
    if (topdir == "/" && !homeTrashFolder())
        return SystemError{ErrorPathNotFound, ENOENT};
    return holdTopdirTrash(topdir, trash);
}

Status chooseTrash(const std::string& entryFolder, dev_t entryDevice, MountTableOnce& mounts, OpenTrash& trash,
                   bool& isHome)
{
    const std::optional<std::string> home = homeTrashFolder();
    dev_t homeDevice = 0;
    isHome = home && deviceOfNearest(*home, homeDevice) && homeDevice == entryDevice;
    if (isHome)
        return holdHomeTrash(*home, trash);
    return holdVolumeTrash(entryFolder, mounts, trash);
}

// The path that the info file records: absolute for the home trash, relative to the topdir else.
std::string recordedPath(const std::string& absolute, const std::string& topdir)
{
    if (topdir.empty())
        return absolute;
    if (topdir == "/")
        return absolute.substr(1);
    return absolute.substr(topdir.size() + 1);
}

// The trash name for try n: the entry's name, then name.2, name.3, ...; shortened where the info
// file's name would pass the longest name allowed, cut at the start of a UTF-8 character.
std::string trashName(std::string_view name, int attempt)
{
    const std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    const std::size_t room = NAME_MAX - kInfoSuffix.size() - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut);
    }
    return std::string(name) + suffix;
}

// Writes the info file under a name that no other entry of the trash uses; creating it with
// O_EXCL is what claims the name (the trash specification's own rule).
Status writeInfoFile(int infoFd, const std::string& infoName, const std::string& text)
{
    const int fd = ::openat(infoFd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return lastError();
    Status written = posix::writeAll(fd, text);
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (written.ok() && !closed)
        written = errorFromErrno(closeError);
    if (!written.ok())
        ::unlinkat(infoFd, infoName.c_str(), 0);
    return written;
}

// renameat() into files/ that never replaces an entry already there. Where the file system
// cannot refuse in one call, a hard link and an unlink do it for files, and a check just before
// the rename for folders. Gives 0 or the errno of the failure.
int moveIntoWithoutReplacing(int fromDir, const char* from, int toDir, const char* name)
{
    if (::renameat2(fromDir, from, toDir, name, RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    if (::linkat(fromDir, from, toDir, name, 0) == 0) {
        ::unlinkat(fromDir, from, 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat st {};
    if (::fstatat(toDir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDir, from, toDir, name) == 0 ? 0 : errno;
}

// Moves the entry into the trash under a free name, its info file first. Gives 0 or the errno of
// the move that failed (EXDEV when the trash is on another mount), or sets `failure`.
int moveInto(const OpenTrash& trash, const std::string& absolute, std::string_view name, int fromDir,
             const char* fromName, SystemError& failure)
{
    const std::string info = trashInfoText(percentEncodePath(recordedPath(absolute, trash.topdir())),
                                           std::time(nullptr));
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        const std::string trashed = trashName(name, attempt);
        const std::string infoName = trashed + std::string(kInfoSuffix);
        Status claimed = writeInfoFile(trash.info(), infoName, info);
        if (!claimed.ok()) {
            if (claimed.error().osError == EEXIST)
                continue;
            failure = claimed.error();
            return -1;
        }
        // Never over an entry already in files/ (one whose info file was lost): that would delete it.
        const int error = fromName != nullptr
                              ? moveIntoWithoutReplacing(fromDir, fromName, trash.files(), trashed.c_str())
                              : moveIntoWithoutReplacing(AT_FDCWD, absolute.c_str(), trash.files(), trashed.c_str());
        if (error == 0)
            return 0;
        ::unlinkat(trash.info(), infoName.c_str(), 0);
        if (error != EEXIST)
            return error;
    }
    failure = errorFromCode(ErrorAlreadyExists);
    return -1;
}

} // namespace

std::string percentEncodePath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string trashInfoText(std::string_view encodedPath, std::time_t when)
{
    std::tm local {};
    ::localtime_r(&when, &local);
    char date[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string text = "[Trash Info]\nPath=";
    text += encodedPath;
    text += "\nDeletionDate=";
    text += date;
    text += '\n';
    return text;
}

std::optional<std::string> homeTrashFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return joinPath(dataHome, "Trash");
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::nullopt;
    return joinPath(joinPath(home, ".local/share"), "Trash");
}

Status moveToFreedesktopTrash(const std::string& path, MountTableOnce& mounts, int fromFolder, const char* fromName)
{
    const std::string_view name = lastPart(path);
    if (name.empty() || name == "." || name == "..")
        return errorFromErrno(EINVAL);
    struct stat entry {};
    const std::string entryPath(withoutTrailingSeparators(path));
    if (::lstat(entryPath.c_str(), &entry) != 0)
        return entryError(entryPath, errno);
    char resolved[PATH_MAX];
    if (::realpath(parentOf(path).c_str(), resolved) == nullptr)
        return lastError();
    const std::string folder = resolved;
    const std::string absolute = joinPath(folder, name);
    // The volume is the folder's: an entry that is itself a mount point cannot leave it anyway.
    struct stat holder {};
    if (::stat(folder.c_str(), &holder) != 0)
        return lastError();

    OpenTrash trash;
    bool isHome = false;
    if (Status chosen = chooseTrash(folder, holder.st_dev, mounts, trash, isHome); !chosen.ok())
        return chosen;
    SystemError failure{};
    int error = moveInto(trash, absolute, name, fromFolder, fromName, failure);
    // The home volume reached through another mount (a bind mount): the rename cannot leave that
    // mount, but the trash at its top can take the entry.
    if (error == EXDEV && isHome) {
        trash.release();
        if (Status chosen = holdVolumeTrash(folder, mounts, trash); !chosen.ok())
            return chosen;
        error = moveInto(trash, absolute, name, fromFolder, fromName, failure);
    }
    if (error == 0)
        return {};
    if (error > 0)
        return errorFromErrno(error);
    return failure;
}

} // namespace tarn::posix
