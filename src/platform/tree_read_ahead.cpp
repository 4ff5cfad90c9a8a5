#include "platform/tree_read_ahead.h"

#include "platform/descriptor_budget.h"
#include "platform/entry_stat.h"
#include "platform/passed_over_names.h"
#include "platform/posix_calls.h"
#include "platform/thread_start.h"
#include "platform/walked_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tarn {

namespace {

// How far the thread may run ahead of the walk, and the largest file whose contents it asks for:
// enough to keep the disk busy, small enough not to push out what the walk is about to use.
constexpr std::int64_t kEntriesAhead = TreeReadAhead::entriesAheadAtMost();
constexpr off_t kLargestHintedFile = 1 << 20;
// Each level holds two descriptors; the walk itself needs its own as deep as the tree goes.
constexpr int kDeepestFolder = 48;
constexpr long kFuseMagic = 0x65735546;
// Stands for a backup folder that is not looked at (as opposed to -1, one that does not exist).
constexpr int kBackupUnseen = -2;
// Stands for a backup folder that was read whole before: nothing in it is looked up.
constexpr int kBackupKept = -3;

// A backup folder that is looked into: kept open unless it lies on a FUSE volume.
int backupSideOf(int folder)
{
    if (folder < 0)
        return folder;
    struct statfs fs {};
    if (::fstatfs(folder, &fs) == 0 && static_cast<long>(fs.f_type) != kFuseMagic)
        return folder;
    ::close(folder);
    return kBackupUnseen;
}

EntryStat timeAndSizeOf(const struct stat& st)
{
    EntryStat stat;
    stat.size = static_cast<std::int64_t>(st.st_size);
    stat.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return stat;
}

// Whether the file's first and last bytes are in the page cache, as they are for a file read
// whole before: a read that may not wait for the disk tells, at a fraction of what asking for
// the contents costs where they are there already.
bool inMemory(int fd, off_t size)
{
    char byte = 0;
    iovec one{&byte, 1};
    if (size == 0)
        return true;
    if (::preadv2(fd, &one, 1, 0, RWF_NOWAIT) != 1)
        return false;
    return size <= 4096 || ::preadv2(fd, &one, 1, size - 1, RWF_NOWAIT) == 1;
}

void hintContents(int masterFolder, const char* name)
{
    const int fd = ::openat(masterFolder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !inMemory(fd, st.st_size))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
}

} // namespace

TreeReadAhead::TreeReadAhead(std::string master, std::string backup, bool childFolders, const WalkedFolder* kept,
                             const WalkedFolder* keptBackup, LikelyCopied likelyCopied)
    : m_master(std::move(master)), m_backup(std::move(backup)), m_childFolders(childFolders), m_kept(kept),
      m_keptBackup(keptBackup), m_likelyCopied(std::move(likelyCopied)),
      m_deepest(std::min(kDeepestFolder, readAheadDepthFor(descriptorsToSpare())))
{
    // With too few descriptors left, or no thread to be had, it reads nothing ahead: it only
    // ever hints.
    if (m_deepest >= 0)
        m_readsAhead = startThread(m_thread, [this] { run(); });
}

TreeReadAhead::~TreeReadAhead()
{
    stop();
}

void TreeReadAhead::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_room.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TreeReadAhead::entryTaken()
{
    // Woken only now and then: a lock per entry would cost the walk more than it saves.
    if ((++m_taken & 63) == 0)
        m_room.notify_one();
}

bool TreeReadAhead::waitForRoom()
{
    if (m_seen.load() - m_taken.load() < kEntriesAhead)
        return !m_stopping;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_room.wait(lock, [this] { return m_stopping || m_seen.load() - m_taken.load() < kEntriesAhead / 2; });
    return !m_stopping;
}

bool TreeReadAhead::likelyCopied(const EntryStat& master, const EntryStat* backup) const
{
    return !m_likelyCopied || m_likelyCopied(master, backup);
}

bool TreeReadAhead::likelyCopied(const EntryStat& master, int backupFolder, const char* name) const
{
    struct stat backup {};
    if (backupFolder == kBackupUnseen)
        return false;
    if (backupFolder < 0 || ::fstatat(backupFolder, name, &backup, AT_SYMLINK_NOFOLLOW) != 0)
        return likelyCopied(master, nullptr);
    const EntryStat twin = timeAndSizeOf(backup);
    return likelyCopied(master, &twin);
}

void TreeReadAhead::run()
{
    const int master = ::open(m_master.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (master < 0)
        return;
    const int backup = backupSideOf(::open(m_backup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Both are closed by the walk.
    if (m_kept != nullptr)
        walkKept(*m_kept, master, backup, m_keptBackup, 0);
    else
        walk(master, backup, 0);
}

void TreeReadAhead::walkKept(const WalkedFolder& folder, int masterFolder, int backupFolder,
                             const WalkedFolder* backup, int depth)
{
    // Where the backup folder was read whole, its entries are found there, not looked up.
    std::unordered_map<std::string_view, const WalkedEntry*> backupEntries;
    // Nothing is looked up there, so this holds on a FUSE volume too.
    const bool backupKept = backup != nullptr && backup->complete();
    if (backupKept) {
        backupEntries.reserve(backup->entries.size());
        for (const WalkedEntry& entry : backup->entries)
            backupEntries.emplace(entry.name, &entry);
    }
    const auto backupEntryOf = [&](const std::string& name) -> const WalkedEntry* {
        const auto found = backupEntries.find(name);
        return found == backupEntries.end() ? nullptr : found->second;
    };
    for (const WalkedEntry& entry : folder.entries) {
        if (entry.ownTemporary)
            continue;
        if (!waitForRoom())
            break;
        ++m_seen;
        if (entry.failure.failed())
            continue;
        const char* name = entry.name.c_str();
        if (entry.stat.kind == EntryKind::File) {
            if (entry.stat.size <= 0 || entry.stat.size > kLargestHintedFile)
                continue;
            bool copied = false;
            if (backupKept) {
                const WalkedEntry* twin = backupEntryOf(entry.name);
                const bool found = twin != nullptr && !twin->failure.failed();
                copied = likelyCopied(entry.stat, found ? &twin->stat : nullptr);
            } else {
                copied = likelyCopied(entry.stat, backupFolder, name);
            }
            if (copied)
                hintContents(masterFolder, name);
        } else if (entry.stat.kind == EntryKind::Folder && entry.below && m_childFolders && depth < m_deepest) {
            const WalkedEntry* backupTwin = backupKept ? backupEntryOf(entry.name) : nullptr;
            const WalkedFolder* backupBelow = backupTwin != nullptr ? backupTwin->below.get() : nullptr;
            const int child = ::openat(masterFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Below a kept backup folder no backup entry is looked up: its folder is not opened.
            int backupChild = kBackupKept;
            if (backupBelow == nullptr || !backupBelow->complete())
                backupChild = backupFolder < 0 ? backupFolder
                                               : backupSideOf(::openat(backupFolder, name,
                                                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child >= 0) {
                walkKept(*entry.below, child, backupChild, backupBelow, depth + 1);
            } else if (backupChild >= 0) {
                ::close(backupChild);
            }
        }
    }
    ::close(masterFolder);
    if (backupFolder >= 0)
        ::close(backupFolder);
}

void TreeReadAhead::walk(int masterFolder, int backupFolder, int depth)
{
    DIR* listing = ::fdopendir(masterFolder);
    if (listing == nullptr) {
        ::close(masterFolder);
        if (backupFolder >= 0)
            ::close(backupFolder);
        return;
    }
    std::optional<bool> volumeTop;
    while (const dirent* entry = ::readdir(listing)) {
        // The names the walk's listing passes over, and its own temporaries, are no entries of it.
        const ListedName standing = listedNameOf(entry->d_name, [&] {
            if (!volumeTop)
                volumeTop = posix::isVolumeTopAt(masterFolder, ".");
            return *volumeTop;
        });
        if (standing != ListedName::Entry)
            continue;
        if (!waitForRoom())
            break;
        ++m_seen;
        struct stat st {};
        if (::fstatat(masterFolder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            if (st.st_size > 0 && st.st_size <= kLargestHintedFile
                && likelyCopied(timeAndSizeOf(st), backupFolder, entry->d_name))
                hintContents(masterFolder, entry->d_name);
        } else if (S_ISDIR(st.st_mode) && m_childFolders && depth < m_deepest) {
            const int child = ::openat(masterFolder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int backupChild =
                backupFolder < 0 ? backupFolder
                                 : backupSideOf(::openat(backupFolder, entry->d_name,
                                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child >= 0)
                walk(child, backupChild, depth + 1);
            else if (backupChild >= 0)
                ::close(backupChild);
        }
    }
    ::closedir(listing);
    if (backupFolder >= 0)
        ::close(backupFolder);
}

} // namespace tarn
