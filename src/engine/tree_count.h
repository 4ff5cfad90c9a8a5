#pragma once

#include "core/job_state.h"

#include <cstdint>
#include <string>

namespace tarn {

class ConfinedTree;
struct FolderIdentity;
struct Run;
struct WalkedFolder;
enum class EntryDetail : std::uint8_t;

// What the byte totals of a count add up: the files' sizes, or the space their copies take.
enum class ByteMeasure { Size, Space };

// What a real run's count looks out for in one tree: the other tree's top folder met through a
// mount, and the probe left at the other tree's top (none where there is no probe).
struct Lookout {
    const FolderIdentity* otherTop = nullptr;
    const std::string* otherProbe = nullptr;
    // The tree lies on a served volume, whose server may answer a listing from what it kept from
    // before the probe was made (sshfs keeps listings for seconds): each folder is asked for the
    // probe by name too, which no server can have kept.
    bool askEachFolder = false;
};


// Counts the tree from what was kept of it, or, where nothing was, by reading it folder by
// folder, into `counts`; gives its byte total, 0 when the top folder's listing ended with an
// error. A count that meets the other tree (its top folder through a mount, or its probe) notes
// the overlap in the run's guard and ends. `folder` lies in `tree`.
std::int64_t countTree(Run& run, ConfinedTree& tree, const std::string& folder, const WalkedFolder* kept, bool childDir,
                       EntryDetail detail, ByteMeasure measure, TreeCounts& counts,
                       const Lookout& lookout = {}, bool namesCountOnce = false);

// The number of entries below the folder, at every depth, counted as the survey counts them:
// from the folder's kept listings where there are, read now otherwise.
[[nodiscard]] std::int64_t CountEntriesBelow(Run& run, ConfinedTree& tree, const std::string& folder,
                                             const WalkedFolder* kept = nullptr);

} // namespace tarn
