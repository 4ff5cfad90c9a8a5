#pragma once

#include "platform/confined_tree.h"
#include "platform/file_system.h"
#include "platform/walked_folder.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarn {

// The one way every walk, count and removal of a tree reads a folder: the names passed over
// are left out (those of a volume's top only where the folder is one), an entry that cannot be
// looked up is kept with its failure, and a failure of the listing itself ends it with what was
// read before.

enum class EntryDetail : std::uint8_t {
    Full,    // kind, permission bits, size and time of every entry
    Kinds,   // only the kinds, from the file system's own record where it has one
};

// Reads one folder whole: `path` is the folder's whole path, the tree's top or below it.
[[nodiscard]] WalkedFolder readWalkedFolder(ConfinedTree& tree, const std::string& path, EntryDetail detail);

// The names of the entries that a walk takes, in listing order.
[[nodiscard]] std::vector<std::string> walkedNamesOf(const WalkedFolder& folder);

// A whole tree to be read and kept in memory.
struct TreeRequest {
    std::string top;   // the whole path of the tree's top or of a folder below it
    EntryDetail detail = EntryDetail::Full;
    bool childFolders = true;
    // A folder that is not read into: the other tree's top, met through a mount.
    std::optional<FolderIdentity> stopAt;
    // Past this many bytes of kept listings the tree is given up: it would take too much memory.
    std::size_t byteBudget = std::size_t{256} << 20;
    // Folders read at once: 1 reads them one after another on the calling thread.
    int threads = 1;
};

// Reads the tree, each folder's listing below its entry (WalkedEntry::below), in the order of
// the listings whatever the number of threads. `goOn` is asked on the calling thread now and
// then (after each folder, or about every 15 ms while other threads read); when it answers
// false the reading ends. Empty when it was ended, or past the budget.
[[nodiscard]] std::unique_ptr<WalkedFolder> readWalkedTree(ConfinedTree& tree, const TreeRequest& request,
                                                           const std::function<bool()>& goOn);

// How many folders a tree is best read with on this machine: its cores, at most 8; 1 where the
// file system cannot be called from several threads at once. `wanted` (from the settings, 0
// when not set) caps it.
[[nodiscard]] int treeReadingThreads(const TreeOperations& fs, int wanted);

} // namespace tarn
