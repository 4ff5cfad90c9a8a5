#pragma once

#include "platform/confined_tree.h"
#include "platform/file_system.h"

#include <string>

namespace tarn {

// A tree reached by whole paths: each call is the file system's call on the top's path joined
// with the relative one, so a link on the way is followed as the whole path's call follows it.
// Only for a top that could not be held open (the run then reaches its entries as the user's
// path leads to them), and for file systems of tests that answer by whole paths.
class PathTree final : public ConfinedTree {
public:
    PathTree(FileSystem& fs, std::string top);

    [[nodiscard]] const std::string& top() const override { return m_top; }
    [[nodiscard]] FileSystem& fileSystem() { return m_fs; }

    Result<std::unique_ptr<FolderListing>> listFolder(std::string_view path) override;
    Result<std::unique_ptr<FolderListing>> listFolderKinds(std::string_view path) override;
    Result<EntryStat> lookup(std::string_view path) override;
    Result<std::unique_ptr<FolderHandle>> openFolder(std::string_view path) override;
    Result<EntryStat> lookupIn(FolderHandle& folder, std::string_view name) override;
    std::optional<EntryStat> findIn(FolderHandle& folder, std::string_view name) override;
    void hintContents(FolderHandle& folder, std::string_view name) override;
    Status copyFile(ConfinedTree& source, std::string_view from, std::string_view to) override;
    Status copyFileOfKind(ConfinedTree& source, std::string_view from, std::string_view to, EntryKind kind) override;
    Status createFolder(std::string_view path, std::uint32_t mode) override;
    Status createFolderLike(std::string_view path, ConfinedTree& source, std::string_view master) override;
    Status setMode(std::string_view path, std::uint32_t mode) override;
    Status removeTree(std::string_view path) override;
    Status removeFile(std::string_view path) override;
    Status removeFolder(std::string_view path) override;
    Status moveToTrash(std::string_view path) override;
    Status linkFile(std::string_view existing, std::string_view to) override;
    Status setFolderModified(std::string_view path, std::int64_t seconds, std::uint32_t nanos) override;
    Result<std::string> readLinkTarget(std::string_view path) override;
    Result<std::string> makeProbe(std::string_view folder) override;
    bool isVolumeTop(std::string_view folder) override;
    Status flushVolume() override;

private:
    [[nodiscard]] std::string whole(std::string_view path) const;

    FileSystem& m_fs;
    std::string m_top;
};

// The whole path of the entry `path` of the tree.
[[nodiscard]] std::string wholePathOf(const ConfinedTree& tree, std::string_view path);

} // namespace tarn
