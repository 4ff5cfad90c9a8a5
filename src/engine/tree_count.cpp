#include "engine/tree_count.h"

#include "core/job.h"
#include "core/path_text.h"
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

// A folder of one tree that is the other tree's top folder: the two overlap through a mount.
bool isOtherTop(Job& job, const WalkedFolder& folder, const FolderIdentity* otherTop)
{
    if (otherTop == nullptr || !folder.identity || !(*folder.identity == *otherTop))
        return false;
    job.guard.overlapFound = true;
    return true;
}

// The probe looked up by name in the folder at `path`.
bool folderHoldsOtherProbe(Job& job, std::string& path, const Lookout& lookout)
{
    if (!lookout.askEachFolder || lookout.otherProbe == nullptr)
        return false;
    const std::size_t length = appendName(path, *lookout.otherProbe);
    const bool found = job.fs.lookup(path).ok();
    path.resize(length);
    if (found)
        job.guard.overlapFound = true;
    return found;
}

// The probe left at the other tree's top, listed in this one: the other tree lies inside it.
bool isOtherProbe(Job& job, const WalkedEntry& entry, const Lookout& lookout)
{
    if (!entry.ownTemporary || lookout.otherProbe == nullptr || entry.name != *lookout.otherProbe)
        return false;
    job.guard.overlapFound = true;
    return true;
}

// Counts one read folder into the totals; false when its listing ended with an error. A folder
// below it that was not kept is read now.
bool countFolder(Job& job, std::string& path, const WalkedFolder& folder, std::int16_t childDir,
                 EntryDetail detail, ByteMeasure measure, TreeCounts& counts, const Lookout& lookout,
                 NamesOfOneFile& names)
{
    if (!folder.opened)
        return false;
    if (isOtherTop(job, folder, lookout.otherTop) || folderHoldsOtherProbe(job, path, lookout))
        return true;
    for (const WalkedEntry& entry : folder.entries) {
        // A Stop ends the count at once; the run will not take place.
        if (job.stopping())
            return true;
        if (isOtherProbe(job, entry, lookout))
            return true;
        if (entry.failure.failed() || entry.ownTemporary)
            continue;
        if (entry.stat.kind != EntryKind::Folder) {
            ++counts.files;
            if (measure == ByteMeasure::Size)
                counts.bytes += entry.stat.size;
            else if (!names.metBefore(entry.stat))
                counts.bytes += spaceBytesOf(entry.stat);
            continue;
        }
        ++counts.folders;
        if (childDir == 0)
            continue;
        const std::size_t length = appendName(path, entry.name);
        TreeCounts below;
        below.folders = counts.folders;
        below.files = counts.files;
        bool complete = false;
        if (entry.below) {
            complete = countFolder(job, path, *entry.below, childDir, detail, measure, below, lookout, names);
        } else {
            job.host.processEvents();
            const WalkedFolder read = readWalkedFolder(job.fs, path, detail);
            complete = countFolder(job, path, read, childDir, detail, measure, below, lookout, names);
        }
        counts.folders = below.folders;
        counts.files = below.files;
        counts.bytes += complete ? below.bytes : 0;
        path.resize(length);
    }
    return folder.complete();
}

} // namespace

// Counts the tree from what was kept of it, or, where nothing was, by reading it folder by
// folder; gives its byte total, 0 when the top folder's listing ended with an error.
std::int64_t countTree(Job& job, const std::string& folder, const WalkedFolder* kept, std::int16_t childDir,
                       EntryDetail detail, ByteMeasure measure, TreeCounts& counts,
                       const Lookout& lookout, bool namesCountOnce)
{
    NamesOfOneFile names(namesCountOnce);
    std::string path = folder;
    path.reserve(4096);
    WalkedFolder read;
    if (kept == nullptr)
        read = readWalkedFolder(job.fs, folder, detail);
    const std::int64_t before = counts.bytes;
    counts.bytes = 0;
    const bool complete = countFolder(job, path, kept != nullptr ? *kept : read, childDir, detail, measure,
                                      counts, lookout, names);
    const std::int64_t bytes = complete ? counts.bytes : 0;
    counts.bytes = before;
    return bytes;
}

std::int64_t CountEntriesBelow(Job& job, const std::string& folder, const WalkedFolder* kept)
{
    TreeCounts counts;
    (void)countTree(job, folder, kept, -1, EntryDetail::Kinds, ByteMeasure::Size, counts);
    return std::int64_t{counts.folders} + counts.files;
}

} // namespace tarn
