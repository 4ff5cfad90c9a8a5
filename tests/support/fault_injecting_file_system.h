#pragma once

#include "platform/file_system.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The operations of FileSystem, one each, as the fault-injecting wrapper names them.
enum class FsOperation {
    ListFolder,
    ListNext,
    ListEntryLookup,   // the lookup of one listed entry: the entry comes with its failure set
    Lookup,
    OpenFolder,
    LookupIn,
    CopyFile,
    CreateFolder,
    SetMode,
    RemoveTree,
    RemoveFile,
    RemoveFolder,
    MoveToTrash,
    DriveSpace,
    VolumeLabel,
    TimeGranularity,   // counted, never failed: the operation has no way to report a failure
    OpenAppend,
    Write,
    Close,
    RenameNoReplace,
    ReadTextFile,
    ReplaceTextFile,
    ListNamesWithSuffix,
    IsOrdinaryFile,    // a fault makes it answer false
    FolderIdentity,
    SetFolderModified,
    LinkFile,          // matched by either of its two paths
    FlushVolume,
    LockFolder,
    HintContents,      // a fault makes it hint nothing
    // Every call made from the read-ahead's thread (TreeReadAhead::onItsThread()), whatever its
    // operation: a fault makes the listing, lookup, open or hint fail, and the read-ahead goes on.
    ReadAhead,
};

// Delegates every call to another file system, except the calls that a test has armed to fail:
// those give the chosen error and change nothing. The path a call is matched by is its own path;
// for ListNext the listed folder's, for LookupIn and HintContents the folder joined with the
// name, for Write and Close the opened file's; CopyFile and RenameNoReplace match by either of
// their two paths.
class FaultInjectingFileSystem final : public FileSystem {
public:
    explicit FaultInjectingFileSystem(FileSystem& inner);
    ~FaultInjectingFileSystem() override;
    FaultInjectingFileSystem(const FaultInjectingFileSystem&) = delete;
    FaultInjectingFileSystem& operator=(const FaultInjectingFileSystem&) = delete;

    // Arms a fault: the nth call (from 1; 0 for every call) of the operation on a path equal to
    // the prefix or below it fails with the error. An empty prefix matches every path. Several
    // faults may be armed at once; the nth is counted for each fault from the moment it is armed.
    void failCall(FsOperation operation, std::string pathPrefix, int nth, SystemError error);

    // How many calls of the operation were made on paths equal to the prefix or below it,
    // failed ones included.
    [[nodiscard]] int callCount(FsOperation operation, std::string_view pathPrefix) const;

    // Runs before every call, failed ones included (for CopyFile and RenameNoReplace with the
    // `from` path), so that a test can change the tree between two calls.
    std::function<void(FsOperation, const std::string& path)> beforeCall;

    [[nodiscard]] Result<std::unique_ptr<FolderListing>> listFolder(const std::string& path) override;
    // Armed like listFolder (the same operation, ListFolder).
    [[nodiscard]] Result<std::unique_ptr<FolderListing>> listFolderKinds(const std::string& path) override;
    [[nodiscard]] Result<EntryStat> lookup(const std::string& path) override;
    [[nodiscard]] Result<std::unique_ptr<FolderHandle>> openFolder(const std::string& path) override;
    [[nodiscard]] Result<EntryStat> lookupIn(FolderHandle& folder, std::string_view name) override;
    void hintContents(FolderHandle& folder, std::string_view name) override;
    [[nodiscard]] Status copyFile(const std::string& from, const std::string& to) override;
    // Armed like copyFile (the same operation, CopyFile).
    [[nodiscard]] Status copyFileOfKind(const std::string& from, const std::string& to, EntryKind kind) override;
    [[nodiscard]] Status createFolder(const std::string& path, std::uint32_t mode) override;
    // Armed like createFolder (the same operation, CreateFolder), by the new folder's path.
    [[nodiscard]] Status createFolderLike(const std::string& path, const std::string& master) override;
    [[nodiscard]] Status setMode(const std::string& path, std::uint32_t mode) override;
    [[nodiscard]] Status removeTree(const std::string& path) override;
    [[nodiscard]] Status removeFile(const std::string& path) override;
    [[nodiscard]] Status removeFolder(const std::string& path) override;
    [[nodiscard]] Status moveToTrash(const std::string& path) override;
    [[nodiscard]] Result<DriveSpace> driveSpace(const std::string& path) override;
    [[nodiscard]] Result<std::string> volumeLabel(const std::string& path) override;
    [[nodiscard]] int timeGranularitySeconds(const std::string& path) override;
    [[nodiscard]] Result<std::unique_ptr<OutputFile>> openAppendExclusive(const std::string& path) override;
    [[nodiscard]] Status renameNoReplace(const std::string& from, const std::string& to) override;
    [[nodiscard]] std::string resolvePath(const std::string& path) override;
    [[nodiscard]] Result<std::string> readTextFile(const std::string& path) override;
    [[nodiscard]] Status replaceTextFile(const std::string& path, std::string_view contents) override;
    [[nodiscard]] Result<std::vector<std::string>> listNamesWithSuffix(const std::string& folder,
                                                                       std::string_view suffix) override;
    [[nodiscard]] bool isOrdinaryFile(const std::string& path) override;
    [[nodiscard]] Status setFolderModified(const std::string& path, std::int64_t seconds,
                                           std::uint32_t nanos) override;
    [[nodiscard]] Status linkFile(const std::string& existing, const std::string& to) override;
    [[nodiscard]] bool isVolumeTop(const std::string& folder) override { return m_inner.isVolumeTop(folder); }
    // Armed as FolderIdentity.
    [[nodiscard]] Result<FolderIdentity> folderIdentity(const std::string& path) override;
    // The tree of the file system beneath, its calls armed and counted as the calls of the same
    // operation on the entries' whole paths (the top's path joined with the relative one).
    [[nodiscard]] Result<std::unique_ptr<ConfinedTree>> openTree(const std::string& top) override;
    [[nodiscard]] std::string volumeKey(const std::string& folder) override { return m_inner.volumeKey(folder); }
    // Folders (and what lies below them) that are said to ignore letter case, as a FAT volume or a
    // casefold folder would; their names are still compared as the volume below compares them.
    std::vector<std::string> ignoringCase;
    [[nodiscard]] bool namesIgnoreCase(const std::string& path) override
    {
        for (const std::string& folder : ignoringCase) {
            const bool below = path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
            if (path == folder || below)
                return true;
        }
        return m_inner.namesIgnoreCase(path);
    }
    [[nodiscard]] std::optional<TimeRange> storableTimes(const std::string& path) override
    {
        return m_inner.storableTimes(path);
    }
    [[nodiscard]] bool isFuseVolume(const std::string& path) override { return m_inner.isFuseVolume(path); }
    [[nodiscard]] Result<std::string> readLinkTarget(const std::string& path) override
    {
        return m_inner.readLinkTarget(path);
    }
    [[nodiscard]] bool isServedVolume(const std::string& path) override { return m_inner.isServedVolume(path); }
    [[nodiscard]] Result<std::string> makeProbe(const std::string& folder) override
    {
        return m_inner.makeProbe(folder);
    }
    // It lists and copies on one thread whatever the file system below can do, so that the nth
    // call of an operation is the same call in every run; only the read-ahead calls it from a
    // thread of its own (ReadAhead).
    [[nodiscard]] bool callableFromThreads() const override { return false; }
    [[nodiscard]] bool copiesFromThreads() const override { return false; }
    [[nodiscard]] int copiesAtOnce(const std::string& folder) override
    {
        (void)folder;
        return 1;
    }
    [[nodiscard]] std::vector<MountedFolder> mountsAtOrBelow(const std::string& folder) override
    {
        return m_inner.mountsAtOrBelow(folder);
    }
    [[nodiscard]] Status flushVolume(const std::string& folder) override;
    [[nodiscard]] Result<std::unique_ptr<FolderLock>> lockFolder(const std::string& folder) override;

    // Used by the listings and output files that the wrapper hands out.
    [[nodiscard]] SystemError enter(FsOperation operation, const std::string& path,
                                    const std::string& otherPath = {});

private:
    struct Fault {
        FsOperation operation;
        std::string prefix;
        int nth;
        SystemError error;
        int seen = 0;
    };
    struct Call {
        FsOperation operation;
        std::string path;
        std::string otherPath;
    };

    FileSystem& m_inner;
    mutable std::mutex m_mutex;   // the read-ahead's thread calls beside the walk's
    std::vector<Fault> m_faults;
    std::vector<Call> m_calls;
};

} // namespace tarn
