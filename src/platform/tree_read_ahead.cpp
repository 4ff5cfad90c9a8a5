#include "platform/tree_read_ahead.h"

#include "platform/descriptor_budget.h"
#include "platform/entry_stat.h"
#include "platform/passed_over_names.h"
#include "platform/posix_path.h"
#include "platform/thread_start.h"
#include "platform/walked_folder.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tarn {

namespace {

// How far the thread may run ahead of the walk, and the largest file whose contents it asks for:
// enough to keep the disk busy, small enough not to push out what the walk is about to use.
constexpr std::int64_t kEntriesAhead = TreeReadAhead::entriesAheadAtMost();
constexpr std::int64_t kLargestHintedFile = 1 << 20;
// Each level holds two descriptors; the walk itself needs its own as deep as the tree goes.
constexpr int kDeepestFolder = 48;

thread_local bool t_readingAhead = false;

} // namespace

bool TreeReadAhead::onItsThread()
{
    return t_readingAhead;
}

// A backup folder that is looked into: kept open unless it lies on a FUSE volume.
TreeReadAhead::BackupSide TreeReadAhead::openBackup(const std::string& path)
{
    BackupSide side;
    Result<std::unique_ptr<FolderHandle>> opened = m_backupTree.openFolder(belowTop(m_backupTree, path));
    if (!opened.ok())
        return side;
    side.state = opened.value()->onFuseVolume() ? BackupSide::State::Unseen : BackupSide::State::Open;
    if (side.state == BackupSide::State::Open)
        side.folder = std::move(opened.value());
    return side;
}

// The backup twin of a master folder, below the backup folder `backup`.
TreeReadAhead::BackupSide TreeReadAhead::backupBelow(const BackupSide& backup, std::string_view name)
{
    if (backup.state != BackupSide::State::Open) {
        BackupSide same;
        same.state = backup.state == BackupSide::State::Kept ? BackupSide::State::Missing : backup.state;
        return same;
    }
    return openBackup(posix::joinPath(backup.folder->path(), name));
}

bool TreeReadAhead::likelyCopied(const EntryStat& master, BackupSide& backup, std::string_view name)
{
    if (backup.state == BackupSide::State::Unseen)
        return false;
    if (backup.state != BackupSide::State::Open)
        return likelyCopied(master, nullptr);
    // Only whether the twin is there matters: a missing one costs no further call.
    const std::optional<EntryStat> twin = m_backupTree.findIn(*backup.folder, name);
    return likelyCopied(master, twin ? &*twin : nullptr);
}

// The master folder is opened for hints only when its first file is hinted, and let go before
// the walk goes down into a folder of it, so that each level holds two descriptors at most.
void TreeReadAhead::hintContents(std::unique_ptr<FolderHandle>& master, const std::string& path,
                                 std::string_view name)
{
    if (master == nullptr) {
        Result<std::unique_ptr<FolderHandle>> opened = m_masterTree.openFolder(belowTop(m_masterTree, path));
        if (!opened.ok())
            return;
        master = std::move(opened.value());
    }
    m_masterTree.hintContents(*master, name);
}

TreeReadAhead::TreeReadAhead(ConfinedTree& master, ConfinedTree& backup, bool childFolders,
                             const WalkedFolder* kept, const WalkedFolder* keptBackup, LikelyCopied likelyCopied)
    : m_masterTree(master), m_backupTree(backup), m_childFolders(childFolders), m_kept(kept),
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

void TreeReadAhead::run()
{
    t_readingAhead = true;
    BackupSide backup = openBackup(m_backupTree.top());
    if (m_kept != nullptr)
        walkKept(*m_kept, m_masterTree.top(), std::move(backup), m_keptBackup, 0);
    else
        walk(m_masterTree.top(), std::move(backup), 0);
}

void TreeReadAhead::walkKept(const WalkedFolder& folder, const std::string& master, BackupSide backup,
                             const WalkedFolder* keptBackup, int depth)
{
    // Where the backup folder was read whole, its entries are found there, not looked up.
    std::unordered_map<std::string_view, const WalkedEntry*> backupEntries;
    // Nothing is looked up there, so this holds on a FUSE volume too.
    const bool backupKept = keptBackup != nullptr && keptBackup->complete();
    if (backupKept) {
        backupEntries.reserve(keptBackup->entries.size());
        for (const WalkedEntry& entry : keptBackup->entries)
            backupEntries.emplace(entry.name, &entry);
    }
    const auto backupEntryOf = [&](const std::string& name) -> const WalkedEntry* {
        const auto found = backupEntries.find(name);
        return found == backupEntries.end() ? nullptr : found->second;
    };
    std::unique_ptr<FolderHandle> hinted;
    for (const WalkedEntry& entry : folder.entries) {
        if (entry.ownTemporary)
            continue;
        if (!waitForRoom())
            break;
        ++m_seen;
        if (entry.failure.failed())
            continue;
        if (entry.stat.kind == EntryKind::File) {
            if (entry.stat.size <= 0 || entry.stat.size > kLargestHintedFile)
                continue;
            bool copied = false;
            if (backupKept) {
                const WalkedEntry* twin = backupEntryOf(entry.name);
                const bool found = twin != nullptr && !twin->failure.failed();
                copied = likelyCopied(entry.stat, found ? &twin->stat : nullptr);
            } else {
                copied = likelyCopied(entry.stat, backup, entry.name);
            }
            if (copied)
                hintContents(hinted, master, entry.name);
        } else if (entry.stat.kind == EntryKind::Folder && entry.below && m_childFolders && depth < m_deepest) {
            const WalkedEntry* backupTwin = backupKept ? backupEntryOf(entry.name) : nullptr;
            const WalkedFolder* keptBelow = backupTwin != nullptr ? backupTwin->below.get() : nullptr;
            // Below a kept backup folder no backup entry is looked up: its folder is not opened.
            BackupSide backupChild;
            backupChild.state = BackupSide::State::Kept;
            if (keptBelow == nullptr || !keptBelow->complete())
                backupChild = backupBelow(backup, entry.name);
            hinted.reset();
            walkKept(*entry.below, posix::joinPath(master, entry.name), std::move(backupChild), keptBelow,
                     depth + 1);
        }
    }
}

void TreeReadAhead::walk(const std::string& master, BackupSide backup, int depth)
{
    const std::string_view relative = belowTop(m_masterTree, master);
    Result<std::unique_ptr<FolderListing>> listing = m_masterTree.listFolder(relative);
    if (!listing.ok())
        return;
    std::unique_ptr<FolderHandle> hinted;
    ListedEntry entry;
    std::optional<bool> volumeTop;
    while (listing.value()->next(entry).ok()) {
        // The names the walk's listing passes over, and its own temporaries, are no entries of it.
        const ListedName standing = listedNameOf(entry.name, [&] {
            if (!volumeTop)
                volumeTop = m_masterTree.isVolumeTop(relative);
            return *volumeTop;
        });
        if (standing != ListedName::Entry)
            continue;
        if (!waitForRoom())
            break;
        ++m_seen;
        if (entry.failure.failed())
            continue;
        if (entry.stat.kind == EntryKind::File) {
            if (entry.stat.size > 0 && entry.stat.size <= kLargestHintedFile
                && likelyCopied(entry.stat, backup, entry.name))
                hintContents(hinted, master, entry.name);
        } else if (entry.stat.kind == EntryKind::Folder && m_childFolders && depth < m_deepest) {
            // The name lives only until the next entry is fetched.
            const std::string name(entry.name);
            hinted.reset();
            walk(posix::joinPath(master, name), backupBelow(backup, name), depth + 1);
        }
    }
}

} // namespace tarn
