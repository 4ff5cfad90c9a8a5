#pragma once

#include "platform/file_system.h"
#include "platform/posix_calls.h"
#include "platform/posix_confined_paths.h"
#include "platform/posix_extended_attributes.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The file-system operations on Linux and other POSIX systems, on the calls themselves.
// CAVEAT: one instance is used from one thread at a time (copyFile reuses its buffer).
class PosixFileSystem final : public FileSystem {
public:
    PosixFileSystem();
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    [[nodiscard]] Result<std::unique_ptr<FolderListing>> listFolder(const std::string& path) override;
    [[nodiscard]] Result<std::unique_ptr<FolderListing>> listFolderKinds(const std::string& path) override;
    [[nodiscard]] Result<EntryStat> lookup(const std::string& path) override;
    [[nodiscard]] Result<std::unique_ptr<FolderHandle>> openFolder(const std::string& path) override;
    [[nodiscard]] Result<EntryStat> lookupIn(FolderHandle& folder, std::string_view name) override;
    void hintContents(FolderHandle& folder, std::string_view name) override;
    [[nodiscard]] Status copyFile(const std::string& from, const std::string& to) override;
    [[nodiscard]] Status copyFileOfKind(const std::string& from, const std::string& to, EntryKind kind) override;
    [[nodiscard]] Status createFolder(const std::string& path, std::uint32_t mode) override;
    [[nodiscard]] Status createFolderLike(const std::string& path, const std::string& master) override;
    [[nodiscard]] Status setMode(const std::string& path, std::uint32_t mode) override;
    [[nodiscard]] Status removeTree(const std::string& path) override;
    [[nodiscard]] Status removeFile(const std::string& path) override;
    [[nodiscard]] Status removeFolder(const std::string& path) override;
    [[nodiscard]] Status moveToTrash(const std::string& path) override;
    [[nodiscard]] Result<DriveSpace> driveSpace(const std::string& path) override;
    [[nodiscard]] Result<std::string> volumeLabel(const std::string& path) override;
    [[nodiscard]] int timeGranularitySeconds(const std::string& path) override;
    [[nodiscard]] bool namesIgnoreCase(const std::string& path) override;
    [[nodiscard]] std::optional<TimeRange> storableTimes(const std::string& path) override;
    [[nodiscard]] bool isFuseVolume(const std::string& path) override;
    [[nodiscard]] Result<std::string> readLinkTarget(const std::string& path) override;
    [[nodiscard]] bool isServedVolume(const std::string& path) override;
    [[nodiscard]] Result<std::string> makeProbe(const std::string& folder) override;
    [[nodiscard]] Result<std::unique_ptr<OutputFile>> openAppendExclusive(const std::string& path) override;
    [[nodiscard]] Status renameNoReplace(const std::string& from, const std::string& to) override;
    [[nodiscard]] std::string resolvePath(const std::string& path) override;
    // posix_text_files.cpp
    [[nodiscard]] Result<std::string> readTextFile(const std::string& path) override;
    [[nodiscard]] Status replaceTextFile(const std::string& path, std::string_view contents) override;
    [[nodiscard]] Result<std::vector<std::string>> listNamesWithSuffix(const std::string& folder,
                                                                       std::string_view suffix) override;
    [[nodiscard]] bool isOrdinaryFile(const std::string& path) override;
    // posix_folder_identity.cpp
    [[nodiscard]] bool isVolumeTop(const std::string& folder) override;
    [[nodiscard]] bool callableFromThreads() const override { return true; }
    [[nodiscard]] bool copiesFromThreads() const override { return true; }
    [[nodiscard]] int copiesAtOnce(const std::string& folder) override;
    [[nodiscard]] Result<FolderIdentity> folderIdentity(const std::string& path) override;
    [[nodiscard]] std::vector<MountedFolder> mountsAtOrBelow(const std::string& folder) override;
    [[nodiscard]] std::string volumeKey(const std::string& folder) override;
    [[nodiscard]] Status setFolderModified(const std::string& path, std::int64_t seconds,
                                           std::uint32_t nanos) override;
    [[nodiscard]] Status linkFile(const std::string& existing, const std::string& to) override;
    [[nodiscard]] Status flushVolume(const std::string& folder) override;
    [[nodiscard]] Result<std::unique_ptr<FolderLock>> lockFolder(const std::string& folder) override;
    [[nodiscard]] Result<std::unique_ptr<ConfinedTree>> openTree(const std::string& top) override;

private:
    friend class PosixConfinedTree;

    // Each call below is made on a path relative to the open top of a tree where `top` is given
    // (posix_confined_tree.cpp), and on a whole path where it is null.
    [[nodiscard]] Result<std::unique_ptr<FolderListing>> openListing(const posix::TreeTop* top,
                                                                     const std::string& path, bool kindsOnly);
    [[nodiscard]] Result<EntryStat> lookupAt(const posix::TreeTop* top, const std::string& path);
    [[nodiscard]] Result<std::unique_ptr<FolderHandle>> openFolderIn(const posix::TreeTop* top, const std::string& path);
    [[nodiscard]] Result<std::string> readLinkTargetAt(const posix::TreeTop* top, const std::string& path);
    [[nodiscard]] Result<std::string> makeProbeIn(const posix::TreeTop* top, const std::string& folder);
    [[nodiscard]] Status copyFileAt(const posix::TreeTop* fromTop, const std::string& from,
                                    const posix::TreeTop* toTop, const std::string& to);
    [[nodiscard]] Status copyFileOfKindAt(const posix::TreeTop* fromTop, const std::string& from,
                                          const posix::TreeTop* toTop, const std::string& to, EntryKind kind);
    [[nodiscard]] Status createFolderAt(const posix::TreeTop* top, const std::string& path, std::uint32_t mode);
    [[nodiscard]] Status createFolderLikeAt(const posix::TreeTop* top, const std::string& path,
                                            const posix::TreeTop* masterTop, const std::string& master);
    [[nodiscard]] Status setModeAt(const posix::TreeTop* top, const std::string& path, std::uint32_t mode);
    [[nodiscard]] Status removeTreeAt(const posix::TreeTop* top, const std::string& path);
    [[nodiscard]] Status removeFileAt(const posix::TreeTop* top, const std::string& path);
    [[nodiscard]] Status removeFolderAt(const posix::TreeTop* top, const std::string& path);
    [[nodiscard]] Status moveToTrashAt(const posix::TreeTop* top, const std::string& path);
    [[nodiscard]] Status setFolderModifiedAt(const posix::TreeTop* top, const std::string& path,
                                             std::int64_t seconds, std::uint32_t nanos);
    [[nodiscard]] Status linkFileAt(const posix::TreeTop* top, const std::string& existing, const std::string& to);
    // Opens a folder as the tree reaches it; -1 with errno set on failure.
    [[nodiscard]] static int openFolderAt(const posix::TreeTop* top, const std::string& path, int flags);
    // The open folder that holds the path's last part, and that part.
    [[nodiscard]] static posix::FileDescriptor openParentFolder(const posix::TreeTop* top, const std::string& path,
                                                                std::string& leaf);
    // The copy works relative to the open folders of its two paths; `fromLeaf` names the master
    // entry in `fromDir`.
    [[nodiscard]] Status copyLink(int fromDir, const std::string& fromLeaf, const struct stat& link,
                                  const posix::TreeTop* toTop, const std::string& to);
    [[nodiscard]] Status copyRegular(int fromDir, const std::string& fromLeaf, const posix::TreeTop* toTop,
                                     const std::string& to);
    [[nodiscard]] Status copyContents(int in, int out, const struct stat& source);
    [[nodiscard]] static Status writeZeros(int out, std::int64_t from, std::int64_t to, int truncateError);
    [[nodiscard]] Status copyRange(int in, int out, std::int64_t from, std::int64_t to, bool& inKernel);
    // The extended attributes that go with a copy, whether its folder hands it a default ACL, and
    // whether they could all be set.
    struct CopiedAttributes {
        const posix::CarriedAttributes& carried;
        bool inheritsAcl;
        bool& stored;
    };
    [[nodiscard]] Status finishCopy(int out, const struct stat& source, bool& timeStored, bool& fuseTarget,
                                    const CopiedAttributes& attributes);
    [[nodiscard]] Status makeFolder(int dir, const std::string& leaf, mode_t masterBits, const struct stat* master,
                                    const CopiedAttributes* attributes);
    [[nodiscard]] int carryOwner(const struct stat& master, int fd, const char* linkName);
    [[nodiscard]] std::string temporaryNameIn(std::string_view folder);
    // Makes an entry under a fresh temporary name (in `folder`, or a bare name where it is empty):
    // `make(name)` gives 0 or an errno, and is asked again with another name only while the one it
    // was given is taken. Gives 0 with the name in `temporary`, or the last errno.
    template <class Make>
    [[nodiscard]] int underFreshTemporaryName(std::string_view folder, std::string& temporary, Make&& make)
    {
        constexpr int kTries = 100;
        int error = EEXIST;
        for (int attempt = 0; error == EEXIST && attempt < kTries; ++attempt) {
            temporary = temporaryNameIn(folder);
            error = make(temporary.c_str());
        }
        return error;
    }
    [[nodiscard]] bool isFuseDevice(dev_t device, int fileOnIt);
    // Whether the volume of the open file puts a file renamed over another on the disk before
    // the rename by itself (mount_table.h), so that the copy need not be flushed first. The mount
    // table is read once per volume and run.
    [[nodiscard]] bool renameOverKeepsData(int fileOnIt);
    [[nodiscard]] bool keepsEveryName(int folder, const posix::TreeTop* top, const std::string& entryPath,
                                      bool* inheritsAcl = nullptr);
    [[nodiscard]] int openTargetFolder(const posix::TreeTop* top, const std::string& to, std::string& leaf,
                                       SystemError& refused, bool* inheritsAcl = nullptr);

    // Copies may run on several threads at once: the counter is atomic, the read/write buffer is
    // each thread's own, and the two caches below are held under the mutex.
    std::atomic<std::uint64_t> m_temporaryCounter{0};
    std::mutex m_cacheMutex;
    mode_t m_umask = 0;
    pid_t m_pid = 0;   // read once: it names the temporaries
    bool m_root = false;   // owners are carried over only by root
    // The folders whose append-only flag was asked last; "" for none.
    struct AskedFolderFlags {
        const posix::TreeTop* top = nullptr;
        std::string folder;
        bool keepsEveryName = false;
        bool inheritsAcl = false;
    };
    std::array<AskedFolderFlags, 8> m_askedFlags;
    std::size_t m_nextAskedFlags = 0;
    dev_t m_orderedDevice = 0;   // the volume last asked whether a rename over a file keeps it
    bool m_orderedDeviceKnown = false;
    bool m_orderedDeviceKeepsData = false;
    dev_t m_statfsDevice = 0;   // the volume whose file system was asked last
    bool m_statfsDeviceKnown = false;
    bool m_statfsDeviceIsFuse = false;
};

} // namespace tarn
