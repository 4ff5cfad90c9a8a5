#pragma once

#include "platform/file_system.h"
#include "platform/path_tree.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::test {

// Hands every operation a test file system does not change to the file system beneath it; a test
// derives from it and overrides only what it changes. The questions whose answers decide how a
// run reads and copies (threads, copies at once, listings of kinds alone, the folders' mounts) are
// not handed on: unless the test gives its own, it reads and copies on one thread, one copy at a
// time, and knows of no mounts and no volume top (see the answers below).
class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner) : m_inner(inner) {}

    Result<std::unique_ptr<FolderListing>> listFolder(const std::string& p) override { return m_inner.listFolder(p); }
    Result<EntryStat> lookup(const std::string& p) override { return m_inner.lookup(p); }
    Result<std::unique_ptr<FolderHandle>> openFolder(const std::string& p) override { return m_inner.openFolder(p); }
    Result<EntryStat> lookupIn(FolderHandle& f, std::string_view n) override { return m_inner.lookupIn(f, n); }
    void hintContents(FolderHandle& f, std::string_view n) override { m_inner.hintContents(f, n); }
    Status copyFile(const std::string& f, const std::string& t) override { return m_inner.copyFile(f, t); }
    Status createFolder(const std::string& p, std::uint32_t m) override { return m_inner.createFolder(p, m); }
    Status setMode(const std::string& p, std::uint32_t m) override { return m_inner.setMode(p, m); }
    Status removeTree(const std::string& p) override { return m_inner.removeTree(p); }
    Status removeFile(const std::string& p) override { return m_inner.removeFile(p); }
    Status removeFolder(const std::string& p) override { return m_inner.removeFolder(p); }
    Status moveToTrash(const std::string& p) override { return m_inner.moveToTrash(p); }
    Result<DriveSpace> driveSpace(const std::string& p) override { return m_inner.driveSpace(p); }
    Result<std::string> volumeLabel(const std::string& p) override { return m_inner.volumeLabel(p); }
    int timeGranularitySeconds(const std::string& p) override { return m_inner.timeGranularitySeconds(p); }
    std::optional<TimeRange> storableTimes(const std::string& p) override { return m_inner.storableTimes(p); }
    bool namesIgnoreCase(const std::string& p) override { return m_inner.namesIgnoreCase(p); }
    bool isFuseVolume(const std::string& p) override { return m_inner.isFuseVolume(p); }
    Result<std::string> readLinkTarget(const std::string& p) override { return m_inner.readLinkTarget(p); }
    bool isServedVolume(const std::string& p) override { return m_inner.isServedVolume(p); }
    Result<std::string> makeProbe(const std::string& f) override { return m_inner.makeProbe(f); }
    Result<std::unique_ptr<OutputFile>> openAppendExclusive(const std::string& p) override
    {
        return m_inner.openAppendExclusive(p);
    }
    Status renameNoReplace(const std::string& f, const std::string& t) override { return m_inner.renameNoReplace(f, t); }
    std::string resolvePath(const std::string& p) override { return m_inner.resolvePath(p); }
    Result<std::string> readTextFile(const std::string& p) override { return m_inner.readTextFile(p); }
    Status replaceTextFile(const std::string& p, std::string_view c) override { return m_inner.replaceTextFile(p, c); }
    Result<std::vector<std::string>> listNamesWithSuffix(const std::string& f, std::string_view s) override
    {
        return m_inner.listNamesWithSuffix(f, s);
    }
    bool isOrdinaryFile(const std::string& p) override { return m_inner.isOrdinaryFile(p); }
    Result<FolderIdentity> folderIdentity(const std::string& p) override { return m_inner.folderIdentity(p); }
    std::string volumeKey(const std::string& f) override { return m_inner.volumeKey(f); }
    Status setFolderModified(const std::string& p, std::int64_t s, std::uint32_t n) override
    {
        return m_inner.setFolderModified(p, s, n);
    }
    Status linkFile(const std::string& e, const std::string& t) override { return m_inner.linkFile(e, t); }
    Status flushVolume(const std::string& f) override { return m_inner.flushVolume(f); }
    Result<std::unique_ptr<FolderLock>> lockFolder(const std::string& f) override { return m_inner.lockFolder(f); }

    // The answers that are not handed on. Listing kinds alone, a copy
    // of a known kind and a folder made like another go through this object's own listing, copy,
    // lookup and folder creation, so that a test that changes those changes these too.
    Result<std::unique_ptr<FolderListing>> listFolderKinds(const std::string& p) override { return listFolder(p); }
    Status copyFileOfKind(const std::string& f, const std::string& t, EntryKind) override { return copyFile(f, t); }
    Status createFolderLike(const std::string& p, const std::string& master) override
    {
        Result<EntryStat> found = lookup(master);
        if (!found.ok())
            return found.error();
        if (found.value().kind != EntryKind::Folder)
            return errorFromCode(ErrorDirectory);
        // No owner is carried here, so no set-id bit either.
        return createFolder(p, found.value().mode & ~std::uint32_t{06000});
    }
    bool callableFromThreads() const override { return false; }
    bool copiesFromThreads() const override { return false; }
    int copiesAtOnce(const std::string&) override { return 1; }
    std::vector<MountedFolder> mountsAtOrBelow(const std::string&) override { return {}; }
    bool isVolumeTop(const std::string&) override { return false; }
    // A tree whose calls are this object's own on whole paths, so that what a test changes holds
    // for the run's trees too.
    Result<std::unique_ptr<ConfinedTree>> openTree(const std::string& top) override
    {
        if (Result<FolderIdentity> there = folderIdentity(top); !there.ok())
            return there.error();
        return std::unique_ptr<ConfinedTree>(std::make_unique<PathTree>(*this, top));
    }

protected:
    FileSystem& inner() { return m_inner; }

private:
    FileSystem& m_inner;
};

} // namespace tarn::test
