/*
 * Implements a confined tree by passing each operation to PosixFileSystem together with the tree's
 * open top, so that paths are resolved from that descriptor and not from the top's path.
 * openTree() clears what the file system remembered about folders and mounts, opens the top and
 * gives its descriptor to the new tree, which closes it when destroyed. Operations that take a
 * second tree first check that it is of this kind, because they need its open top as well.
 */
#include "platform/posix_file_system.h"

#include "platform/posix_file_system_parts.h"
#include "platform/posix_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace tarn {

using namespace posix_fs;

// A tree of the file system: each call is the file system's own, made relative to the open top.
class PosixConfinedTree final : public ConfinedTree {
public:
    // The file system is held by reference and must outlive the tree; `fd` belongs to m_top from
    // here on.
    PosixConfinedTree(PosixFileSystem& fs, std::string top, int fd) : m_fs(fs), m_top(std::move(top), fd) {}

    [[nodiscard]] const std::string& top() const override { return m_top.path(); }

    Result<std::unique_ptr<FolderListing>> listFolder(std::string_view path) override
    {
        return m_fs.openListing(&m_top, std::string(path), false);
    }
    Result<std::unique_ptr<FolderListing>> listFolderKinds(std::string_view path) override
    {
        // Same path as listFolder; only the last argument differs.
        return m_fs.openListing(&m_top, std::string(path), true);
    }
    Result<EntryStat> lookup(std::string_view path) override { return m_fs.lookupAt(&m_top, std::string(path)); }
    Result<std::unique_ptr<FolderHandle>> openFolder(std::string_view path) override
    {
        return m_fs.openFolderIn(&m_top, std::string(path));
    }
    Result<EntryStat> lookupIn(FolderHandle& folder, std::string_view name) override
    {
        return m_fs.lookupIn(folder, name);
    }
    std::optional<EntryStat> findIn(FolderHandle& folder, std::string_view name) override
    {
        // A handle of another kind has no descriptor to look in. It gives nothing, as a failed
        // lookup does, so a caller cannot tell a missing entry from an error here.
        auto* handle = dynamic_cast<PosixFolderHandle*>(&folder);
        // Room for the longest name and its terminator, which spares a heap allocation for each
        // lookup.
        char exact[NAME_MAX + 1];
        // A name with a NUL inside would be cut short there, and the lookup would answer for a
        // different entry.
        if (handle == nullptr || name.size() > NAME_MAX || name.find('\0') != std::string_view::npos)
            return std::nullopt;
        name.copy(exact, name.size());
        exact[name.size()] = '\0';
        struct stat st {};
        // A symbolic link is described itself, not what it points to.
        if (::fstatat(handle->fd(), exact, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return toEntryStat(st);
    }
    void hintContents(FolderHandle& folder, std::string_view name) override { m_fs.hintContents(folder, name); }

    Status copyFile(ConfinedTree& source, std::string_view from, std::string_view to) override
    {
        // The source may be another tree, with its own top; `from` is resolved below that one and
        // `to` below this one.
        const posix::TreeTop* fromTop = topOf(source);
        if (fromTop == nullptr)
            return errorFromCode(ErrorInvalidParameter);
        return m_fs.copyFileAt(fromTop, std::string(from), &m_top, std::string(to));
    }
    Status copyFileOfKind(ConfinedTree& source, std::string_view from, std::string_view to, EntryKind kind) override
    {
        const posix::TreeTop* fromTop = topOf(source);
        if (fromTop == nullptr)
            return errorFromCode(ErrorInvalidParameter);
        // With kind File the copy skips the lookup by name and checks the file once it is open;
        // other kinds take the same way as copyFile.
        return m_fs.copyFileOfKindAt(fromTop, std::string(from), &m_top, std::string(to), kind);
    }
    Status createFolder(std::string_view path, std::uint32_t mode) override
    {
        return m_fs.createFolderAt(&m_top, std::string(path), mode);
    }
    Status createFolderLike(std::string_view path, ConfinedTree& source, std::string_view master) override
    {
        const posix::TreeTop* masterTop = topOf(source);
        if (masterTop == nullptr)
            return errorFromCode(ErrorInvalidParameter);
        // The master is resolved in its own tree, which may be a different one from that of the
        // new folder.
        return m_fs.createFolderLikeAt(&m_top, std::string(path), masterTop, std::string(master));
    }
    Status setMode(std::string_view path, std::uint32_t mode) override
    {
        return m_fs.setModeAt(&m_top, std::string(path), mode);
    }
    Status removeTree(std::string_view path) override { return m_fs.removeTreeAt(&m_top, std::string(path)); }
    Status removeFile(std::string_view path) override { return m_fs.removeFileAt(&m_top, std::string(path)); }
    Status removeFolder(std::string_view path) override { return m_fs.removeFolderAt(&m_top, std::string(path)); }
    Status moveToTrash(std::string_view path) override { return m_fs.moveToTrashAt(&m_top, std::string(path)); }
    Status linkFile(std::string_view existing, std::string_view to) override
    {
        // Both names lie in this tree, so one top serves for the two.
        return m_fs.linkFileAt(&m_top, std::string(existing), std::string(to));
    }
    Status setFolderModified(std::string_view path, std::int64_t seconds, std::uint32_t nanos) override
    {
        return m_fs.setFolderModifiedAt(&m_top, std::string(path), seconds, nanos);
    }
    Result<std::string> readLinkTarget(std::string_view path) override
    {
        return m_fs.readLinkTargetAt(&m_top, std::string(path));
    }
    Result<std::string> makeProbe(std::string_view folder) override
    {
        return m_fs.makeProbeIn(&m_top, std::string(folder));
    }
    bool isVolumeTop(std::string_view folder) override
    {
        // The top itself is asked as ".": an empty name would fail the lookup, and with "/.."
        // added it would become an absolute path.
        return posix::isVolumeTopAt(m_top.fd(), folder.empty() ? std::string(".") : std::string(folder));
    }

    Status flushVolume() override
    {
        // The top is held with O_PATH, which syncfs refuses with EBADF, so the folder is opened
        // again for reading. The empty path stands for the top, and the descriptor is closed on
        // return.
        const posix::FileDescriptor folder(m_top.openFolder({}, O_RDONLY));
        if (folder.get() < 0)
            return folderErrorFromErrno(errno);
        if (::syncfs(folder.get()) != 0)
            return errorFromErrno(errno);
        return {};
    }

private:
    // The open top of a tree of this kind; null for any other.
    static const posix::TreeTop* topOf(ConfinedTree& tree)
    {
        // The pointer form of the cast gives null for a foreign tree instead of throwing, and
        // callers turn that into ErrorInvalidParameter.
        auto* posixTree = dynamic_cast<PosixConfinedTree*>(&tree);
        return posixTree != nullptr ? &posixTree->m_top : nullptr;
    }

    PosixFileSystem& m_fs;
    posix::TreeTop m_top;
};

Result<std::unique_ptr<ConfinedTree>> PosixFileSystem::openTree(const std::string& top)
{
    {
        // The folders a run makes copies in are asked afresh, and so is a volume that may have
        // been mounted again meanwhile.
        const std::lock_guard<std::mutex> lock(m_cacheMutex);
        // Entries are matched by the address of their top, and a new tree may get the address of
        // one already destroyed; an old entry would then answer for the wrong folder. A null top
        // with an empty folder marks a slot that matches nothing.
        for (AskedFolderFlags& asked : m_askedFlags) {
            asked.top = nullptr;
            asked.folder.clear();
        }
        // The next copy that asks whether a rename keeps its data reads the mount table again,
        // even for the same device number.
        m_orderedDeviceKnown = false;
    }
    // A link at the top itself is followed: the user named the folder.
    const int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // No tree exists yet, so there is nothing to close on this way out.
    if (fd < 0)
        return folderErrorFromErrno(errno);
    // The stored path serves for texts and whole paths; the calls made within the tree start from
    // `fd`.
    return std::unique_ptr<ConfinedTree>(
        std::make_unique<PosixConfinedTree>(*this, std::string(posix::withoutTrailingSeparators(top)), fd));
}

} // namespace tarn
