#pragma once

#include "platform/confined_tree.h"
#include "platform/tree_operations.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tarn {

struct EntryStat;
struct WalkedFolder;

// Reads ahead of a walk, on a thread of its own: it goes through the master tree in the order the
// walk will, looks at each entry's backup twin, and asks the system to read in the contents of
// master files that are likely to be copied (missing on the backup, or another time or size).
// The walk then finds the entries' records and those files' contents in memory instead of
// waiting on the disk for each in turn. It only reads, and only gives hints: whatever it does or
// fails to do, the walk's results are the same. It stays a bounded number of entries ahead of the
// entries the walk has taken, so it is meant for one walk of the master tree only.
// CAVEAT: on a FUSE backup volume it looks nothing up: there a lookup leaves state behind in the
// serving program and in the kernel's name cache (on FAT through FUSE, a name looked up in
// another letter case stays cached as present after the entry is removed), so a lookup made
// ahead of the walk could change what the walk finds. Below such a backup folder it then only
// reads the master's records and hints no contents.
// It reads through the run's two trees, as the walk does, with the calls that may be made from a
// thread of their own beside the walk's: listFolder(), openFolder(), findIn(), hintContents() and
// isVolumeTop().
class TreeReadAhead {
public:
    // Whether the walk is likely to copy a master file whose backup twin is `backup` (null where
    // it has none): the run's own rule of what is up to date. Asked on the reader's thread. Without
    // one, every file small enough is read ahead.
    using LikelyCopied = std::function<bool(const EntryStat& master, const EntryStat* backup)>;

    // With `kept`, the master tree as it was read before (it must stay as it is until stop()):
    // the master is then not read again, only the backup twins looked at; with `keptBackup` too,
    // the backup tree as it was read, whose entries are then not looked up either.
    TreeReadAhead(ConfinedTree& master, ConfinedTree& backup, bool childFolders,
                  const WalkedFolder* kept = nullptr, const WalkedFolder* keptBackup = nullptr,
                  LikelyCopied likelyCopied = {});
    ~TreeReadAhead();
    TreeReadAhead(const TreeReadAhead&) = delete;
    TreeReadAhead& operator=(const TreeReadAhead&) = delete;

    // The walk has taken one more entry.
    void entryTaken();
    // Asks the thread to end and waits for it.
    void stop();

    // False where it reads nothing ahead: no thread to be had, or too few descriptors left.
    [[nodiscard]] bool readsAhead() const { return m_readsAhead; }
    [[nodiscard]] std::int64_t entriesSeen() const { return m_seen.load(); }
    [[nodiscard]] std::int64_t entriesTaken() const { return m_taken.load(); }
    // The most entries it has ever been ahead of the walk (for tests of its bound).
    [[nodiscard]] static constexpr std::int64_t entriesAheadAtMost() { return 2048; }
    // True on the thread that reads ahead: a file system that records the calls made to it can
    // tell them from the walk's.
    [[nodiscard]] static bool onItsThread();

private:
    // The backup folder beside the master folder being read: open, missing, not looked at (on a
    // FUSE volume), or read whole before (nothing in it is looked up).
    struct BackupSide {
        enum class State {
            Open,
            Missing,
            Unseen,
            Kept,
        };
        State state = State::Missing;
        std::unique_ptr<FolderHandle> folder;   // when Open
    };

    void run();
    void walk(const std::string& master, BackupSide backup, int depth);
    void walkKept(const WalkedFolder& folder, const std::string& master, BackupSide backup,
                  const WalkedFolder* keptBackup, int depth);
    [[nodiscard]] BackupSide openBackup(const std::string& path);
    [[nodiscard]] BackupSide backupBelow(const BackupSide& backup, std::string_view name);
    [[nodiscard]] bool likelyCopied(const EntryStat& master, BackupSide& backup, std::string_view name);
    void hintContents(std::unique_ptr<FolderHandle>& master, const std::string& path, std::string_view name);
    bool waitForRoom();
    [[nodiscard]] bool likelyCopied(const EntryStat& master, const EntryStat* backup) const;

    ConfinedTree& m_masterTree;
    ConfinedTree& m_backupTree;
    bool m_childFolders;
    const WalkedFolder* m_kept;
    const WalkedFolder* m_keptBackup;
    LikelyCopied m_likelyCopied;
    int m_deepest;   // the deepest level it goes to, below 0 for none
    bool m_readsAhead = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_seen{0};
    std::atomic<std::int64_t> m_taken{0};
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::thread m_thread;
};

} // namespace tarn
