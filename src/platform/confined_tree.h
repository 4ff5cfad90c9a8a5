#pragma once

#include "platform/entry_stat.h"
#include "platform/folder_identity.h"
#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

class FolderListing;
class FolderHandle;

// One tree a run reads or writes, opened from its top folder and held open for as long as the
// value lives (TreeOperations::openTree()). Every path it is given is relative to the top: "" is
// the top itself, "a/b" the entry b of its folder a. Each path is reached from the open top
// without following a symbolic link on the way or at its end, one swapped in while the run goes
// on too (the call then fails with 1921): no call leaves the tree, and a folder unmounted or
// replaced at the top's path is not taken for the top (path_tree.h alone, for a top that could not
// be held open, reaches them by whole paths). The calls are those of TreeOperations
// (tree_operations.h), with the same contracts and errors, on the tree's entries.
class ConfinedTree {
public:
    virtual ~ConfinedTree() = default;

    // The top's own path as it was given (a file system may drop trailing separators), for the
    // texts that name an entry and the trash's record of it.
    [[nodiscard]] virtual const std::string& top() const = 0;

    [[nodiscard]] virtual Result<std::unique_ptr<FolderListing>> listFolder(std::string_view path) = 0;
    [[nodiscard]] virtual Result<std::unique_ptr<FolderListing>> listFolderKinds(std::string_view path) = 0;
    [[nodiscard]] virtual Result<EntryStat> lookup(std::string_view path) = 0;
    // The handle's path() is the folder's whole path (the top's joined with `path`).
    [[nodiscard]] virtual Result<std::unique_ptr<FolderHandle>> openFolder(std::string_view path) = 0;
    // A handle opened by this tree.
    [[nodiscard]] virtual Result<EntryStat> lookupIn(FolderHandle& folder, std::string_view name) = 0;
    // Whether the name is there to be looked at, and its record: as lookupIn() where it is found,
    // nothing where it is not, whatever the reason (a missing entry is not told from a folder
    // removed meanwhile, and costs no further call).
    [[nodiscard]] virtual std::optional<EntryStat> findIn(FolderHandle& folder, std::string_view name) = 0;
    virtual void hintContents(FolderHandle& folder, std::string_view name) = 0;

    // Copies the entry `from` of the tree `source` (this one, or another) to `to` of this tree.
    [[nodiscard]] virtual Status copyFile(ConfinedTree& source, std::string_view from, std::string_view to) = 0;
    [[nodiscard]] virtual Status copyFileOfKind(ConfinedTree& source, std::string_view from, std::string_view to,
                                                EntryKind kind) = 0;
    [[nodiscard]] virtual Status createFolder(std::string_view path, std::uint32_t mode) = 0;
    // Makes `path` of this tree as the copy of the folder `master` of the tree `source`.
    [[nodiscard]] virtual Status createFolderLike(std::string_view path, ConfinedTree& source,
                                                  std::string_view master) = 0;
    [[nodiscard]] virtual Status setMode(std::string_view path, std::uint32_t mode) = 0;
    [[nodiscard]] virtual Status removeTree(std::string_view path) = 0;
    [[nodiscard]] virtual Status removeFile(std::string_view path) = 0;
    [[nodiscard]] virtual Status removeFolder(std::string_view path) = 0;
    [[nodiscard]] virtual Status moveToTrash(std::string_view path) = 0;
    [[nodiscard]] virtual Status linkFile(std::string_view existing, std::string_view to) = 0;
    [[nodiscard]] virtual Status setFolderModified(std::string_view path, std::int64_t seconds,
                                                   std::uint32_t nanos) = 0;
    [[nodiscard]] virtual Result<std::string> readLinkTarget(std::string_view path) = 0;
    [[nodiscard]] virtual Result<std::string> makeProbe(std::string_view folder) = 0;
    // True when the folder is the top of a volume (VolumeQueries::isVolumeTop()).
    [[nodiscard]] virtual bool isVolumeTop(std::string_view folder) = 0;
    // Puts what was written to the volume of the top, as it is held open, on the disk
    // (VolumeQueries::flushVolume()). May be called from another thread beside the tree's calls.
    [[nodiscard]] virtual Status flushVolume() = 0;
};

// The part of a whole path below the tree's top: the path as the tree's calls take it. The path
// must be the top itself or lie below it (it is cut, not searched), as the walks build theirs.
[[nodiscard]] inline std::string_view belowTop(const ConfinedTree& tree, std::string_view path)
{
    const std::string& top = tree.top();
    if (path.size() <= top.size())
        return {};
    path.remove_prefix(top.size());
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return path;
}

} // namespace tarn
