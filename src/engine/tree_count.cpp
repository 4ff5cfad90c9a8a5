#include "engine/tree_count.h"

#include "core/path_text.h"
#include "core/run.h"
#include "engine/traversal.h"
#include "platform/folder_walker.h"

#include <set>
#include <utility>

namespace tarn {

namespace {

// The files of more than one name met by a count of the space their copies take: a backup
// volume that keeps hard links holds each of them once.
class NamesOfOneFile {
public:
    explicit NamesOfOneFile(bool countOnce) : m_countOnce(countOnce) {}
    // True when the file was met before under another name.
    bool metBefore(const EntryStat& stat)
    {
        return m_countOnce && stat.links > 1 && !m_met.emplace(stat.device, stat.inode).second;
    }

private:
    bool m_countOnce;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_met;
};

// What a file adds to the bytes of the space check: a copy keeps a sparse file's holes, so such a
// file needs only the blocks it holds.
std::int64_t spaceBytesOf(const EntryStat& stat)
{
    const bool holes = stat.allocatedBytes >= 0 && stat.allocatedBytes < stat.size;
    return holes ? stat.allocatedBytes : stat.size;
}

// The probe looked up by name in the folder at `path`.
bool folderHoldsOtherProbe(Run& run, ConfinedTree& tree, std::string& path, const Lookout& lookout)
{
    if (!lookout.askEachFolder || lookout.otherProbe == nullptr)
        return false;
    const std::size_t length = appendName(path, *lookout.otherProbe);
    const bool found = tree.lookup(belowTop(tree, path)).ok();
    path.resize(length);
    if (found)
        run.guard.overlapFound = true;
    return found;
}

// The probe left at the other tree's top, listed in this one: the other tree lies inside it.
bool isOtherProbe(Run& run, std::string_view name, const Lookout& lookout)
{
    if (lookout.otherProbe == nullptr || name != *lookout.otherProbe)
        return false;
    run.guard.overlapFound = true;
    return true;
}

// Where a folder's counts go: they continue the counts of the folder above, whose byte total
// takes the folder's bytes only where its listing was read to its end.
struct CountBelow {
    TreeCounts* counts = nullptr;
    bool* complete = nullptr;
    bool top = false;
};

// The count as the traversal's actions: one tree, no report line, and a folder that meets the
// other tree (its top through a mount, or its probe) notes the overlap in the guard and ends. A
// Stop ends the count at once; the run will not take place.
class CountActions {
public:
    using Below = CountBelow;
    class Level;
    static constexpr bool kPacesEachEntry = false;
    static constexpr bool kAnswersStop = true;
    static constexpr bool kPassesOverOwnTemporaries = true;
    static constexpr bool kNamesEveryEntry = false;   // a path is needed only to read a folder
    static constexpr bool kFollowsOtherTree = false;

    CountActions(Run& run, ConfinedTree& tree, std::string& path, bool childDir, EntryDetail detail,
                 ByteMeasure measure, const Lookout& lookout, bool namesCountOnce)
        : m_run(run), m_tree(tree), m_path(path), m_childDir(childDir), m_detail(detail), m_measure(measure),
          m_lookout(lookout), m_names(namesCountOnce)
    {
    }

    [[nodiscard]] EntryDetail detail() const { return m_detail; }
    // A folder read now, below the top, lets what waits run first.
    void beforeReading(const Below& below)
    {
        if (!below.top)
            m_run.program.host.processEvents();
    }
    int scanError(const std::string&, const SystemError&, const Below&) { return 0; }
    bool isOtherTop(const WalkedFolder& folder)
    {
        const FolderIdentity* otherTop = m_lookout.otherTop;
        return otherTop != nullptr && folder.identity && *folder.identity == *otherTop;
    }
    int otherTreeReached(const std::string&, const Below& below)
    {
        m_run.guard.overlapFound = true;
        *below.complete = true;
        return 0;
    }
    std::unique_ptr<Level> enter(const WalkedFolder& listing, const Below& below, int&)
    {
        if (folderHoldsOtherProbe(m_run, m_tree, m_path, m_lookout)) {
            *below.complete = true;
            return nullptr;
        }
        return std::make_unique<Level>(*this, listing, below);
    }

private:
  Run& m_run;
  ConfinedTree& m_tree;
  std::string& m_path;
  bool m_childDir;
  EntryDetail m_detail;
  ByteMeasure m_measure;
  const Lookout& m_lookout;
  NamesOfOneFile m_names;
};

class CountActions::Level {
public:
    Level(CountActions& count, const WalkedFolder& listing, const Below& below)
        : m_count(count), m_listing(listing), m_below(below) {}

    bool holdsBack() { return false; }
    bool ownTemporary(std::string_view name, int&)
    {
        return !isOtherProbe(m_count.m_run, name, m_count.m_lookout);
    }

    TraversalStep<Below> entry(const WalkedEntry& entry, std::size_t, std::size_t, int&)
    {
        TreeCounts& counts = *m_below.counts;
        if (entry.failure.failed())
            return TraversalStep<Below>::entry();
        if (entry.stat.kind != EntryKind::Folder) {
            ++counts.files;
            if (m_count.m_measure == ByteMeasure::Size)
                counts.bytes += entry.stat.size;
            else if (!m_count.m_names.metBefore(entry.stat))
                counts.bytes += spaceBytesOf(entry.stat);
            return TraversalStep<Below>::entry();
        }
        ++counts.folders;
        if (!m_count.m_childDir)
            return TraversalStep<Below>::entry();
        m_child = TreeCounts{counts.folders, counts.files, 0};
        m_childComplete = false;
        return TraversalStep<Below>::descend(entry.below.get(), CountBelow{&m_child, &m_childComplete, false});
    }

    bool afterBelow(const WalkedEntry&, std::size_t, std::size_t, int&)
    {
        TreeCounts& counts = *m_below.counts;
        counts.folders = m_child.folders;
        counts.files = m_child.files;
        counts.bytes += m_childComplete ? m_child.bytes : 0;
        return true;
    }

    // A count that ended early (a Stop, the other tree's probe) is taken as it stands.
    void end(bool listingRead, int&) { *m_below.complete = !listingRead || m_listing.complete(); }

private:
    CountActions& m_count;
    const WalkedFolder& m_listing;
    Below m_below;
    TreeCounts m_child;
    bool m_childComplete = false;
};

} // namespace

// Counts the tree from what was kept of it, or, where nothing was, by reading it folder by
// folder; gives its byte total, 0 when the top folder's listing ended with an error.
std::int64_t countTree(Run& run, ConfinedTree& tree, const std::string& folder, const WalkedFolder* kept, bool childDir,
                       EntryDetail detail, ByteMeasure measure, TreeCounts& counts,
                       const Lookout& lookout, bool namesCountOnce)
{
    std::string path = folder;
    path.reserve(4096);
    std::string noOtherTree;
    CountActions actions(run, tree, path, childDir, detail, measure, lookout, namesCountOnce);
    const std::int64_t before = counts.bytes;
    counts.bytes = 0;
    bool complete = false;
    (void)Traversal(run, tree, actions, path, noOtherTree)
        .walk(kept, CountBelow{&counts, &complete, true});
    const std::int64_t bytes = complete ? counts.bytes : 0;
    counts.bytes = before;
    return bytes;
}

std::int64_t CountEntriesBelow(Run& run, ConfinedTree& tree, const std::string& folder, const WalkedFolder* kept)
{
    TreeCounts counts;
    (void)countTree(run, tree, folder, kept, -1, EntryDetail::Kinds, ByteMeasure::Size, counts);
    return std::int64_t{counts.folders} + counts.files;
}

} // namespace tarn
