#include "platform/freedesktop_trash.h"

#include "platform/posix_calls.h"
#include "platform/posix_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tarn::posix {

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr int kMaxNameTries = 10000;

struct TrashFolder {
    std::string root;      // holds files/ and info/
    std::string topdir;    // empty for the home trash, whose info paths are absolute
};

SystemError lastError()
{
    return errorFromErrno(errno);
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == '~' || c == '/';
}

// Makes one folder of the trash when it is missing; an existing one must be a folder.
Status ensureFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return {};
    const int error = errno;
    if (error != EEXIST)
        return errorFromErrno(error);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return lastError();
    if (!S_ISDIR(st.st_mode))
        return errorFromErrno(ENOTDIR);
    return {};
}

// Like `mkdir -p` for the home trash: the data folder may not exist yet on a fresh account.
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
    return ensureFolder(path);
}

Status ensureTrashSubfolders(const std::string& root)
{
    if (Status files = ensureFolder(joinPath(root, "files")); !files.ok())
        return files;
    return ensureFolder(joinPath(root, "info"));
}

std::string homeTrashRoot()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return joinPath(dataHome, "Trash");
    const char* home = std::getenv("HOME");
    return joinPath(joinPath(home != nullptr && home[0] != '\0' ? home : "/", ".local/share"), "Trash");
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

// The mount point of the volume that holds `folder` (an absolute, resolved folder on `device`).
std::string topdirOf(std::string folder, dev_t device)
{
    while (folder != "/") {
        const std::string parent = parentOf(folder);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// $topdir/.Trash/$uid, usable only when an administrator made .Trash a sticky folder (not a link).
bool useSharedTrash(const std::string& topdir, TrashFolder& trash)
{
    const std::string shared = joinPath(topdir, ".Trash");
    struct stat st {};
    if (::lstat(shared.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_ISVTX) == 0)
        return false;
    const std::string root = joinPath(shared, std::to_string(::getuid()));
    if (!ensureFolder(root).ok() || ::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::getuid() || !ensureTrashSubfolders(root).ok())
        return false;
    trash = TrashFolder{root, topdir};
    return true;
}

Status choosePerUserTrash(const std::string& topdir, TrashFolder& trash)
{
    const std::string root = joinPath(topdir, ".Trash-" + std::to_string(::getuid()));
    if (Status made = ensureFolder(root); !made.ok())
        return made;
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0)
        return lastError();
    // A link or somebody else's folder is not ours to fill.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return errorFromErrno(EACCES);
    if (Status made = ensureTrashSubfolders(root); !made.ok())
        return made;
    trash = TrashFolder{root, topdir};
    return {};
}

Status chooseTrash(const std::string& entryFolder, dev_t entryDevice, TrashFolder& trash)
{
    const std::string home = homeTrashRoot();
    dev_t homeDevice = 0;
    if (deviceOfNearest(home, homeDevice) && homeDevice == entryDevice) {
        if (Status made = ensureFolders(home); !made.ok())
            return made;
        if (Status made = ensureTrashSubfolders(home); !made.ok())
            return made;
        trash = TrashFolder{home, {}};
        return {};
    }
    const std::string topdir = topdirOf(entryFolder, entryDevice);
    if (useSharedTrash(topdir, trash))
        return {};
    return choosePerUserTrash(topdir, trash);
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
Status writeInfoFile(const std::string& infoPath, const std::string& text)
{
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return lastError();
    Status written = posix::writeAll(fd, text);
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (written.ok() && !closed)
        written = errorFromErrno(closeError);
    if (!written.ok())
        ::unlink(infoPath.c_str());
    return written;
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

Status moveToFreedesktopTrash(const std::string& path)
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

    TrashFolder trash;
    if (Status chosen = chooseTrash(folder, holder.st_dev, trash); !chosen.ok())
        return chosen;

    const std::string info = trashInfoText(percentEncodePath(recordedPath(absolute, trash.topdir)),
                                           std::time(nullptr));
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        const std::string trashed = trashName(name, attempt);
        const std::string infoPath = joinPath(joinPath(trash.root, "info"), trashed + std::string(kInfoSuffix));
        Status claimed = writeInfoFile(infoPath, info);
        if (!claimed.ok()) {
            if (claimed.error().osError == EEXIST)
                continue;
            return claimed;
        }
        const std::string target = joinPath(joinPath(trash.root, "files"), trashed);
        // Never over an entry already in files/ (one whose info file was lost): that would delete it.
        const int error = renameWithoutReplacing(absolute.c_str(), target.c_str());
        if (error == 0)
            return {};
        ::unlink(infoPath.c_str());
        if (error == EEXIST)
            continue;
        return errorFromErrno(error);
    }
    return errorFromCode(ErrorAlreadyExists);
}

} // namespace tarn::posix
