/*
 * Serves a tree by turning each relative path into a whole one and handing the call to the file
 * system, whose result goes back as it came, except in findIn. PathTree keeps no state beyond the
 * file system and the top's path, so each call by path resolves that path afresh. Calls on an open
 * FolderHandle pass the handle and name through without joining anything.
 */
#include "platform/path_tree.h"

#include "platform/posix_path.h"

namespace tarn {

// The empty path means the top itself and is not joined. It takes any ConfinedTree, so that the
// copying calls can name entries of a source tree of another kind.
std::string wholePathOf(const ConfinedTree& tree, std::string_view path)
{
    return path.empty() ? tree.top() : posix::joinPath(tree.top(), path);
}

// The file system is held by reference and must outlive the tree.
PathTree::PathTree(FileSystem& fs, std::string top) : m_fs(fs), m_top(std::move(top)) {}

std::string PathTree::whole(std::string_view path) const
{
    return wholePathOf(*this, path);
}

Result<std::unique_ptr<FolderListing>> PathTree::listFolder(std::string_view path)
{
    return m_fs.listFolder(whole(path));
}

Result<std::unique_ptr<FolderListing>> PathTree::listFolderKinds(std::string_view path)
{
    return m_fs.listFolderKinds(whole(path));
}

Result<EntryStat> PathTree::lookup(std::string_view path)
{
    return m_fs.lookup(whole(path));
}

Result<std::unique_ptr<FolderHandle>> PathTree::openFolder(std::string_view path)
{
    return m_fs.openFolder(whole(path));
}

Result<EntryStat> PathTree::lookupIn(FolderHandle& folder, std::string_view name)
{
    return m_fs.lookupIn(folder, name);
}

// Every failure becomes "nothing", not just a missing entry; a caller that must tell them apart
// uses lookupIn.
std::optional<EntryStat> PathTree::findIn(FolderHandle& folder, std::string_view name)
{
    Result<EntryStat> found = m_fs.lookupIn(folder, name);
    if (!found.ok())
        return std::nullopt;
    return found.value();
}

void PathTree::hintContents(FolderHandle& folder, std::string_view name)
{
    m_fs.hintContents(folder, name);
}

// The source path is joined with the source's own top, but this tree's file system does the whole
// copy, so it must be able to reach both paths.
Status PathTree::copyFile(ConfinedTree& source, std::string_view from, std::string_view to)
{
    return m_fs.copyFile(wholePathOf(source, from), whole(to));
}

Status PathTree::copyFileOfKind(ConfinedTree& source, std::string_view from, std::string_view to, EntryKind kind)
{
    return m_fs.copyFileOfKind(wholePathOf(source, from), whole(to), kind);
}

Status PathTree::createFolder(std::string_view path, std::uint32_t mode)
{
    return m_fs.createFolder(whole(path), mode);
}

// `master` is a path in the source tree, `path` one in this tree.
Status PathTree::createFolderLike(std::string_view path, ConfinedTree& source, std::string_view master)
{
    return m_fs.createFolderLike(whole(path), wholePathOf(source, master));
}

Status PathTree::setMode(std::string_view path, std::uint32_t mode)
{
    return m_fs.setMode(whole(path), mode);
}

Status PathTree::removeTree(std::string_view path)
{
    return m_fs.removeTree(whole(path));
}

Status PathTree::removeFile(std::string_view path)
{
    return m_fs.removeFile(whole(path));
}

Status PathTree::removeFolder(std::string_view path)
{
    return m_fs.removeFolder(whole(path));
}

Status PathTree::moveToTrash(std::string_view path)
{
    return m_fs.moveToTrash(whole(path));
}

// Both names are relative to this tree's top, unlike in copyFile.
Status PathTree::linkFile(std::string_view existing, std::string_view to)
{
    return m_fs.linkFile(whole(existing), whole(to));
}

Status PathTree::setFolderModified(std::string_view path, std::int64_t seconds, std::uint32_t nanos)
{
    return m_fs.setFolderModified(whole(path), seconds, nanos);
}

Result<std::string> PathTree::readLinkTarget(std::string_view path)
{
    return m_fs.readLinkTarget(whole(path));
}

Result<std::string> PathTree::makeProbe(std::string_view folder)
{
    return m_fs.makeProbe(whole(folder));
}

bool PathTree::isVolumeTop(std::string_view folder)
{
    return m_fs.isVolumeTop(whole(folder));
}

// The top's path stands for the volume here; a volume mounted further down is not named to the
// file system.
Status PathTree::flushVolume()
{
    return m_fs.flushVolume(m_top);
}

} // namespace tarn
