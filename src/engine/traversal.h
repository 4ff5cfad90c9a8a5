#pragma once

#include "core/job.h"
#include "core/path_text.h"
#include "engine/run_guard_checks.h"
#include "platform/folder_walker.h"

#include <memory>
#include <string>

namespace tarn {

// What an action says of one entry: go on with the next, go below it first (then `afterBelow`),
// or leave the rest of the folder unread.
template <typename Below>
struct TraversalStep {
    enum class Next : std::uint8_t { Entry, Descend, EndFolder };
    Next next = Next::Entry;
    const WalkedFolder* kept = nullptr;   // the folder's kept listing, where the survey read it
    Below below{};

    static TraversalStep entry() { return {}; }
    static TraversalStep endFolder() { return TraversalStep{Next::EndFolder, nullptr, Below{}}; }
    static TraversalStep descend(const WalkedFolder* kept, Below below)
    {
        return TraversalStep{Next::Descend, kept, std::move(below)};
    }
};

// The one walk over the two trees of a run. One tree drives it, depth first in the order the file
// system lists each of its folders; the other is followed by the same names. It alone reads each
// folder (the survey's kept listing, or the folder read now), writes the listing's Scan Error,
// stops below the other tree's top met through a mount, answers a Stop, keeps the program's own
// temporaries from the actions' entries, and lends both paths as shared buffers (each entry
// appends its name and has it cut off again, so no entry allocates a path of its own).
//
// What is done with each entry is the actions': the real run's decisions and copies, its removal
// plan, the simulation's rows, the restore batch's lines. `Actions` provides:
//   using Below = ...;    what a folder hands to the one below it
//   using Level = ...;    the actions' state for one folder
//   EntryDetail detail() const;
//   const FolderIdentity& otherTop() const;
//   int scanError(const std::string& drivingPath, const SystemError& error);
//   std::unique_ptr<Level> enter(const WalkedFolder& listing, const Below& below, int& errors);
//                                            (null: nothing of the folder is visited)
// and `Level`:
//   bool holdsBack();                       true where the folder's walk must end (besides Stop)
//   void ownTemporary(std::string_view name, int& errors);
//   TraversalStep<Below> entry(const WalkedEntry& entry, std::size_t drivingLength,
//                              std::size_t otherLength, int& errors);
//   void afterBelow(const WalkedEntry& entry, std::size_t drivingLength, std::size_t otherLength,
//                   int& errors);
//   void end(bool listingRead, int& errors);
// `entry` is called with both names appended; it may spell the other side's name otherwise.
template <typename Actions>
class Traversal {
public:
    using Below = typename Actions::Below;

    Traversal(Job& job, Actions& actions, std::string& drivingPath, std::string& otherPath)
        : m_job(job), m_actions(actions), m_driving(drivingPath), m_other(otherPath) {}

    // Walks the folder at the two paths; the number of errors of the whole subtree.
    int walk(const WalkedFolder* kept, const Below& below)
    {
        WalkedFolder read;
        if (kept == nullptr)
            read = readWalkedFolder(m_job.fs, m_driving, m_actions.detail());
        const WalkedFolder& listing = kept != nullptr ? *kept : read;
        if (!listing.opened)
            return m_actions.scanError(m_driving, listing.error);
        int errors = 0;
        if (listing.identity && isOtherTop(m_job.guard, *listing.identity, m_actions.otherTop()))
            return reportOtherTreeReached(m_job, m_driving);
        std::unique_ptr<typename Actions::Level> level = m_actions.enter(listing, below, errors);
        if (!level)
            return errors;
        bool listingRead = true;
        for (const WalkedEntry& entry : listing.entries) {
            m_job.host.processEvents();
            if (m_job.stopping() || level->holdsBack()) {
                listingRead = false;
                break;
            }
            if (entry.ownTemporary) {
                level->ownTemporary(entry.name, errors);
                continue;
            }
            const std::size_t drivingLength = appendName(m_driving, entry.name);
            const std::size_t otherLength = appendName(m_other, entry.name);
            TraversalStep<Below> step = level->entry(entry, drivingLength, otherLength, errors);
            if (step.next == TraversalStep<Below>::Next::Descend) {
                errors += walk(step.kept, step.below);
                level->afterBelow(entry, drivingLength, otherLength, errors);
            }
            m_driving.resize(drivingLength);
            m_other.resize(otherLength);
            if (step.next == TraversalStep<Below>::Next::EndFolder) {
                listingRead = false;
                break;
            }
        }
        if (listingRead && listing.error.failed())
            errors += m_actions.scanError(m_driving, listing.error);
        level->end(listingRead, errors);
        return errors;
    }

private:
    Job& m_job;
    Actions& m_actions;
    std::string& m_driving;
    std::string& m_other;
};

} // namespace tarn
